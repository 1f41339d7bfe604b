#include "diameter/circle_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "diameter/ring_steps.h"
#include "shell/rounding.h"
#include "shell/simd_dispatch.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

constexpr double kNoScore = -10'000'000.0;
constexpr int kAroundRows = 3;  // FindCircleAround searches FirstLine - 3 .. FirstLine + 3

using TColumnSums = std::array<int32_t, kFrameWidth>;

// Sixteen (or, for a last few columns, eight) neighbouring candidate columns at once. Their
// samples of the points of a list are added in unsigned 16 bits, at most FlushEvery points at
// a time, which the caller chooses so that they cannot wrap (FlushEvery x the largest value
// read < 65536); each partial sum is then widened into the columns' signed 32-bit sums, eight
// columns to a half. Integer sums: the grouping does not change them, so every sum is the
// plain point-by-point sum.
constexpr int kLanes = 16;
constexpr int kHalfLanes = kLanes / 2;
template <int Halves>
struct TSampleVector;
template <>
struct TSampleVector<1> {
  using Type = uint16_t __attribute__((vector_size(kHalfLanes * sizeof(uint16_t))));
};
template <>
struct TSampleVector<2> {
  using Type = uint16_t __attribute__((vector_size(kLanes * sizeof(uint16_t))));
};
template <int Halves>
using TSampleLanes = typename TSampleVector<Halves>::Type;
using TSumLanes = int32_t __attribute__((vector_size(kHalfLanes * sizeof(int32_t))));

// The search is built twice (ORVO_AVX2_CLONES): x86-64 processors with AVX2 run sixteen columns
// to a register, the others the baseline build with eight.

// (The lanes go by reference: these helpers are inlined into each build of the search.)
template <int Halves>
ORVO_KERNEL_INLINE void AddSamples(const uint16_t* At, TSampleLanes<Halves>& Partial) {
  TSampleLanes<Halves> v;
  std::memcpy(&v, At, sizeof v);
  Partial += v;
}

// Sums[h] += Sign x the eight lanes of half h of v widened.
template <int Sign, int Halves>
ORVO_KERNEL_INLINE void Widen(const TSampleLanes<Halves>& v, TSumLanes (&Sums)[Halves]) {
  TSumLanes Wide[Halves];
  if constexpr (Halves == 1) {
    Wide[0] = __builtin_convertvector(v, TSumLanes);
  } else {
    Wide[0] =
        __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7), TSumLanes);
    Wide[1] = __builtin_convertvector(__builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15),
                                      TSumLanes);
  }
  for (int h = 0; h < Halves; ++h) {
    if constexpr (Sign > 0)
      Sums[h] += Wide[h];
    else
      Sums[h] -= Wide[h];
  }
}

// Rows groups of 8 x Halves neighbouring columns, the same columns on neighbouring frame rows,
// from Column on: Sums[r] (row r's 32-bit sums, eight columns a half) += Sign x the samples of
// the points at the offsets Begin..End. One offset read serves every row.
template <int Rows, int Sign, int Halves>
ORVO_KERNEL_INLINE void AddPoints(const uint16_t* Column, const int32_t* Begin, const int32_t* End,
                                  int FlushEvery, TSumLanes (&Sums)[Rows][Halves]) {
  while (Begin < End) {
    const int32_t* Flush = End - Begin > FlushEvery ? Begin + FlushEvery : End;
    TSampleLanes<Halves> Partial[Rows] = {};
    for (; Begin < Flush; ++Begin)
      for (int r = 0; r < Rows; ++r)
        AddSamples<Halves>(Column + *Begin + kFrameWidth * r, Partial[r]);
    for (int r = 0; r < Rows; ++r) Widen<Sign, Halves>(Partial[r], Sums[r]);
  }
}

// The offsets of part p of a step.
struct TPart {
  const int32_t* Begin;
  const int32_t* End;
};
ORVO_KERNEL_INLINE TPart PartOf(const TRingStep& Step, int p) {
  const int32_t* Offsets = Step.Offsets.data();
  return {Offsets + Step.Start[static_cast<size_t>(p)],
          Offsets + Step.Start[static_cast<size_t>(p) + 1]};
}

template <int Rows, int Sign, int Halves>
ORVO_KERNEL_INLINE void AddPart(const uint16_t* Column, const TRingStep& Step, int p,
                                int FlushEvery, TSumLanes (&Sums)[Rows][Halves]) {
  const TPart Part = PartOf(Step, p);
  AddPoints<Rows, Sign, Halves>(Column, Part.Begin, Part.End, FlushEvery, Sums);
}

// A ring's sums on Rows neighbouring rail rows at every candidate column (Sums[r][k], k =
// 0..N-1, the first candidate of the lowest row at Column): the whole ring (part Ring of the
// step of its diameter) at the first sixteen columns, then each later column from its left
// neighbour through the shift lists (parts Ring + 2, Ring + 3). Every sample is read as
// unsigned 16 bits and the sums kept in signed 32 bits; a ring holds at most a few thousand
// points, so no sum can overflow. A last part of fewer than sixteen columns is taken as the
// sixteen ending at the last one, whose repeated columns get the same change again. Only the
// candidates' own samples are read.
template <int Rows>
ORVO_KERNEL_INLINE void RingSumsAlongColumns(const uint16_t* Column, const TRingStep& Step,
                                             int Ring, int N, int FlushEvery,
                                             TColumnSums (&Sums)[Rows]) {
  // Sums[r][k + i] = the lanes i = Skip..15 of row r.
  auto Store = [&](int k, int Skip, const TSumLanes(&Lanes)[Rows][2]) {
    for (int r = 0; r < Rows; ++r)
      for (int i = Skip; i < kLanes; ++i)
        Sums[r][static_cast<size_t>(k + i)] = Lanes[r][i / kHalfLanes][i % kHalfLanes];
  };
  const int ShiftAdded = Ring == spInnerRing ? spInnerShiftAdded : spOuterShiftAdded;
  {
    TSumLanes Lanes[Rows][2] = {};
    AddPart<Rows, +1, 2>(Column, Step, Ring, FlushEvery, Lanes);
    Store(0, 0, Lanes);
  }
  for (int k = kLanes; k < N; k += kLanes) {
    const int From = std::min(k, N - kLanes);
    TSumLanes Lanes[Rows][2] = {};
    AddPart<Rows, +1, 2>(Column + From, Step, ShiftAdded, FlushEvery, Lanes);
    AddPart<Rows, -1, 2>(Column + From, Step, ShiftAdded + 1, FlushEvery, Lanes);
    Store(From, std::max(0, kLanes - From), Lanes);
  }
  for (int r = 0; r < Rows; ++r)
    for (int k = kLanes; k < N; ++k) Sums[r][k] += Sums[r][k - 1];
}

// The rows a search reads, [Begin, End) in samples: whole rows, so a multiple of sixteen.
static_assert(kFrameWidth % kLanes == 0);

// The largest sample of the rows Img[Begin .. End).
ORVO_AVX2_CLONES uint16_t LargestSample(const uint16_t* Img, int Begin, int End) {
  TSampleLanes<2> Max{}, v;
  for (int i = Begin; i < End; i += kLanes) {
    std::memcpy(&v, Img + i, sizeof v);
    Max = v > Max ? v : Max;
  }
  uint16_t Largest = 0;
  for (int i = 0; i < kLanes; ++i) Largest = std::max<uint16_t>(Largest, Max[i]);
  return Largest;
}

// To[i] = From[i] + From[i + Step] for the rows [Begin, End); the last Step samples, whose
// boxes would reach past End, keep From's.
ORVO_KERNEL_INLINE void AddShifted(const uint16_t* From, int Step, int Begin, int End,
                                   uint16_t* To) {
  const int Last = std::max(Begin, End - Step);
  int i = Begin;
  for (; i + kLanes <= Last; i += kLanes) {
    TSampleLanes<2> a, b;
    std::memcpy(&a, From + i, sizeof a);
    std::memcpy(&b, From + i + Step, sizeof b);
    a += b;
    std::memcpy(To + i, &a, sizeof a);
  }
  for (; i < Last; ++i) To[i] = static_cast<uint16_t>(From[i] + From[i + Step]);
  std::copy(From + Last, From + End, To + Last);
}

// Box-sum images (ring_steps.h) of the rows Img[Begin .. End) into Boxes, which holds
// kBoxImages frames; no sum wraps when the samples are at most 65535 / 4. A box reaching past
// End holds the samples up to End; a box reaching past its row's end (never read) the next
// row's first.
ORVO_AVX2_CLONES void BuildBoxImages(const uint16_t* Img, int Begin, int End, uint16_t* Boxes) {
  uint16_t* One = Boxes;
  uint16_t* Two = Boxes + kFramePixels;
  uint16_t* Four = Boxes + 2 * kFramePixels;
  uint16_t* Tall = Boxes + 3 * kFramePixels;
  std::copy(Img + Begin, Img + End, One + Begin);
  AddShifted(One, 1, Begin, End, Two);
  AddShifted(Two, 2, Begin, End, Four);
  AddShifted(One, kFrameWidth, Begin, End, Tall);
}

// The box-sum images of the searches of this thread, allocated at its first search.
uint16_t* ThreadBoxImages() {
  thread_local std::unique_ptr<uint16_t[]> Boxes;
  if (!Boxes) Boxes = std::make_unique<uint16_t[]>(size_t{kBoxImages} * kFramePixels);
  return Boxes.get();
}

// What a search of Rows rail rows from Window.FirstLine on reads: the box-sum images of the
// rows its rings cover with the steps read as boxes, or, in a picture too bright for 16-bit box
// sums, the picture itself with the steps a point a pixel; and how many reads may be added in
// 16 bits before a widening (none can wrap).
struct TSampleSource {
  const uint16_t* Samples;
  const TRingSteps* Steps;
  int FlushEvery;
};

TSampleSource PrepareSamples(const TCircleWorkspace& Workspace, const T320x240x16bit& Img,
                             const TCenterWheelIn& Window, int Rows) {
  int MinY = 0, MaxY = 0;
  for (int d = Window.MinDiameter; d <= std::max<int>(Window.MinDiameter, Window.MaxDiameter);
       ++d) {
    MinY = std::min(MinY, Workspace.Extent(d).MinY);
    MaxY = std::max(MaxY, Workspace.Extent(d).MaxY);
  }
  const int Begin = (Window.FirstLine + MinY) * kFrameWidth;
  const int End = (Window.FirstLine + Rows - 1 + MaxY + 1) * kFrameWidth;
  const int Max = LargestSample(Img.data(), Begin, End);
  if (Max > 65535 / kWidestBox) return {Img.data(), &Workspace.Steps, 65535 / Max};
  uint16_t* Boxes = ThreadBoxImages();
  BuildBoxImages(Img.data(), Begin, End, Boxes);
  return {Boxes, &Workspace.BoxSteps, Max == 0 ? 65535 : 65535 / (kWidestBox * Max)};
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

// Four candidate columns' scores, inner sum / inner count - outer sum / outer count in
// Doubles: each lane is the same arithmetic as a single score, bit for bit.
constexpr int kScoreLanes = 4;
using TScoreLanes = double __attribute__((vector_size(kScoreLanes * sizeof(double))));
using TQuadSums = int32_t __attribute__((vector_size(kScoreLanes * sizeof(int32_t))));

// Quad q of a block's 32-bit sums (eight columns a half), as Doubles.
template <int Halves>
ORVO_KERNEL_INLINE void QuadOf(const TSumLanes (&Sums)[Halves], int q, TScoreLanes& Quad) {
  const TSumLanes& Half = Sums[q / 2];
  const TQuadSums Four = q % 2 == 0 ? __builtin_shufflevector(Half, Half, 0, 1, 2, 3)
                                    : __builtin_shufflevector(Half, Half, 4, 5, 6, 7);
  Quad = __builtin_convertvector(Four, TScoreLanes);
}

// Per candidate column of one rail row: the best score and the first diameter reaching it.
struct TRowBests {
  std::array<double, kFrameWidth> Score;
  std::array<int, kFrameWidth> D;
};

// The sums of Rows neighbouring rail rows on one block of 8 x Halves columns, and per column
// the best score so far and the first diameter reaching it (a whole number, kept as a Double
// beside its score).
template <int Rows, int Halves>
struct TBlockRows {
  static constexpr int kQuads = Halves * kHalfLanes / kScoreLanes;
  TSumLanes Inner[Rows][Halves], Outer[Rows][Halves];
  TScoreLanes Best[Rows][kQuads], BestD[Rows][kQuads];

  // A strictly greater score replaces the best: diameters ascending, the first best wins.
  ORVO_KERNEL_INLINE void Score(int d, double InnerCount, double OuterCount, bool First) {
    const TScoreLanes Diameter = TScoreLanes{} + d;
    for (int r = 0; r < Rows; ++r)
      for (int q = 0; q < kQuads; ++q) {
        TScoreLanes InnerSums, OuterSums;
        QuadOf<Halves>(Inner[r], q, InnerSums);
        QuadOf<Halves>(Outer[r], q, OuterSums);
        const TScoreLanes S = InnerSums / InnerCount - OuterSums / OuterCount;
        const auto Better = S > Best[r][q];
        Best[r][q] = First ? S : Better ? S : Best[r][q];
        BestD[r][q] = First ? Diameter : Better ? Diameter : BestD[r][q];
      }
  }
};

// The 8 x Halves columns from k on of Rows neighbouring rail rows (Column: the lowest row's
// first column), from the smallest diameter's sums (Inner, Outer, per row and column) through
// the ring steps up to the largest: the columns' entries of Bests. Each point offset read
// serves all the rows; only the candidates' own samples are read.
template <int Rows, int Halves>
ORVO_KERNEL_INLINE void SearchBlock(const TCircleWorkspace& Workspace, const TRingSteps& Steps,
                                    const uint16_t* Column, int k, int dmin, int dmax,
                                    int FlushEvery, const TColumnSums* Inner,
                                    const TColumnSums* Outer, TRowBests* Bests) {
  const TDeltasArrays& A = Workspace.Deltas;
  TBlockRows<Rows, Halves> B;
  for (int r = 0; r < Rows; ++r)
    for (int h = 0; h < Halves; ++h) {
      std::memcpy(&B.Inner[r][h], &Inner[r][k + kHalfLanes * h], sizeof(TSumLanes));
      std::memcpy(&B.Outer[r][h], &Outer[r][k + kHalfLanes * h], sizeof(TSumLanes));
    }
  B.Score(dmin, A.InnerRing[dmin].Count, A.OuterRing[dmin].Count, true);
  const uint16_t* At = Column + k;
  for (int d = dmin + 1; d <= dmax; ++d) {
    const TRingStep& Step = Steps[d];
    // The points the outer ring hands to the inner one, summed once for both.
    TSumLanes Shared[Rows][Halves] = {};
    AddPart<Rows, +1, Halves>(At, Step, spShared, FlushEvery, Shared);
    for (int r = 0; r < Rows; ++r)
      for (int h = 0; h < Halves; ++h) {
        B.Inner[r][h] += Shared[r][h];
        B.Outer[r][h] -= Shared[r][h];
      }
    AddPart<Rows, +1, Halves>(At, Step, spInnerOnly, FlushEvery, B.Inner);
    AddPart<Rows, -1, Halves>(At, Step, spInnerRemoved, FlushEvery, B.Inner);
    AddPart<Rows, +1, Halves>(At, Step, spOuterAdded, FlushEvery, B.Outer);
    AddPart<Rows, -1, Halves>(At, Step, spOuterOnly, FlushEvery, B.Outer);
    B.Score(d, A.InnerRing[d].Count, A.OuterRing[d].Count, false);
  }
  for (int r = 0; r < Rows; ++r)
    for (int q = 0; q < B.kQuads; ++q)
      for (int i = 0; i < kScoreLanes; ++i) {
        const int c = k + kScoreLanes * q + i;
        Bests[r].Score[c] = B.Best[r][q][i];
        Bests[r].D[c] = static_cast<int>(B.BestD[r][q][i]);
      }
}

// FindCircle on the Rows rail rows Window.FirstLine, FirstLine + 1, ..., each row's result in
// Results, reading the samples Source prepared. The caller has checked that every row keeps the
// rings inside the frame.
template <int Rows>
ORVO_KERNEL_INLINE void SearchRows(const TCircleWorkspace& Workspace, const TSampleSource& Source,
                                   const TCenterWheelIn& Window, TCircleResult (&Results)[Rows]) {
  const int L = Window.FirstLine, dmin = Window.MinDiameter, dmax = Window.MaxDiameter;
  const TCircleCandidates C = CandidateColumns(Window);
  const int N = C.C1 - C.C0 + 1, Base = L * kFrameWidth + C.C0;
  const uint16_t* Samples = Source.Samples;
  const int FlushEvery = Source.FlushEvery;

  TColumnSums Inner[Rows], Outer[Rows];
  const TRingStep& First = (*Source.Steps)[dmin];
  RingSumsAlongColumns<Rows>(Samples + Base, First, spInnerRing, N, FlushEvery, Inner);
  RingSumsAlongColumns<Rows>(Samples + Base, First, spOuterRing, N, FlushEvery, Outer);
  // Sixteen columns at a time through all diameters; a last part of fewer than sixteen is
  // searched as the eight or sixteen columns ending at the last one, which gives the columns
  // it repeats the same results (a row has at least 25 columns: the smallest prepared
  // diameter is 10).
  TRowBests Bests[Rows];
  const TRingSteps& Steps = *Source.Steps;
  int k = 0;
  for (; k + kLanes <= N; k += kLanes)
    SearchBlock<Rows, 2>(Workspace, Steps, Samples + Base, k, dmin, dmax, FlushEvery, Inner, Outer,
                         Bests);
  if (k < N && N - k <= kHalfLanes)
    SearchBlock<Rows, 1>(Workspace, Steps, Samples + Base, N - kHalfLanes, dmin, dmax, FlushEvery,
                         Inner, Outer, Bests);
  else if (k < N)
    SearchBlock<Rows, 2>(Workspace, Steps, Samples + Base, N - kLanes, dmin, dmax, FlushEvery,
                         Inner, Outer, Bests);
  // Columns ascending, strictly greater: the first best in scan order wins.
  for (int r = 0; r < Rows; ++r) {
    double BestScore = kNoScore;
    int BestC = 1, BestDiameter = dmin;
    for (int k = 0; k < N; ++k)
      if (Bests[r].Score[k] > BestScore) {
        BestScore = Bests[r].Score[k];
        BestC = C.C0 + k;
        BestDiameter = Bests[r].D[k];
      }
    Results[r] = {static_cast<double>(BestC), L + r + BestDiameter * 0.5,
                  static_cast<double>(BestDiameter), BestScore};
  }
}

ORVO_AVX2_CLONES TCircleResult FindCircleOnRow(const TCircleWorkspace& Workspace,
                                               const TSampleSource& Source,
                                               const TCenterWheelIn& Window) {
  TCircleResult Result[1];
  SearchRows<1>(Workspace, Source, Window, Result);
  return Result[0];
}

// The seven rows FirstLine - 3 .. FirstLine + 3, lowest first.
constexpr int kSevenRows = 2 * kAroundRows + 1;
ORVO_AVX2_CLONES void FindCircleOnSevenRows(const TCircleWorkspace& Workspace,
                                            const TSampleSource& Source,
                                            const TCenterWheelIn& Lowest,
                                            TCircleResult (&Results)[kSevenRows]) {
  SearchRows<kSevenRows>(Workspace, Source, Lowest, Results);
}

}  // namespace

TCircleResult FindCircle(const TCircleWorkspace& Workspace, const T320x240x16bit& Img,
                         const TCenterWheelIn& Window) {
  CheckRow(Workspace, Window, 0);
  return FindCircleOnRow(Workspace, PrepareSamples(Workspace, Img, Window, 1), Window);
}

TCircleResult FindCircle(const T320x240x16bit& Img, const TCenterWheelIn& Window) {
  return FindCircle(*CircleWorkspace(), Img, Window);
}

TCircleResult FindCircleAround(const TCircleWorkspace& Workspace, const T320x240x16bit& Img,
                               TCenterWheelIn& Window) {
  CheckRow(Workspace, Window, kAroundRows);
  TCenterWheelIn Lowest = Window;
  Lowest.FirstLine = static_cast<int16_t>(Window.FirstLine - kAroundRows);
  TCircleResult R[kSevenRows];
  FindCircleOnSevenRows(Workspace, PrepareSamples(Workspace, Img, Lowest, kSevenRows), Lowest, R);
  // Rows ascending, strictly greater: the lowest row wins ties.
  int Taken = 0;
  for (int k = 1; k < kSevenRows; ++k)
    if (R[k].Score > R[Taken].Score) Taken = k;
  Window.FirstLine = static_cast<int16_t>(Window.FirstLine - kAroundRows + Taken);
  TCircleResult Result = R[Taken];
  Result.Y = (kFrameHeight - 1) - Result.Y;
  return Result;
}

TCircleResult FindCircleAround(const T320x240x16bit& Img, TCenterWheelIn& Window) {
  return FindCircleAround(*CircleWorkspace(), Img, Window);
}

}  // namespace orvo
