// The circle search of one wheel: in a difference image (frame minus average image) find the
// circle, standing with its lowest point on a given frame row, whose inner ring is brightest
// against its outer ring. Columns are searched around the middle of the frame, diameters over
// the window's range; FindCircleAround repeats the search on the seven rows around the rail row.
#pragma once

#include <memory>

#include "diameter/circle_workspace.h"
#include "shell/center_wheel_in.h"
#include "shell/task_types.h"

namespace orvo {

struct TCircleResult {
  double X = 0;      // column of the centre (and of the lowest point)
  double Y = 0;      // row of the centre: frame row (FindCircle), picture row (FindCircleAround)
  double D = 0;      // diameter, a whole number of pixels
  double Score = 0;  // mean of the inner ring minus mean of the outer ring
  friend bool operator==(const TCircleResult&, const TCircleResult&) = default;
};

// The candidates of one search: columns C0..C1 = 160 -/+ Round(1.2 * MinDiameter).
struct TCircleCandidates {
  int C0 = 0, C1 = 0;
};
TCircleCandidates CandidateColumns(const TCenterWheelIn& Window);

// The rail rows L for which every ring point of the window's candidates on rows L - Spread ..
// L + Spread lies inside the frame. Throws std::invalid_argument when a diameter of the window
// is not prepared or when no row qualifies (the candidate columns reach outside the frame).
struct TRailRows {
  int Lowest = 0, Highest = 0;
};
TRailRows RailRowLimits(const TCircleWorkspace& Workspace, const TCenterWheelIn& Window,
                        int Spread);

// The best circle with its lowest point on row Window.FirstLine; Y is the centre's frame row.
// Scan order columns ascending, diameters ascending within a column; only a strictly greater
// score replaces the best. A window reaching outside the frame is refused (std::invalid_argument).
TCircleResult FindCircle(const TCircleWorkspace& Workspace, const T320x240x16bit& Img,
                         const TCenterWheelIn& Window);
TCircleResult FindCircle(const T320x240x16bit& Img, const TCenterWheelIn& Window);

// The best of FindCircle on rows FirstLine - 3 .. FirstLine + 3 (the lowest row wins ties);
// Window.FirstLine becomes the winning row and Y is the centre's picture row (239 - frame row).
TCircleResult FindCircleAround(const TCircleWorkspace& Workspace, const T320x240x16bit& Img,
                               TCenterWheelIn& Window);
TCircleResult FindCircleAround(const T320x240x16bit& Img, TCenterWheelIn& Window);

}  // namespace orvo
