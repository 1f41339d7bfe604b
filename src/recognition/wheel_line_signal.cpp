#include "recognition/wheel_line_signal.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "shell/avx2_clones.h"
#include "speed/frame_statistics.h"

namespace orvo {

namespace {

void CheckSpan(int L, int R) {
  if (L < 0 || L > R || R >= kFrameWidth)
    throw std::out_of_range("Wheel-line span " + std::to_string(L) + ".." + std::to_string(R) +
                            " is not a span of the frame's columns 0.." +
                            std::to_string(kFrameWidth - 1));
}

void CheckFrame(const TWideCache& Wide, int F) {
  if (F < 0 || static_cast<size_t>(F) >= Wide.size())
    throw std::out_of_range("Frame " + std::to_string(F) + " is outside the column sums of " +
                            std::to_string(Wide.size()) + " frames");
}

// The row operations, written once for a row of doubles (one frame) and for a row of lanes
// (four frames side by side): the same operations in the same order either way.
#define ORVO_LANES_INLINE inline __attribute__((always_inline))

template <class TRow>
ORVO_LANES_INLINE void RemoveMeanOf(double K, int L, int R, TRow& V) {
  using TValue = std::remove_reference_t<decltype(V[L])>;
  TValue s = TValue{} + 0.0;
  for (int c = L; c <= R; ++c) s += V[c];
  const TValue Shift = (TValue{} - s) * K;
  for (int c = L; c <= R; ++c) V[c] = V[c] + Shift;
}

template <class TRow>
ORVO_LANES_INLINE void CumulativeSumOf(int L, int R, const TRow& Src, TRow& Dst) {
  Dst[L] = Src[L];
  for (int c = L + 1; c <= R; ++c) Dst[c] = Dst[c - 1] + Src[c];
}

// The cumulative sum with the sum and the sum of squares of Src[L..R], both starting with the
// first value.
template <class TRow, class TValue>
ORVO_LANES_INLINE void CumulativeSums(int L, int R, const TRow& Src, TRow& Dst, TValue& Sum,
                                      TValue& SumSq) {
  Sum = Src[L];
  SumSq = Src[L] * Src[L];
  Dst[L] = Src[L];
  for (int c = L + 1; c <= R; ++c) {
    Dst[c] = Dst[c - 1] + Src[c];
    Sum += Src[c];
    SumSq += Src[c] * Src[c];
  }
}

void SetExtremes(double MaxValue, double MinValue, int MaxPos, int MinPos, int F,
                 TLineAnalysis& A) {
  A.MaxValue = MaxValue;
  A.MinValue = MinValue;
  A.MaxPos = static_cast<int16_t>(MaxPos);
  A.MinPos = static_cast<int16_t>(MinPos);
  A.Amplitude = MaxValue - MinValue;
  A.Width = MaxPos - MinPos + 1;
  A.Center = (MaxPos + MinPos) * 0.5;
  A.Frame = F;
}

// Extremes of the integrated row I over L..R; the first of equal extremes wins.
void FindExtremes(const TProfileRow& I, int F, int L, int R, TLineAnalysis& A) {
  double MaxValue = I[L], MinValue = I[L];
  int MaxPos = L, MinPos = L;
  for (int c = L + 1; c <= R; ++c) {
    if (I[c] > MaxValue) {
      MaxValue = I[c];
      MaxPos = c;
    } else if (I[c] < MinValue) {
      MinValue = I[c];
      MinPos = c;
    }
  }
  SetExtremes(MaxValue, MinValue, MaxPos, MinPos, F, A);
}

// Four frames' values of one column side by side. Each lane is an IEEE double computed with
// the same operations as the single-frame form; no operation mixes lanes.
using TLanes = double __attribute__((vector_size(kAnalysisLanes * sizeof(double))));
using TLaneMask = int64_t __attribute__((vector_size(kAnalysisLanes * sizeof(int64_t))));
using TLaneRow = std::array<TLanes, kFrameWidth>;

// The lane helpers are inlined into each build of the two lane analyses: x86-64 processors with
// AVX2 run a build with four doubles to a register, the others the baseline build with two
// (AVX2 brings no fused multiply-add, so every operation stays the plain IEEE one).
#define ORVO_LANES_CLONES ORVO_AVX2_CLONES

// Column c of the lanes' rows as doubles. (Lanes go by reference: these helpers are inlined
// into each build of the lane analyses.)
ORVO_LANES_INLINE void LoadColumn(const T320CardinalArray* const (&Rows)[kAnalysisLanes], int c,
                                  TLanes& v) {
  for (int k = 0; k < kAnalysisLanes; ++k) v[k] = static_cast<double>((*Rows[k])[c]);
}

ORVO_LANES_INLINE void CumulativeSumWithSpreadLanes(int L, int R, const TLaneRow& Src,
                                                    TLaneRow& Dst,
                                                    TLineAnalysis (&A)[kAnalysisLanes]) {
  TLanes Sum, SumSq;
  CumulativeSums(L, R, Src, Dst, Sum, SumSq);
  for (int k = 0; k < kAnalysisLanes; ++k) A[k].SKO = SampleStdDev(Sum[k], SumSq[k], R - L + 1);
}

ORVO_LANES_INLINE void FindExtremesLanes(const TLaneRow& I, int F, int L, int R,
                       TLineAnalysis (&A)[kAnalysisLanes]) {
  TLanes MaxValue = I[L], MinValue = I[L];
  TLaneMask MaxPos = TLaneMask{} + int64_t{L}, MinPos = MaxPos;
  for (int c = L + 1; c <= R; ++c) {
    const TLanes v = I[c];
    const TLaneMask Column = TLaneMask{} + int64_t{c};
    const TLaneMask Above = v > MaxValue;
    const TLaneMask Below = (v < MinValue) & ~Above;
    MaxValue = Above ? v : MaxValue;
    MaxPos = Above ? Column : MaxPos;
    MinValue = Below ? v : MinValue;
    MinPos = Below ? Column : MinPos;
  }
  for (int k = 0; k < kAnalysisLanes; ++k)
    SetExtremes(MaxValue[k], MinValue[k], static_cast<int>(MaxPos[k]),
                static_cast<int>(MinPos[k]), F + k, A[k]);
}

}  // namespace

void ProfileToDouble(const T320CardinalArray& Src, TProfileRow& Dst, int L, int R) {
  for (int c = L; c <= R; ++c) Dst[c] = Src[c];
}

void RemoveMean(double K, int L, int R, TProfileRow& V) {
  RemoveMeanOf(K, L, R, V);
}

void CumulativeSum(int L, int R, const TProfileRow& Src, TProfileRow& Dst) {
  CumulativeSumOf(L, R, Src, Dst);
}

void CumulativeSumWithSpread(int L, int R, const TProfileRow& Src, TProfileRow& Dst,
                             double& Spread) {
  double Sum, SumSq;
  CumulativeSums(L, R, Src, Dst, Sum, SumSq);
  Spread = SampleStdDev(Sum, SumSq, R - L + 1);
}

void AnalyzeFrameProfile(const TWideCache& Wide, int F, TLineAnalysis& A, int L, int R, double K) {
  CheckSpan(L, R);
  CheckFrame(Wide, F);
  TProfileRow S, I;
  ProfileToDouble(Wide[F], S, L, R);
  RemoveMean(K, L, R, S);
  CumulativeSumWithSpread(L, R, S, I, A.SKO);
  FindExtremes(I, F, L, R, A);
}

void AnalyzeFrameMotion(const TWideCache& Wide, int F, TLineAnalysis& A, int Start, int Stop, int L,
                        int R, double K) {
  CheckSpan(L, R);
  const int PrevFrame = std::max(F - 1, Start), NextFrame = std::min(F + 1, Stop);
  CheckFrame(Wide, F);
  CheckFrame(Wide, PrevFrame);
  CheckFrame(Wide, NextFrame);
  const T320CardinalArray &Prev = Wide[PrevFrame], &Cur = Wide[F], &Next = Wide[NextFrame];
  TProfileRow S, I;
  for (int c = L; c <= R; ++c)
    S[c] = (static_cast<double>(Next[c]) - static_cast<double>(Prev[c])) * Cur[c];
  RemoveMean(K, L, R, S);
  CumulativeSum(L, R, S, I);
  std::copy(I.begin() + L, I.begin() + R + 1, S.begin() + L);
  RemoveMean(K, L, R, S);
  CumulativeSumWithSpread(L, R, S, I, A.SKO);
  FindExtremes(I, F, L, R, A);
}

// Rows L..R of the working rows are written before they are read; the compiler cannot see
// that L <= R (CheckSpan throws otherwise).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

ORVO_LANES_CLONES void AnalyzeFrameProfileLanes(const TWideCache& Wide, int F,
                                                TLineAnalysis (&A)[kAnalysisLanes], int L, int R,
                                                double K) {
  CheckSpan(L, R);
  const T320CardinalArray* Rows[kAnalysisLanes];
  for (int k = 0; k < kAnalysisLanes; ++k) {
    CheckFrame(Wide, F + k);
    Rows[k] = &Wide[F + k];
  }
  TLaneRow S, I;
  for (int c = L; c <= R; ++c) LoadColumn(Rows, c, S[c]);
  RemoveMeanOf(K, L, R, S);
  CumulativeSumWithSpreadLanes(L, R, S, I, A);
  FindExtremesLanes(I, F, L, R, A);
}

ORVO_LANES_CLONES void AnalyzeFrameMotionLanes(const TWideCache& Wide, int F,
                                               TLineAnalysis (&A)[kAnalysisLanes], int Start,
                                               int Stop, int L, int R, double K) {
  CheckSpan(L, R);
  const T320CardinalArray *Prev[kAnalysisLanes], *Cur[kAnalysisLanes], *Next[kAnalysisLanes];
  for (int k = 0; k < kAnalysisLanes; ++k) {
    const int PrevFrame = std::max(F + k - 1, Start), NextFrame = std::min(F + k + 1, Stop);
    CheckFrame(Wide, F + k);
    CheckFrame(Wide, PrevFrame);
    CheckFrame(Wide, NextFrame);
    Prev[k] = &Wide[PrevFrame];
    Cur[k] = &Wide[F + k];
    Next[k] = &Wide[NextFrame];
  }
  TLaneRow S, I;
  for (int c = L; c <= R; ++c) {
    TLanes n, p, v;
    LoadColumn(Next, c, n);
    LoadColumn(Prev, c, p);
    LoadColumn(Cur, c, v);
    S[c] = (n - p) * v;
  }
  RemoveMeanOf(K, L, R, S);
  CumulativeSumOf(L, R, S, I);
  RemoveMeanOf(K, L, R, I);
  CumulativeSumWithSpreadLanes(L, R, I, S, A);
  FindExtremesLanes(S, F, L, R, A);
}

#pragma GCC diagnostic pop

}  // namespace orvo
