/*
 * Renders a drawing callback into PNG or SVG bytes held in memory. A surface is created, the
 * callback draws on it through a context, and Cairo passes the encoded output to a stream callback
 * that appends it to a string. Cairo objects keep their first error, so one check after the
 * drawing covers the calls made inside the callback.
 */
#include "sweep/cairo_picture.h"

#include <cairo-svg.h>

#include <stdexcept>

namespace orvo {

namespace {

cairo_status_t AppendBytes(void* Closure, const unsigned char* Data, unsigned int Length) {
  static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Data), Length);
  return CAIRO_STATUS_SUCCESS;
}

void Check(cairo_status_t Status, const std::string& Failure, const char* Format) {
  if (Status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(Failure + Format + ": " + cairo_status_to_string(Status));
}

}  // namespace

std::string DrawnPng(int Width, int Height, const TCairoDrawing& Draw, const std::string& Failure) {
  TCairoSurface Surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height),
                        cairo_surface_destroy);
  Check(cairo_surface_status(Surface.get()), Failure, "PNG");
  {
    TCairoContext Cr(cairo_create(Surface.get()), cairo_destroy);
    Draw(Cr.get());
    Check(cairo_status(Cr.get()), Failure, "PNG");
  }
  std::string Bytes;
  Check(cairo_surface_write_to_png_stream(Surface.get(), AppendBytes, &Bytes), Failure, "PNG");
  return Bytes;
}

std::string DrawnSvg(double Width, double Height, const TCairoDrawing& Draw,
                     const std::string& Failure) {
  // Declared outside the block so that it outlives the surface, which writes into it.
  std::string Bytes;
  {
    TCairoSurface Surface(cairo_svg_surface_create_for_stream(AppendBytes, &Bytes, Width, Height),
                          cairo_surface_destroy);
    Check(cairo_surface_status(Surface.get()), Failure, "SVG");
    TCairoContext Cr(cairo_create(Surface.get()), cairo_destroy);
    Draw(Cr.get());
    Check(cairo_status(Cr.get()), Failure, "SVG");
    // Finishing flushes the remaining output into Bytes, so it comes before the last check and the
    // return.
    cairo_surface_finish(Surface.get());
    Check(cairo_surface_status(Surface.get()), Failure, "SVG");
  }
  return Bytes;
}

}  // namespace orvo
