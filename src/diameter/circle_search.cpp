#include "diameter/circle_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "shell/avx2_clones.h"
#include "shell/rounding.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

constexpr double kNoScore = -10'000'000.0;
constexpr int kAroundRows = 3;  // FindCircleAround searches FirstLine - 3 .. FirstLine + 3

using TColumnSums = std::array<int32_t, kFrameWidth>;

// Sixteen neighbouring candidate columns at once. Their samples of the points of a list are
// added in unsigned 16 bits, at most FlushEvery points at a time, which the caller chooses so
// that they cannot wrap (FlushEvery x the image's largest sample < 65536); each partial sum is
// then widened into the columns' signed 32-bit sums. Integer sums: the grouping does not change
// them.
constexpr int kLanes = 16;
using TSampleLanes = uint16_t __attribute__((vector_size(kLanes * sizeof(uint16_t))));
using TSumLanes = int32_t __attribute__((vector_size(kLanes / 2 * sizeof(int32_t))));
using THalfLanes = uint16_t __attribute__((vector_size(kLanes / 2 * sizeof(uint16_t))));

#define ORVO_CIRCLE_INLINE inline __attribute__((always_inline))
// The search is built twice: x86-64 processors with AVX2 run sixteen columns to a register, the
// others the baseline build with eight.
#define ORVO_CIRCLE_CLONES ORVO_AVX2_CLONES

// (The lanes go by reference: these helpers are inlined into each build of the search.)
ORVO_CIRCLE_INLINE void AddSamples(const uint16_t* At, TSampleLanes& Partial) {
  TSampleLanes v;
  std::memcpy(&v, At, sizeof v);
  Partial += v;
}

// Low += Sign x the low eight lanes of v widened, High += Sign x the high eight.
ORVO_CIRCLE_INLINE void Widen(const TSampleLanes& v, int Sign, TSumLanes& Low, TSumLanes& High) {
  Low += Sign * __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7),
                                        TSumLanes);
  High += Sign * __builtin_convertvector(
                     __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15), TSumLanes);
}

// Blocks x 16 neighbouring columns from Column on: Low/High (the columns' 32-bit sums, eight
// each) += the samples of the points of List, Sign +1 or -1.
template <int Blocks>
ORVO_CIRCLE_INLINE void AddList(const uint16_t* Column, const TPointList& List, int FlushEvery,
                                int Sign, TSumLanes (&Low)[Blocks], TSumLanes (&High)[Blocks]) {
  const int32_t* Offset = List.Offsets.data();
  const int Count = static_cast<int>(List.Offsets.size());
  for (int p = 0; p < Count;) {
    const int End = std::min(Count, p + FlushEvery);
    TSampleLanes Partial[Blocks] = {};
    for (; p < End; ++p)
      for (int b = 0; b < Blocks; ++b) AddSamples(Column + Offset[p] + kLanes * b, Partial[b]);
    for (int b = 0; b < Blocks; ++b) Widen(Partial[b], Sign, Low[b], High[b]);
  }
}

// Sums[k .. k + 16 x Blocks - 1] += the change of the lists for the columns from Column on;
// with Skip, the first Skip columns of the first block are left as they are (a last block
// that overlaps the one before it).
template <int Blocks>
ORVO_CIRCLE_INLINE void ApplyToColumns(const uint16_t* Column, const TPointList& Added,
                                       const TPointList& Removed, int FlushEvery, int32_t* Sums,
                                       int Skip = 0) {
  TSumLanes Low[Blocks] = {}, High[Blocks] = {};
  AddList<Blocks>(Column, Added, FlushEvery, +1, Low, High);
  AddList<Blocks>(Column, Removed, FlushEvery, -1, Low, High);
  for (int b = 0; b < Blocks; ++b)
    for (int i = 0; i < kLanes / 2; ++i) {
      const int k = kLanes * b + i;
      if (k >= Skip) Sums[k] += Low[b][i];
      if (k + kLanes / 2 >= Skip) Sums[k + kLanes / 2] += High[b][i];
    }
}

// Sums[k] += the samples of the Added points minus those of the Removed points, for the circle
// whose lowest point is at frame offset Base + k, k = 0..N-1: the sums are laid out by candidate
// column. Every sample is read as unsigned 16 bits and the sums kept in signed 32 bits; a ring
// holds at most a few thousand points, so no sum can overflow. Only the candidates' own samples
// are read, never one beyond the last column (a last part of fewer than 16 columns is taken as
// the 16 columns ending at the last one, of which only the new ones are added).
ORVO_CIRCLE_INLINE void ApplyChange(const uint16_t* Img, const TPointList& Added,
                                    const TPointList& Removed, int Base, int N, int FlushEvery,
                                    int32_t* Sums) {
  int k = 0;
  for (; k + 3 * kLanes <= N; k += 3 * kLanes)
    ApplyToColumns<3>(Img + Base + k, Added, Removed, FlushEvery, Sums + k);
  for (; k + kLanes <= N; k += kLanes)
    ApplyToColumns<1>(Img + Base + k, Added, Removed, FlushEvery, Sums + k);
  if (k < N && N >= kLanes) {
    const int From = N - kLanes;
    ApplyToColumns<1>(Img + Base + From, Added, Removed, FlushEvery, Sums + From, k - From);
    return;
  }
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
ORVO_CIRCLE_INLINE void RingSumsAlongColumns(const uint16_t* Img, const TPointList& Ring,
                                             const TPointList& ShiftAdded,
                                             const TPointList& ShiftRemoved, int Base, int N,
                                             int FlushEvery, TColumnSums& Sums) {
  std::fill_n(Sums.begin(), N, 0);
  const TPointList None;
  ApplyChange(Img, Ring, None, Base, 1, FlushEvery, Sums.data());
  ApplyChange(Img, ShiftAdded, ShiftRemoved, Base + 1, N - 1, FlushEvery, Sums.data() + 1);
  for (int k = 1; k < N; ++k) Sums[k] += Sums[k - 1];
}

// Points whose samples may be added in 16 bits before a widening: none can wrap.
int FlushInterval(const T320x240x16bit& Img) {
  uint16_t Max = 0;
  for (const uint16_t v : Img) Max = std::max(Max, v);
  return Max == 0 ? 65535 : 65535 / Max;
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

namespace {

// FindCircle with the 16-bit partial sums flushed every FlushEvery points.
ORVO_CIRCLE_CLONES TCircleResult FindCircleFlushing(const TCircleWorkspace& Workspace,
                                                    const T320x240x16bit& Img,
                                                    const TCenterWheelIn& Window, int FlushEvery) {
  CheckRow(Workspace, Window, 0);
  const TDeltasArrays& A = Workspace.Deltas;
  const int L = Window.FirstLine, dmin = Window.MinDiameter, dmax = Window.MaxDiameter;
  const TCircleCandidates C = CandidateColumns(Window);
  const int N = C.C1 - C.C0 + 1, Base = L * kFrameWidth + C.C0;
  const uint16_t* Samples = Img.data();

  TColumnSums Inner{}, Outer{};
  RingSumsAlongColumns(Samples, A.InnerRing[dmin], A.InnerShiftAdded[dmin],
                       A.InnerShiftRemoved[dmin], Base, N, FlushEvery, Inner);
  RingSumsAlongColumns(Samples, A.OuterRing[dmin], A.OuterShiftAdded[dmin],
                       A.OuterShiftRemoved[dmin], Base, N, FlushEvery, Outer);
  // Per column the best score and the first diameter reaching it.
  std::array<double, kFrameWidth> Best;
  std::array<int, kFrameWidth> BestD;
  for (int k = 0; k < N; ++k) {
    Best[k] = RingScore(Inner[k], A.InnerRing[dmin].Count, Outer[k], A.OuterRing[dmin].Count);
    BestD[k] = dmin;
  }
  for (int d = dmin + 1; d <= dmax; ++d) {
    ApplyChange(Samples, A.InnerAdded[d], A.InnerRemoved[d], Base, N, FlushEvery, Inner.data());
    ApplyChange(Samples, A.OuterAdded[d], A.OuterRemoved[d], Base, N, FlushEvery, Outer.data());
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

}  // namespace

TCircleResult FindCircle(const TCircleWorkspace& Workspace, const T320x240x16bit& Img,
                         const TCenterWheelIn& Window) {
  return FindCircleFlushing(Workspace, Img, Window, FlushInterval(Img));
}

TCircleResult FindCircle(const T320x240x16bit& Img, const TCenterWheelIn& Window) {
  return FindCircle(*CircleWorkspace(), Img, Window);
}

TCircleResult FindCircleAround(const TCircleWorkspace& Workspace, const T320x240x16bit& Img,
                               TCenterWheelIn& Window) {
  CheckRow(Workspace, Window, kAroundRows);
  const int FlushEvery = FlushInterval(Img);
  TCenterWheelIn Taken = Window;
  TCircleResult Result;
  for (int k = -kAroundRows; k <= kAroundRows; ++k) {
    TCenterWheelIn Row = Window;
    Row.FirstLine = static_cast<int16_t>(Window.FirstLine + k);
    const TCircleResult R = FindCircleFlushing(Workspace, Img, Row, FlushEvery);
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
