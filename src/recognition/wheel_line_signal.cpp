#include "recognition/wheel_line_signal.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "shell/simd_dispatch.h"
#include "speed/frame_statistics.h"

namespace orvo {

namespace {

void CheckFrame(const TWideCache& Wide, int F) {
  if (F < 0 || static_cast<size_t>(F) >= Wide.size())
    throw std::out_of_range("Frame " + std::to_string(F) + " is outside the column sums of " +
                            std::to_string(Wide.size()) + " frames");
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

// Eight frames' values of one column side by side, in H registers of 8 / H lanes: two of four
// (two of two in the baseline build) or, with AVX-512, one of eight. Each lane is an IEEE double
// computed with the same operations as the single-frame form; no operation mixes lanes. The
// registers' chains of additions are independent, so they run at once.
template <int H>
struct TLaneVectors;
template <>
struct TLaneVectors<2> {
  using TQuad = double __attribute__((vector_size(4 * sizeof(double))));
  using TQuadMask = int64_t __attribute__((vector_size(4 * sizeof(int64_t))));
};
template <>
struct TLaneVectors<1> {
  using TQuad = double __attribute__((vector_size(8 * sizeof(double))));
  using TQuadMask = int64_t __attribute__((vector_size(8 * sizeof(int64_t))));
};
template <int H>
using TQuad = typename TLaneVectors<H>::TQuad;
template <int H>
using TQuadMask = typename TLaneVectors<H>::TQuadMask;
template <int H>
using TQuadRow = std::array<std::array<TQuad<H>, H>, kFrameWidth>;
template <int H>
constexpr int kHalfLanes = kAnalysisLanes / H;

// The lane analysis is built three times: with AVX-512 one register of eight doubles
// (ORVO_AVX512), else twice (ORVO_AVX2_CLONES): x86-64 processors with AVX2 run a build with
// two registers of four doubles, the others the baseline build with two of two. Neither AVX2 nor
// the AVX-512 foundation brings fused multiply-adds, so every operation stays the plain IEEE
// one. Lanes go by reference: the helpers are inlined into each build.

template <int H>
ORVO_KERNEL_INLINE void LoadQuad(const double* p, TQuad<H>& v) {
  std::memcpy(&v, p, sizeof v);
}

// The signal of column c for the lanes of register h: the column sums of the frames, or for the
// motion analysis the change from the frame before to the frame after weighted by the frame.
template <int H>
ORVO_KERNEL_INLINE void LoadSignal(const TFrameGroupColumns& Columns, bool Motion, int c, int h,
                                   TQuad<H>& S) {
  const double* Column = Columns[c].data() + h * kHalfLanes<H>;
  TQuad<H> v;
  LoadQuad<H>(Column + 1, v);
  if (Motion) {
    TQuad<H> p, n;
    LoadQuad<H>(Column, p);
    LoadQuad<H>(Column + 2, n);
    S = (n - p) * v;
  } else {
    S = v;
  }
}

// The last integral of the mean-free values Value(c, h) + Shift over L..R, with the sum of
// squares of what it integrates, which with the integral's last value (the sum of what it
// integrates, formed by the same additions) gives each lane's SKO, and the extremes of the
// integral as it is formed (the first of equal extremes wins). One register after the other:
// the chains of one register fill the registers without spilling.
template <int H, class TValue>
ORVO_KERNEL_INLINE void LastIntegral(int L, int R, const TQuad<H> (&Shift)[H], int F,
                                     TLineAnalysis (&A)[kAnalysisLanes], TValue Value) {
  for (int h = 0; h < H; ++h) {
    TQuad<H> u;
    Value(L, h, u);
    u = u + Shift[h];
    TQuad<H> Acc = u, SumSq = u * u, MaxValue = u, MinValue = u;
    TQuadMask<H> Column = TQuadMask<H>{} + int64_t{L};
    TQuadMask<H> MaxPos = Column, MinPos = Column;
    for (int c = L + 1; c <= R; ++c) {
      Column = Column + int64_t{1};
      Value(c, h, u);
      u = u + Shift[h];
      Acc = Acc + u;
      SumSq += u * u;
      // A value above the maximum is above the minimum too (the minimum never exceeds the
      // maximum), so the minimum's test needs no "otherwise".
      const TQuadMask<H> Above = Acc > MaxValue;
      const TQuadMask<H> Below = Acc < MinValue;
      MaxValue = Above ? Acc : MaxValue;
      MaxPos = Above ? Column : MaxPos;
      MinValue = Below ? Acc : MinValue;
      MinPos = Below ? Column : MinPos;
    }
    for (int k = 0; k < kHalfLanes<H>; ++k) {
      TLineAnalysis& Lane = A[h * kHalfLanes<H> + k];
      SetExtremes(MaxValue[k], MinValue[k], static_cast<int>(MaxPos[k]),
                  static_cast<int>(MinPos[k]), F + h * kHalfLanes<H> + k, Lane);
      Lane.SKO = SampleStdDev(Acc[k], SumSq[k], R - L + 1);
    }
  }
}

// The columns of the frames Rows[0..9] (see TFrameGroupColumns), columns L..R.
void GatherColumns(const TWideCache& Wide, const int (&Rows)[kGroupFrames], int L, int R,
                   TFrameGroupColumns& Columns) {
  for (int j = 0; j < kGroupFrames; ++j) {
    const T320CardinalArray& Row = Wide[static_cast<size_t>(Rows[j])];
    for (int c = L; c <= R; ++c) Columns[c][j] = static_cast<double>(Row[c]);
  }
}

}  // namespace

void CheckWheelLineSpan(int L, int R) {
  if (L < 0 || L > R || R >= kFrameWidth)
    throw std::out_of_range("Wheel-line span " + std::to_string(L) + ".." + std::to_string(R) +
                            " is not a span of the frame's columns 0.." +
                            std::to_string(kFrameWidth - 1));
}

void ProfileToDouble(const T320CardinalArray& Src, TProfileRow& Dst, int L, int R) {
  for (int c = L; c <= R; ++c) Dst[c] = Src[c];
}

void RemoveMean(double K, int L, int R, TProfileRow& V) {
  double s = 0.0;
  for (int c = L; c <= R; ++c) s += V[c];
  const double Shift = (0 - s) * K;
  for (int c = L; c <= R; ++c) V[c] = V[c] + Shift;
}

void CumulativeSum(int L, int R, const TProfileRow& Src, TProfileRow& Dst) {
  Dst[L] = Src[L];
  for (int c = L + 1; c <= R; ++c) Dst[c] = Dst[c - 1] + Src[c];
}

// The sum and the sum of squares both start with the first value.
void CumulativeSumWithSpread(int L, int R, const TProfileRow& Src, TProfileRow& Dst,
                             double& Spread) {
  double Sum = Src[L], SumSq = Src[L] * Src[L];
  Dst[L] = Src[L];
  for (int c = L + 1; c <= R; ++c) {
    Dst[c] = Dst[c - 1] + Src[c];
    Sum += Src[c];
    SumSq += Src[c] * Src[c];
  }
  Spread = SampleStdDev(Sum, SumSq, R - L + 1);
}

void AnalyzeFrameProfile(const TWideCache& Wide, int F, TLineAnalysis& A, int L, int R, double K) {
  CheckWheelLineSpan(L, R);
  CheckFrame(Wide, F);
  TProfileRow S, I;
  ProfileToDouble(Wide[F], S, L, R);
  RemoveMean(K, L, R, S);
  CumulativeSumWithSpread(L, R, S, I, A.SKO);
  FindExtremes(I, F, L, R, A);
}

void AnalyzeFrameMotion(const TWideCache& Wide, int F, TLineAnalysis& A, int Start, int Stop, int L,
                        int R, double K) {
  CheckWheelLineSpan(L, R);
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
// that L <= R (CheckWheelLineSpan throws otherwise).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// The passes of the single-frame forms, each one pass over the columns here: the mean-free
// signal is formed as the integration reads it (V[c] + Shift is the value RemoveMean would have
// stored), and the sum for the next mean is taken as the integral is formed.
template <int H>
ORVO_KERNEL_INLINE void AnalyzeFrameGroupIn(const TFrameGroupColumns& Columns, bool Motion, int L,
                                            int R, double K, int F,
                                            TLineAnalysis (&A)[kAnalysisLanes],
                                            const double* SignalSums) {
  CheckWheelLineSpan(L, R);
  TQuadRow<H> I;
  TQuad<H> s[H], Shift[H];
  if (SignalSums) {
    for (int h = 0; h < H; ++h) LoadQuad<H>(SignalSums + h * kHalfLanes<H>, s[h]);
  } else {
    for (int h = 0; h < H; ++h) s[h] = TQuad<H>{} + 0.0;
    for (int c = L; c <= R; ++c)
      for (int h = 0; h < H; ++h) {
        TQuad<H> S;
        LoadSignal<H>(Columns, Motion, c, h, S);
        s[h] += S;
      }
  }
  for (int h = 0; h < H; ++h) Shift[h] = (TQuad<H>{} - s[h]) * K;
  // The last integral integrates the signal of the profile analysis, the first integral of the
  // motion analysis.
  if (Motion) {
    // The first integral of the mean-free signal, and the sum that makes it mean-free.
    TQuad<H> Acc[H], s2[H];
    for (int h = 0; h < H; ++h) {
      LoadSignal<H>(Columns, true, L, h, Acc[h]);
      Acc[h] = Acc[h] + Shift[h];
      I[L][h] = Acc[h];
      s2[h] = (TQuad<H>{} + 0.0) + Acc[h];
    }
    for (int c = L + 1; c <= R; ++c)
      for (int h = 0; h < H; ++h) {
        TQuad<H> S;
        LoadSignal<H>(Columns, true, c, h, S);
        Acc[h] = Acc[h] + (S + Shift[h]);
        I[c][h] = Acc[h];
        s2[h] += Acc[h];
      }
    for (int h = 0; h < H; ++h) Shift[h] = (TQuad<H>{} - s2[h]) * K;
    LastIntegral<H>(L, R, Shift, F, A, [&](int c, int h, TQuad<H>& v) { v = I[c][h]; });
  } else {
    LastIntegral<H>(L, R, Shift, F, A,
                    [&](int c, int h, TQuad<H>& v) { LoadSignal<H>(Columns, false, c, h, v); });
  }
}

template <int H>
ORVO_KERNEL_INLINE void SignalPrefixSumsIn(const TFrameGroupColumns& Columns, bool Motion,
                                           int First, int Last, TSignalPrefix& Pre) {
  TQuad<H> Acc[H];
  for (int h = 0; h < H; ++h) {
    Acc[h] = TQuad<H>{} + 0.0;
    std::memcpy(Pre[First].data() + h * kHalfLanes<H>, &Acc[h], sizeof Acc[h]);
  }
  for (int c = First; c <= Last; ++c)
    for (int h = 0; h < H; ++h) {
      TQuad<H> S;
      LoadSignal<H>(Columns, Motion, c, h, S);
      Acc[h] += S;
      std::memcpy(Pre[c + 1].data() + h * kHalfLanes<H>, &Acc[h], sizeof Acc[h]);
    }
}

ORVO_AVX2_CLONES void AnalyzeFrameGroupInHalves(const TFrameGroupColumns& Columns, bool Motion,
                                                int L, int R, double K, int F,
                                                TLineAnalysis (&A)[kAnalysisLanes],
                                                const double* SignalSums) {
  AnalyzeFrameGroupIn<2>(Columns, Motion, L, R, K, F, A, SignalSums);
}

ORVO_AVX2_CLONES void SignalPrefixSumsInHalves(const TFrameGroupColumns& Columns, bool Motion,
                                               int First, int Last, TSignalPrefix& Pre) {
  SignalPrefixSumsIn<2>(Columns, Motion, First, Last, Pre);
}

#if ORVO_X86_KERNELS
ORVO_AVX512 void AnalyzeFrameGroupInOne(const TFrameGroupColumns& Columns, bool Motion, int L,
                                        int R, double K, int F, TLineAnalysis (&A)[kAnalysisLanes],
                                        const double* SignalSums) {
  AnalyzeFrameGroupIn<1>(Columns, Motion, L, R, K, F, A, SignalSums);
}

ORVO_AVX512 void SignalPrefixSumsInOne(const TFrameGroupColumns& Columns, bool Motion, int First,
                                       int Last, TSignalPrefix& Pre) {
  SignalPrefixSumsIn<1>(Columns, Motion, First, Last, Pre);
}
#endif

}  // namespace

void AnalyzeFrameGroup(const TFrameGroupColumns& Columns, bool Motion, int L, int R, double K,
                       int F, TLineAnalysis (&A)[kAnalysisLanes], const double* SignalSums,
                       TVectorKernel Kernel) {
#if ORVO_X86_KERNELS
  if (ChosenVectorKernel(Kernel, vkAvx512) == vkAvx512)
    return AnalyzeFrameGroupInOne(Columns, Motion, L, R, K, F, A, SignalSums);
#endif
  ChosenVectorKernel(Kernel, vkAvx512);
  AnalyzeFrameGroupInHalves(Columns, Motion, L, R, K, F, A, SignalSums);
}

void SignalPrefixSums(const TFrameGroupColumns& Columns, bool Motion, int First, int Last,
                      TSignalPrefix& Pre, TVectorKernel Kernel) {
#if ORVO_X86_KERNELS
  if (ChosenVectorKernel(Kernel, vkAvx512) == vkAvx512)
    return SignalPrefixSumsInOne(Columns, Motion, First, Last, Pre);
#endif
  ChosenVectorKernel(Kernel, vkAvx512);
  SignalPrefixSumsInHalves(Columns, Motion, First, Last, Pre);
}

void AnalyzeFrameProfileLanes(const TWideCache& Wide, int F, TLineAnalysis (&A)[kAnalysisLanes],
                              int L, int R, double K, TVectorKernel Kernel) {
  CheckWheelLineSpan(L, R);
  int Rows[kGroupFrames];
  for (int j = 0; j < kGroupFrames; ++j) {
    Rows[j] = std::clamp(F - 1 + j, F, F + kAnalysisLanes - 1);  // the neighbours are not read
    CheckFrame(Wide, Rows[j]);
  }
  TFrameGroupColumns Columns;
  GatherColumns(Wide, Rows, L, R, Columns);
  AnalyzeFrameGroup(Columns, false, L, R, K, F, A, nullptr, Kernel);
}

void AnalyzeFrameMotionLanes(const TWideCache& Wide, int F, TLineAnalysis (&A)[kAnalysisLanes],
                             int Start, int Stop, int L, int R, double K, TVectorKernel Kernel) {
  CheckWheelLineSpan(L, R);
  if (F < Start || F + kAnalysisLanes - 1 > Stop)
    throw std::out_of_range("Frames " + std::to_string(F) + ".." +
                            std::to_string(F + kAnalysisLanes - 1) + " are not inside the range " +
                            std::to_string(Start) + ".." + std::to_string(Stop));
  // Lane k reads rows k, k + 1 and k + 2: frames max(F + k - 1, Start), F + k and
  // min(F + k + 1, Stop).
  int Rows[kGroupFrames];
  for (int j = 0; j < kGroupFrames; ++j) {
    Rows[j] = j == 0 ? std::max(F - 1, Start)
                     : (j == kGroupFrames - 1 ? std::min(F + kAnalysisLanes, Stop) : F - 1 + j);
    CheckFrame(Wide, Rows[j]);
  }
  TFrameGroupColumns Columns;
  GatherColumns(Wide, Rows, L, R, Columns);
  AnalyzeFrameGroup(Columns, true, L, R, K, F, A, nullptr, Kernel);
}

#pragma GCC diagnostic pop

TFrameAnalysis Compact(const TLineAnalysis& A) {
  return TFrameAnalysis{A.Amplitude, A.SKO, A.MaxPos, A.MinPos};
}

TLineAnalysis Expand(const TFrameAnalysis& C, int F) {
  TLineAnalysis A;
  SetExtremes(0, 0, C.MaxPos, C.MinPos, F, A);
  A.Amplitude = C.Amplitude;
  A.SKO = C.SKO;
  return A;
}

}  // namespace orvo
