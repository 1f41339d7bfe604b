// The runner's pictures drawn with Cairo (the heat map, the alarms' operating curve): a drawing
// function rendered into PNG or SVG bytes, every Cairo fault a std::runtime_error that begins
// with the caller's Failure text ("Cannot draw the heat map as ") and names the format.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

namespace orvo {

using TCairoSurface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using TCairoContext = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

using TCairoDrawing = std::function<void(cairo_t*)>;

// The picture of Width x Height pixels drawn by Draw, as PNG bytes (RGB, no alpha).
std::string DrawnPng(int Width, int Height, const TCairoDrawing& Draw, const std::string& Failure);
// The same picture as SVG bytes, Width x Height points.
std::string DrawnSvg(double Width, double Height, const TCairoDrawing& Draw,
                     const std::string& Failure);

}  // namespace orvo
