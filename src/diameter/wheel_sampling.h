// Sampling and marking of one found wheel in a frame: the wheel temperature (the lowest part of
// the wheel disc, where the tread meets the rail; its pixels are marked 255), the axle-box
// temperature (a small disc around the centre) and the circle outline drawn in 255. (X, Yc) is
// the wheel centre as column and frame row, R the radius. No pixel outside the frame is touched.
#pragma once

#include "diameter/circle_table.h"
#include "shell/task_types.h"

namespace orvo {

// The marker level of sampled areas and drawn circles.
constexpr uint16_t kMarkLevel = 255;

// Mean sample of the pixels with (column - X)^2 + (row - Yc)^2 <= R^2 and
// R + (row - Yc) <= 0.35 * R; each is then set to 255. 0.0 when no pixel qualifies.
double WheelTemperature(T320x240x16bit& Frame, double X, double Yc, double R);

// Mean sample of the disc of radius Round(0.35 * R) around (Round(X), Round(Yc)); its rows
// dy = -rb..rb span Round(sqrt(rb^2 - dy^2)) columns each side. Pixels outside the frame are
// left out; 0.0 when none is inside.
double AxleBoxTemperature(const T320x240x16bit& Frame, double X, double Yc, double R);

// Sets the outline of radius index Round(2 * R) (20..120, else nothing is drawn) around
// (X, Yc) to 255: point j at row Round(Yc + dy), column Round(X + dx); points outside the
// frame are skipped.
void DrawCircle(const TCircleTable& Table, T320x240x16bit& Frame, double X, double Yc, double R);
// The same with the outline table of the program-wide workspace.
void DrawCircle(T320x240x16bit& Frame, double X, double Yc, double R);

}  // namespace orvo
