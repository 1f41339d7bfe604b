#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "diameter/circle_search.h"
#include "diameter_test_support.h"

namespace orvo {
namespace {

using testing::At;
using testing::FillNoise;
using testing::PaintDisc;
using testing::PlainFindCircle;
using testing::PlainFindCircleAround;
using testing::SharedWorkspace;

TCenterWheelIn Window(int FirstLine, int MinDiameter, int MaxDiameter) {
  return {int16_t(FirstLine), int16_t(MinDiameter), int16_t(MaxDiameter)};
}

class CircleSearch : public ::testing::Test {
 protected:
  CircleSearch() : Img(std::make_unique<T320x240x16bit>()) { Img->fill(0); }
  const TCircleWorkspace& W = SharedWorkspace();
  std::unique_ptr<T320x240x16bit> Img;
};

TEST_F(CircleSearch, ZeroImageKeepsTheFirstCandidateOnTheLowestRow) {
  const TCircleResult One = FindCircle(W, *Img, Window(50, 60, 84));
  EXPECT_EQ(One, (TCircleResult{88, 80, 60, 0}));  // Y: frame row of the centre
  TCenterWheelIn Around = Window(50, 60, 84);
  const TCircleResult Best = FindCircleAround(W, *Img, Around);
  EXPECT_EQ(Best, (TCircleResult{88, 239 - (47 + 30), 60, 0}));  // Y: picture row
  EXPECT_EQ(Around.FirstLine, 47);
  EXPECT_EQ(Around.MinDiameter, 60);
  EXPECT_EQ(Around.MaxDiameter, 84);
}

TEST_F(CircleSearch, CandidateColumnsAreCentredAndSizedByTheSmallestDiameter) {
  EXPECT_EQ(CandidateColumns(Window(50, 60, 84)).C0, 88);
  EXPECT_EQ(CandidateColumns(Window(50, 60, 84)).C1, 232);
  EXPECT_EQ(CandidateColumns(Window(50, 40, 120)).C0, 112);
  EXPECT_EQ(CandidateColumns(Window(50, 47, 60)).C1, 216);  // Round(56.4)
}

// A disc of diameter D whose lowest point stands on row L + Lift: found exactly, its score is
// its level (the inner ring lies wholly inside it, the outer ring wholly outside).
TEST_F(CircleSearch, PaintedDiscIsFoundExactly) {
  const struct {
    int D, Column, L, Lift, MinD, MaxD;
    uint16_t Level;
  } Cases[] = {
      {70, 100, 50, 2, 60, 84, 100},   // the workbench's window
      {60, 232, 50, -3, 60, 84, 255},  // last candidate column, lowest row
      {84, 88, 60, 3, 60, 84, 65535},  // first column, largest diameter, highest row
      {65, 160, 100, 0, 60, 84, 7},    // odd diameter: the centre lies between two rows
      {41, 140, 20, -1, 40, 56, 1000},
      {120, 160, 100, 1, 76, 120, 300},  // the largest diameter the columns allow
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.D);
    Img->fill(0);
    const double r = C.D * 0.5, CentreRow = C.L + C.Lift + r;
    PaintDisc(*Img, C.Column, CentreRow, r, C.Level);
    TCenterWheelIn Around = Window(C.L, C.MinD, C.MaxD);
    const TCircleResult Best = FindCircleAround(W, *Img, Around);
    EXPECT_EQ(Best,
              (TCircleResult{double(C.Column), 239 - CentreRow, double(C.D), double(C.Level)}));
    EXPECT_EQ(Around.FirstLine, C.L + C.Lift);
  }
}

TEST_F(CircleSearch, EqualBestScoresGoToTheFirstColumn) {
  // A bright pixel is the lowest point of the candidates at its column; the other pixel, 20
  // columns away, then lies in their outer ring. Columns 100 and 120 score alike.
  At(*Img, 50, 100) = 500;
  At(*Img, 50, 120) = 500;
  // The best diameter is the one with the largest 500 / inner count - 500 / outer count.
  const TDeltasArrays& A = W.Deltas;
  double Tie = -1;
  int TieD = 0;
  for (int d = 60; d <= 84; ++d) {
    const double Score = 500.0 / A.InnerRing[d].Count - 500.0 / A.OuterRing[d].Count;
    if (Score > Tie) std::tie(Tie, TieD) = std::pair(Score, d);
  }
  EXPECT_EQ(FindCircle(W, *Img, Window(50, 60, 84)),
            (TCircleResult{100, 50 + TieD * 0.5, double(TieD), Tie}));
  // One level less at column 100 hands the best to column 120.
  At(*Img, 50, 100) = 499;
  EXPECT_EQ(FindCircle(W, *Img, Window(50, 60, 84)).X, 120);
}

TEST_F(CircleSearch, FastSearchEqualsThePlainOneBitForBit) {
  const TCenterWheelIn Windows[] = {
      Window(50, 60, 84),  Window(8, 40, 40),   Window(100, 45, 44),  // one diameter; max < min
      Window(147, 60, 84), Window(20, 79, 111), Window(141, 70, 90),
  };
  // Largest samples 65535 (no two samples added in 16 bits before widening), 4000, 255, 40;
  // 16383 is the brightest picture read through box sums of four pixels (each box added alone
  // before a widening), 16384 the darkest read pixel by pixel.
  const struct {
    uint32_t Seed, Max;
  } Images[] = {{1, 65535}, {4, 4000}, {2, 255}, {3, 40}, {5, 16383}, {6, 16384}};
  for (const auto& I : Images) {
    FillNoise(*Img, I.Seed, I.Max);
    PaintDisc(*Img, 150, 90, 33, uint16_t(I.Max));
    for (const TCenterWheelIn& Win : Windows) {
      SCOPED_TRACE(::testing::Message() << I.Seed << " row " << Win.FirstLine << " "
                                        << Win.MinDiameter << ".." << Win.MaxDiameter);
      EXPECT_EQ(FindCircle(W, *Img, Win), PlainFindCircle(W, *Img, Win));
    }
  }
}

// The seven rows are searched together: each row's result and the row taken are those of the
// plain search.
TEST_F(CircleSearch, FastSevenRowSearchEqualsThePlainOneBitForBit) {
  const struct { uint32_t Seed, Max; } Images[] = {{1, 65535}, {4, 4000}, {2, 255}, {3, 40}};
  for (const auto& I : Images) {
    FillNoise(*Img, I.Seed, I.Max);
    PaintDisc(*Img, 140, 87, 36, uint16_t(I.Max));
    for (const TCenterWheelIn& Start : {Window(50, 60, 84), Window(20, 79, 111)}) {
      SCOPED_TRACE(::testing::Message() << I.Seed << " row " << Start.FirstLine);
      TCenterWheelIn Fast = Start, Plain = Start;
      EXPECT_EQ(FindCircleAround(W, *Img, Fast), PlainFindCircleAround(W, *Img, Plain));
      EXPECT_EQ(Fast.FirstLine, Plain.FirstLine);
    }
  }
}

TEST_F(CircleSearch, WindowsReachingOutsideTheFrameAreRefused) {
  const TRailRows One = RailRowLimits(W, Window(0, 60, 84), 0);
  EXPECT_EQ(One.Lowest, 8);     // the outer ring reaches 8 rows below the lowest point
  EXPECT_EQ(One.Highest, 147);  // and 8 rows above the top of the largest circle
  const TRailRows Seven = RailRowLimits(W, Window(0, 60, 84), 3);
  EXPECT_EQ(Seven.Lowest, 11);
  EXPECT_EQ(Seven.Highest, 144);
  for (int Row : {8, 147}) EXPECT_NO_THROW(FindCircle(W, *Img, Window(Row, 60, 84)));
  for (int Row : {7, 148, -5})
    EXPECT_THROW(FindCircle(W, *Img, Window(Row, 60, 84)), std::invalid_argument);
  for (int Row : {11, 144}) {
    TCenterWheelIn Win = Window(Row, 60, 84);
    EXPECT_NO_THROW(FindCircleAround(W, *Img, Win));
  }
  for (int Row : {10, 145}) {
    TCenterWheelIn Win = Window(Row, 60, 84);
    EXPECT_THROW(FindCircleAround(W, *Img, Win), std::invalid_argument);
    EXPECT_EQ(Win.FirstLine, Row);  // a refused window is left as it was
  }
  // Diameters the workspace does not hold, and candidate columns that reach the frame's sides.
  EXPECT_THROW(FindCircle(W, *Img, Window(50, 39, 60)), std::invalid_argument);
  EXPECT_THROW(FindCircle(W, *Img, Window(50, 60, 121)), std::invalid_argument);
  EXPECT_THROW(FindCircle(W, *Img, Window(50, 80, 112)), std::invalid_argument);  // 256 + 64
  EXPECT_NO_THROW(FindCircle(W, *Img, Window(50, 79, 111)));
}

}  // namespace
}  // namespace orvo
