#include "diameter/circle_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "shell/rounding.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

constexpr double kNoScore = -10'000'000.0;
constexpr int kAroundRows = 3;  // FindCircleAround searches FirstLine - 3 .. FirstLine + 3

using TColumnSums = std::array<int32_t, kFrameWidth>;

// Four neighbouring candidate columns at once: their samples of one ring point, widened to
// their sums' 32 bits.
using TSampleLanes = uint16_t __attribute__((vector_size(4 * sizeof(uint16_t))));
using TSumLanes = int32_t __attribute__((vector_size(4 * sizeof(int32_t))));

inline TSumLanes SampleLanes(const uint16_t* Samples) {
  TSampleLanes Lanes;
  std::memcpy(&Lanes, Samples, sizeof Lanes);
  return __builtin_convertvector(Lanes, TSumLanes);
}

// Blocks x 4 neighbouring columns from Column on, through all points of both lists; the sums
// stay in registers while the points go by.
template <int Blocks>
void ApplyToColumns(const uint16_t* Column, const TPointList& Added, const TPointList& Removed,
                    int32_t* Sums) {
  TSumLanes Acc[Blocks];
  for (int b = 0; b < Blocks; ++b) std::memcpy(&Acc[b], Sums + 4 * b, sizeof(TSumLanes));
  for (const int32_t Offset : Added.Offsets)
    for (int b = 0; b < Blocks; ++b) Acc[b] += SampleLanes(Column + Offset + 4 * b);
  for (const int32_t Offset : Removed.Offsets)
    for (int b = 0; b < Blocks; ++b) Acc[b] -= SampleLanes(Column + Offset + 4 * b);
  for (int b = 0; b < Blocks; ++b) std::memcpy(Sums + 4 * b, &Acc[b], sizeof(TSumLanes));
}

// Sums[k] += the samples of the Added points minus those of the Removed points, for the circle
// whose lowest point is at frame offset Base + k, k = 0..N-1: the sums are laid out by candidate
// column. Every sample is read as unsigned 16 bits and added in signed 32 bits; a ring holds at
// most a few thousand points, so no sum can overflow. Only the candidates' own samples are
// read, never one beyond the last column.
void ApplyChange(const uint16_t* Img, const TPointList& Added, const TPointList& Removed, int Base,
                 int N, int32_t* Sums) {
  int k = 0;
  for (; k + 16 <= N; k += 16) ApplyToColumns<4>(Img + Base + k, Added, Removed, Sums + k);
  for (; k + 4 <= N; k += 4) ApplyToColumns<1>(Img + Base + k, Added, Removed, Sums + k);
  for (; k < N; ++k) {
    const uint16_t* Column = Img + Base + k;
    int32_t Sum = Sums[k];
    for (const int32_t Offset : Added.Offsets) Sum += Column[Offset];
    for (const int32_t Offset : Removed.Offsets) Sum -= Column[Offset];
    Sums[k] = Sum;
  }
}

// The ring's sum at every candidate column: the whole ring at the first column, then each
// column from its left neighbour through the shift lists.
void RingSumsAlongColumns(const uint16_t* Img, const TPointList& Ring, const TPointList& ShiftAdded,
                          const TPointList& ShiftRemoved, int Base, int N, TColumnSums& Sums) {
  std::fill_n(Sums.begin(), N, 0);
  const TPointList None;
  ApplyChange(Img, Ring, None, Base, 1, Sums.data());
  ApplyChange(Img, ShiftAdded, ShiftRemoved, Base + 1, N - 1, Sums.data() + 1);
  for (int k = 1; k < N; ++k) Sums[k] += Sums[k - 1];
}

double RingScore(int32_t InnerSum, int InnerCount, int32_t OuterSum, int OuterCount) {
  return static_cast<double>(InnerSum) / InnerCount - static_cast<double>(OuterSum) / OuterCount;
}

int LastDiameter(const TCenterWheelIn& Window) {
  return std::max<int>(Window.MinDiameter, Window.MaxDiameter);
}

void CheckRow(const TCircleWorkspace& Workspace, const TCenterWheelIn& Window, int Spread) {
  const TRailRows Rows = RailRowLimits(Workspace, Window, Spread);
  if (Window.FirstLine < Rows.Lowest || Window.FirstLine > Rows.Highest)
    throw std::invalid_argument(Format(
        "Circle search on row %d (diameters %d..%d): rows %d..%d keep the rings inside the frame",
        Window.FirstLine, Window.MinDiameter, LastDiameter(Window), Rows.Lowest, Rows.Highest));
}

}  // namespace

TCircleCandidates CandidateColumns(const TCenterWheelIn& Window) {
  const int w = RoundToInt(1.2 * Window.MinDiameter);
  return {kFrameWidth / 2 - w, kFrameWidth / 2 + w};
}

TRailRows RailRowLimits(const TCircleWorkspace& Workspace, const TCenterWheelIn& Window,
                        int Spread) {
  const int First = Window.MinDiameter, Last = LastDiameter(Window);
  TRingExtent Box{0, 0, 0, 0};
  for (int d = First; d <= Last; ++d) {
    if (!Workspace.Prepared(d))
      throw std::invalid_argument(Format("Circle search diameters %d..%d: only %d..%d are prepared",
                                         First, Last, kFirstRingDiameter, kLastRingDiameter));
    const TRingExtent& E = Workspace.Extent(d);
    Box = {std::min(Box.MinX, E.MinX), std::max(Box.MaxX, E.MaxX), std::min(Box.MinY, E.MinY),
           std::max(Box.MaxY, E.MaxY)};
  }
  const TCircleCandidates C = CandidateColumns(Window);
  const TRailRows Rows{Spread - Box.MinY, kFrameHeight - 1 - Spread - Box.MaxY};
  if (C.C0 + Box.MinX < 0 || C.C1 + Box.MaxX > kFrameWidth - 1 || Rows.Lowest > Rows.Highest)
    throw std::invalid_argument(
        Format("Circle search columns %d..%d with diameters %d..%d reach outside the frame", C.C0,
               C.C1, First, Last));
  return Rows;
}

TCircleResult FindCircle(const TCircleWorkspace& Workspace, const T320x240x16bit& Img,
                         const TCenterWheelIn& Window) {
  CheckRow(Workspace, Window, 0);
  const TDeltasArrays& A = Workspace.Deltas;
  const int L = Window.FirstLine, dmin = Window.MinDiameter, dmax = Window.MaxDiameter;
  const TCircleCandidates C = CandidateColumns(Window);
  const int N = C.C1 - C.C0 + 1, Base = L * kFrameWidth + C.C0;
  const uint16_t* Samples = Img.data();

  TColumnSums Inner, Outer;
  RingSumsAlongColumns(Samples, A.InnerRing[dmin], A.InnerShiftAdded[dmin],
                       A.InnerShiftRemoved[dmin], Base, N, Inner);
  RingSumsAlongColumns(Samples, A.OuterRing[dmin], A.OuterShiftAdded[dmin],
                       A.OuterShiftRemoved[dmin], Base, N, Outer);
  // Per column the best score and the first diameter reaching it.
  std::array<double, kFrameWidth> Best;
  std::array<int, kFrameWidth> BestD;
  for (int k = 0; k < N; ++k) {
    Best[k] = RingScore(Inner[k], A.InnerRing[dmin].Count, Outer[k], A.OuterRing[dmin].Count);
    BestD[k] = dmin;
  }
  for (int d = dmin + 1; d <= dmax; ++d) {
    ApplyChange(Samples, A.InnerAdded[d], A.InnerRemoved[d], Base, N, Inner.data());
    ApplyChange(Samples, A.OuterAdded[d], A.OuterRemoved[d], Base, N, Outer.data());
    const int InnerCount = A.InnerRing[d].Count, OuterCount = A.OuterRing[d].Count;
    for (int k = 0; k < N; ++k) {
      const double Score = RingScore(Inner[k], InnerCount, Outer[k], OuterCount);
      const bool Better = Score > Best[k];
      BestD[k] = Better ? d : BestD[k];
      Best[k] = Better ? Score : Best[k];
    }
  }
  // Columns ascending, strictly greater: the first best in scan order wins.
  double BestScore = kNoScore;
  int BestC = 1, BestDiameter = dmin;
  for (int k = 0; k < N; ++k)
    if (Best[k] > BestScore) {
      BestScore = Best[k];
      BestC = C.C0 + k;
      BestDiameter = BestD[k];
    }
  return {static_cast<double>(BestC), L + BestDiameter * 0.5, static_cast<double>(BestDiameter),
          BestScore};
}

TCircleResult FindCircle(const T320x240x16bit& Img, const TCenterWheelIn& Window) {
  return FindCircle(*CircleWorkspace(), Img, Window);
}

TCircleResult FindCircleAround(const TCircleWorkspace& Workspace, const T320x240x16bit& Img,
                               TCenterWheelIn& Window) {
  CheckRow(Workspace, Window, kAroundRows);
  TCenterWheelIn Taken = Window;
  TCircleResult Result;
  for (int k = -kAroundRows; k <= kAroundRows; ++k) {
    TCenterWheelIn Row = Window;
    Row.FirstLine = static_cast<int16_t>(Window.FirstLine + k);
    const TCircleResult R = FindCircle(Workspace, Img, Row);
    if (k == -kAroundRows || R.Score > Result.Score) {
      Result = R;
      Taken = Row;
    }
  }
  Window = Taken;
  Result.Y = (kFrameHeight - 1) - Result.Y;
  return Result;
}

TCircleResult FindCircleAround(const T320x240x16bit& Img, TCenterWheelIn& Window) {
  return FindCircleAround(*CircleWorkspace(), Img, Window);
}

}  // namespace orvo
