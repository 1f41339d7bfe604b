// Sampling and marking of one found wheel in a frame: the wheel temperature (the lowest part of
// the wheel disc, where the tread meets the rail), the axle-box temperature (a small disc around
// the centre), and the marks shown over a copy of the frame: the sampled tread area and the
// circle outline in 255. (X, Yc) is the wheel centre as column and frame row, R the radius. No
// pixel outside the frame is touched, and the sampling never writes into the frame it reads.
#pragma once

#include <vector>

#include "diameter/circle_table.h"
#include "shell/task_results.h"
#include "shell/task_types.h"

namespace orvo {

// The marker level of sampled areas and drawn circles.
constexpr uint16_t kMarkLevel = 255;

// Mean sample of the pixels with (column - X)^2 + (row - Yc)^2 <= R^2 and
// R + (row - Yc) <= 0.35 * R (the tread area). 0.0 when no pixel qualifies.
double WheelTemperature(const T320x240x16bit& Frame, double X, double Yc, double R);
// Sets the tread area WheelTemperature samples to 255.
void MarkWheelTread(T320x240x16bit& Frame, double X, double Yc, double R);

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

// Draws recorded circle marks over a frame (a copy of the stored one): each mark's tread area
// when it has one, then its outline, all in 255, so the order of the marks does not matter.
void DrawCircleMarks(const TCircleTable& Table, const std::vector<TCircleMark>& Marks,
                     T320x240x16bit& Frame);

}  // namespace orvo
