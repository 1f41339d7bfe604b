/*
 * Averages or overwrites frame samples over regions derived from one circle. The tread functions
 * share one pixel walk, so the area that is marked matches the area that was averaged for the same
 * circle. The axle-box mean walks its own rounded disc, and outlines come from a table of
 * precomputed offsets. Each entry point taking a circle checks the coordinates before converting
 * them to integers, and clips to the frame before it indexes samples.
 */
#include "diameter/wheel_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "diameter/circle_workspace.h"
#include "shell/rounding.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// Coordinates beyond this magnitude cannot be rounded into 32 bits safely; no frame pixel is
// anywhere near them.
constexpr double kCoordinateLimit = 1.0e6;

// The negated comparison also rejects NaN, which would pass a plain "greater than" test.
void CheckCircle(const char* Operation, double X, double Yc, double R) {
  for (const double V : {X, Yc, R})
    if (!(std::fabs(V) <= kCoordinateLimit))
      throw std::invalid_argument(
          Format("%s: circle (%.15g, %.15g, %.15g) out of range", Operation, X, Yc, R));
}

// First..last whole coordinate within Margin of [Low, High], clipped to 0..Size-1.
struct TSpan {
  int First, Last;
};
// A range wholly outside the frame gives First > Last, so the caller's loop does not run: Low =
// -50, High = -20 yields 0..-19.
TSpan ClippedSpan(double Low, double High, int Size) {
  return {static_cast<int>(std::max(0.0, std::floor(Low) - 1)),
          static_cast<int>(std::min(Size - 1.0, std::ceil(High) + 1))};
}

uint16_t& Sample(T320x240x16bit& Frame, int Row, int Column) {
  return Frame[static_cast<size_t>(Row * kFrameWidth + Column)];
}

// Calls Visit(row, column) for every pixel of the tread area of (X, Yc, R), row by row.
template <typename TVisit>
void ForEachTreadPixel(const char* Operation, double X, double Yc, double R, TVisit Visit) {
  CheckCircle(Operation, X, Yc, R);
  // Every qualifying pixel lies in the disc's bounding box; the conditions decide exactly.
  const double Reach = std::fabs(R);
  const TSpan Rows = ClippedSpan(Yc - Reach, Yc + Reach, kFrameHeight);
  const TSpan Columns = ClippedSpan(X - Reach, X + Reach, kFrameWidth);
  for (int Row = Rows.First; Row <= Rows.Last; ++Row)
    for (int Column = Columns.First; Column <= Columns.Last; ++Column) {
      const double dx = Column - X, dy = Row - Yc;
      // Rows count upward, so the lowest part of the disc has negative dy. With R = 30 and a whole
      // Yc, the rows dy = -30..-20 qualify, since 30 - 20 = 10 is within 10.5 but 11 is not.
      if (dx * dx + dy * dy <= R * R && R + dy <= 0.35 * R) Visit(Row, Column);
    }
}

}  // namespace

double WheelTemperature(const T320x240x16bit& Frame, double X, double Yc, double R) {
  // A full frame of 65535 sums to about 5.03e9, too much for 32 bits.
  int64_t Sum = 0;
  int32_t Count = 0;
  ForEachTreadPixel("WheelTemperature", X, Yc, R, [&](int Row, int Column) {
    Sum += Frame[static_cast<size_t>(Row * kFrameWidth + Column)];
    ++Count;
  });
  return Count > 0 ? static_cast<double>(Sum) / Count : 0.0;
}

// Overwrites the very samples WheelTemperature reads, so measure before marking or mark a copy.
void MarkWheelTread(T320x240x16bit& Frame, double X, double Yc, double R) {
  ForEachTreadPixel("MarkWheelTread", X, Yc, R,
                    [&](int Row, int Column) { Sample(Frame, Row, Column) = kMarkLevel; });
}

double AxleBoxTemperature(const T320x240x16bit& Frame, double X, double Yc, double R) {
  CheckCircle("AxleBoxTemperature", X, Yc, R);
  const int rb = RoundToInt(0.35 * R), cx = RoundToInt(X), cy = RoundToInt(Yc);
  int64_t Sum = 0;
  int32_t Count = 0;
  // Clipping dy here keeps cy + dy within the frame rows, and a negative rb leaves the loop empty.
  for (int dy = std::max(-rb, -cy); dy <= std::min(rb, kFrameHeight - 1 - cy); ++dy) {
    // For rb = 14 and dy = 7, sqrt(196 - 49) is about 12.12, so half = 12 and up to 25 columns are
    // read. The products are 64-bit because rb can reach 350,000.
    const int half =
        RoundToInt(std::sqrt(static_cast<double>(int64_t{rb} * rb - int64_t{dy} * dy)));
    // Holds the index of the row's first sample, not a row number.
    const int Row = (cy + dy) * kFrameWidth;
    for (int dx = std::max(-half, -cx); dx <= std::min(half, kFrameWidth - 1 - cx); ++dx) {
      Sum += Frame[static_cast<size_t>(Row + cx + dx)];
      ++Count;
    }
  }
  return Count > 0 ? static_cast<double>(Sum) / Count : 0.0;
}

void DrawCircle(const TCircleTable& Table, T320x240x16bit& Frame, double X, double Yc, double R) {
  CheckCircle("DrawCircle", X, Yc, R);
  const int i = RoundToInt(2 * R);
  // Leaves before the table is consulted for an index outside its range.
  if (i < kFirstOutlineIndex || i > kLastOutlineIndex) return;
  for (int j = 0; j < kOutlineAngles; ++j) {
    const TOutlineOffset& P = OutlineOffset(Table, i, j);
    const int Row = RoundToInt(Yc + P.dy), Column = RoundToInt(X + P.dx);
    if (Row >= 0 && Row < kFrameHeight && Column >= 0 && Column < kFrameWidth)
      Sample(Frame, Row, Column) = kMarkLevel;
  }
}

void DrawCircle(T320x240x16bit& Frame, double X, double Yc, double R) {
  DrawCircle(CircleWorkspace()->Outline, Frame, X, Yc, R);
}

void DrawCircleMarks(const TCircleTable& Table, const std::vector<TCircleMark>& Marks,
                     T320x240x16bit& Frame) {
  // A mark with an out-of-range circle throws here, leaving the earlier marks already drawn.
  for (const TCircleMark& M : Marks) {
    if (M.Tread) MarkWheelTread(Frame, M.X, M.Yc, M.R);
    DrawCircle(Table, Frame, M.X, M.Yc, M.R);
  }
}

}  // namespace orvo
