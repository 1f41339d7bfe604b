#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "diameter/wheel_sampling.h"
#include "diameter_test_support.h"

namespace orvo {
namespace {

using testing::At;
using testing::FillNoise;
using testing::SharedWorkspace;

// The wheel temperature as described: every pixel of the frame in order, both conditions; each
// sampled pixel is marked 255 in the frame, as the mark of its tread area shows it.
double PlainWheelTemperature(T320x240x16bit& Frame, double X, double Yc, double R) {
  int64_t Sum = 0;
  int Count = 0;
  for (int Row = 0; Row < 240; ++Row)
    for (int Column = 0; Column < 320; ++Column)
      if ((Column - X) * (Column - X) + (Row - Yc) * (Row - Yc) <= R * R &&
          R + (Row - Yc) <= 0.35 * R) {
        Sum += At(Frame, Row, Column);
        ++Count;
        At(Frame, Row, Column) = 255;
      }
  return Count ? double(Sum) / Count : 0.0;
}

class WheelSampling : public ::testing::Test {
 protected:
  WheelSampling()
      : Frame(std::make_unique<T320x240x16bit>()), Copy(std::make_unique<T320x240x16bit>()) {
    FillNoise(*Frame, 7, 200);
  }
  std::unique_ptr<T320x240x16bit> Frame, Copy;
};

TEST_F(WheelSampling, WheelTemperatureSamplesTheLowestPartOfTheDiscWithoutChangingTheFrame) {
  // R = 30 around (160, 100): the rows at or below 100 - 19.5 inside the disc.
  const T320x240x16bit Before = *Frame;
  int64_t Sum = 0;
  int Count = 0;
  std::set<std::pair<int, int>> Sampled;
  for (int y = 70; y <= 80; ++y)
    for (int x = 130; x <= 190; ++x)
      if ((x - 160) * (x - 160) + (y - 100) * (y - 100) <= 900) {
        Sum += Before[y * 320 + x];
        ++Count;
        Sampled.insert({y, x});
      }
  const T320x240x16bit& Read = *Frame;
  EXPECT_EQ(WheelTemperature(Read, 160, 100, 30), double(Sum) / Count);
  EXPECT_TRUE(*Frame == Before);
  EXPECT_EQ(WheelTemperature(Read, 160, 100, 30), double(Sum) / Count);  // read again: the same
  // The tread mark sets exactly the sampled pixels.
  MarkWheelTread(*Frame, 160, 100, 30);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(At(*Frame, y, x), Sampled.count({y, x}) ? 255 : Before[y * 320 + x])
          << y << "," << x;
}

TEST_F(WheelSampling, WheelTemperatureAndTheTreadMarkEqualTheWholeFrameScan) {
  const double Cases[][3] = {{160, 100, 30},   {100.5, 80.25, 42},  {3, 20, 30},  // edges
                             {318.7, 235, 60}, {160, -10, 30},      {-50, 100, 30},
                             {160, 100, 0},    {160.2, 100.6, 0.5}, {160, 100, -30}};
  const T320x240x16bit Before = *Frame;
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C[0] << " " << C[1] << " " << C[2]);
    *Copy = Before;
    const double Plain = PlainWheelTemperature(*Copy, C[0], C[1], C[2]);
    *Frame = Before;
    EXPECT_EQ(WheelTemperature(*Frame, C[0], C[1], C[2]), Plain);
    EXPECT_TRUE(*Frame == Before);
    MarkWheelTread(*Frame, C[0], C[1], C[2]);
    EXPECT_TRUE(*Frame == *Copy);
  }
  // Nothing qualifies far away: 0.0.
  EXPECT_EQ(WheelTemperature(*Frame, 160, 400, 30), 0.0);
}

// A frame's marks: the tread area of the ring search's wheels and every outline, in any order.
TEST_F(WheelSampling, CircleMarksDrawTheirTreadAreaAndOutline) {
  const TCircleTable& T = SharedWorkspace().Outline;
  const std::vector<TCircleMark> Marks = {
      {4, 120, 80.5, 30, true}, {4, 200.5, 90, 35.25, false}, {4, 150, 85, 32, true}};
  *Copy = *Frame;
  for (const TCircleMark& M : Marks) {
    if (M.Tread) PlainWheelTemperature(*Copy, M.X, M.Yc, M.R);
    DrawCircle(T, *Copy, M.X, M.Yc, M.R);
  }
  DrawCircleMarks(T, {Marks.rbegin(), Marks.rend()}, *Frame);
  EXPECT_TRUE(*Frame == *Copy);
  const T320x240x16bit Unmarked = *Frame;
  DrawCircleMarks(T, {}, *Frame);
  EXPECT_TRUE(*Frame == Unmarked);
}

TEST_F(WheelSampling, AxleBoxTemperatureReadsTheSmallDiscWithoutChangingTheFrame) {
  // R = 30: rb = Round(10.5) = 10, a disc of 333 pixels (rows of 21, 21, 21, 21, 19, 19, 17,
  // 15, 13, 9 and 1 from the middle out).
  Frame->fill(0);
  // The row lengths fit a half-width of sqrt(100 - dy * dy) rounded to nearest: dy = 3 gives 9.54,
  // so 10 and a row of 21. A single 333 averages to 1.0 only if the divisor is 333.
  At(*Frame, 120, 100) = 333;
  EXPECT_EQ(AxleBoxTemperature(*Frame, 100, 120, 30), 1.0);
  // The centre rounds to even: (100.5, 102.5) -> (100, 102). Column 90 (dx = -10) and row 92
  // (dy = -10) are then in, column 89 and row 113 (dy = 11) out.
  Frame->fill(0);
  At(*Frame, 102, 90) = 333;
  At(*Frame, 92, 100) = 333;
  At(*Frame, 102, 89) = 30000;
  At(*Frame, 113, 100) = 30000;
  *Copy = *Frame;
  EXPECT_EQ(AxleBoxTemperature(*Frame, 100.5, 102.5, 30), 2.0);
  EXPECT_TRUE(*Frame == *Copy);
}

TEST_F(WheelSampling, AxleBoxTemperatureLeavesOutPixelsOutsideTheFrame) {
  Frame->fill(10);
  // Around (0, 0) only the quarter dy, dx >= 0 is inside: rows of 11, 11, 11, 11, 10, 10, 9,
  // 8, 7, 5 and 1 pixels.
  At(*Frame, 0, 0) = 10 + 94;
  // The extra 94 spread over the 94 pixels inside adds exactly 1; dividing by the full 333 would
  // not.
  EXPECT_EQ(AxleBoxTemperature(*Frame, 0, 0, 30), 11.0);
  EXPECT_EQ(AxleBoxTemperature(*Frame, 319, 239, 30), 10.0);
  EXPECT_EQ(AxleBoxTemperature(*Frame, 500, 100, 30), 0.0);  // nothing inside
  EXPECT_EQ(AxleBoxTemperature(*Frame, 100, 100, -30), 0.0);
}

TEST_F(WheelSampling, DrawCircleSetsTheOutlineAndClipsAtTheEdges) {
  const TCircleTable& T = SharedWorkspace().Outline;
  // The index is 2 R rounded, ties to even, and is drawn from 20 to 120: 9.7 gives 19 and 60.3
  // gives 121, so both draw nothing.
  const struct {
    double X, Yc, R;
    int Index;  // radius index drawn, 0 for none
  } Cases[] = {
      {160, 120, 30, 60},   {100.5, 80.5, 20.2, 40},                  // centre ties round to even
      {2, 3, 30, 60},       {317, 236, 60, 120},     {0, 0, 10, 20},  // corners
      {160, 120, 9.75, 20}, {160, 120, 60.25, 120},                   // 19.5 -> 20, 120.5 -> 120
      {160, 120, 9.7, 0},   {160, 120, 60.3, 0},     {160, 120, 5, 0},
      {-100, 120, 30, 60},  // wholly outside: nothing to draw
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.X << " " << C.Yc << " " << C.R);
    Frame->fill(7);
    std::set<std::pair<int, int>> Expected;
    for (int j = 0; C.Index && j < 360; ++j) {
      const TOutlineOffset& P = OutlineOffset(T, C.Index, j);
      // The offset is added before rounding: 100.5 + 1 gives 102, whereas rounding the centre
      // first would give 101.
      const int Row = RoundToInt(C.Yc + P.dy), Column = RoundToInt(C.X + P.dx);
      if (Row >= 0 && Row < 240 && Column >= 0 && Column < 320) Expected.insert({Row, Column});
    }
    DrawCircle(T, *Frame, C.X, C.Yc, C.R);
    std::set<std::pair<int, int>> Drawn;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        if (At(*Frame, y, x) != 7) {
          EXPECT_EQ(At(*Frame, y, x), 255);
          Drawn.insert({y, x});
        }
    EXPECT_EQ(Drawn, Expected);
  }
  Frame->fill(7);
  DrawCircle(T, *Frame, 100.5, 80.5, 20.2);  // dx = 0 at angle 90: column Round(100.5) = 100
  EXPECT_EQ(At(*Frame, 80 + 20, 100), 255);
  // With the centre at 100.5 each whole dx lands on a tie and goes to an even column, 0 to 100 and
  // 1 to 102, so column 101 is never set.
  EXPECT_EQ(At(*Frame, 80 + 20, 101), 7);
}

TEST_F(WheelSampling, UnusableCoordinatesAreRefused) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const TCircleTable& T = SharedWorkspace().Outline;
  EXPECT_THROW(WheelTemperature(*Frame, NaN, 100, 30), std::invalid_argument);
  EXPECT_THROW(MarkWheelTread(*Frame, 100, NaN, 30), std::invalid_argument);
  EXPECT_THROW(AxleBoxTemperature(*Frame, 100, 1e9, 30), std::invalid_argument);
  EXPECT_THROW(DrawCircle(T, *Frame, 100, 100, std::numeric_limits<double>::infinity()),
               std::invalid_argument);
}

}  // namespace
}  // namespace orvo
