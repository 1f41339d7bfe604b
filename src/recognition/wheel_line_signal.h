// The wheel-line signal of one frame: the column sums of the wheel band over the span
// [L, R] made mean-free and integrated; the extremes of the integral mark the two edges of a
// warm wheel disc. Row operations work on columns L..R of 320-column rows; callers pass a span
// inside the frame (the two analyses check it).
#pragma once

#include <array>
#include <cstdint>

#include "recognition/frame_caches.h"
#include "shell/simd_dispatch.h"

namespace orvo {

using TProfileRow = std::array<double, kFrameWidth>;

// The result of analysing one frame.
struct TLineAnalysis {
  double MaxValue = 0;   // maximum of the integrated signal over the span
  double MinValue = 0;   // its minimum
  int16_t MaxPos = 0;    // column of the maximum
  int16_t MinPos = 0;    // column of the minimum
  double Amplitude = 0;  // MaxValue - MinValue
  double SKO = 0;        // sample deviation of the mean-free signal integrated last
  double Width = 0;      // MaxPos - MinPos + 1 (negative when the maximum lies left)
  double Center = 0;     // (MaxPos + MinPos) x 0.5
  int32_t Frame = 0;
  bool kw1 = false, kw2 = false, kw3 = false, kw4 = false;  // the four test results
};

// A span outside the frame's columns (or L > R) is an error.
void CheckWheelLineSpan(int L, int R);

// Dst[c] := Src[c] for c = L..R.
void ProfileToDouble(const T320CardinalArray& Src, TProfileRow& Dst, int L, int R);
// V[c] := V[c] + (0 - sum of V[L..R]) x K for c = L..R (K = 1 / (R - L + 1)).
void RemoveMean(double K, int L, int R, TProfileRow& V);
// Dst[L] := Src[L]; Dst[c] := Dst[c - 1] + Src[c].
void CumulativeSum(int L, int R, const TProfileRow& Src, TProfileRow& Dst);
// The same, with Spread := sample standard deviation of Src[L..R].
void CumulativeSumWithSpread(int L, int R, const TProfileRow& Src, TProfileRow& Dst,
                             double& Spread);

// Single-frame analysis of Wide[F] (every method code but 8).
void AnalyzeFrameProfile(const TWideCache& Wide, int F, TLineAnalysis& A, int L, int R, double K);
// Three-frame analysis (method code 8): the change from frame max(F - 1, Start) to
// min(F + 1, Stop) weighted by frame F, integrated twice.
void AnalyzeFrameMotion(const TWideCache& Wide, int F, TLineAnalysis& A, int Start, int Stop, int L,
                        int R, double K);

// The same analyses of the frames F .. F + 7 side by side: each frame's values go through
// exactly the operations of the single-frame form, in the same order, so every result equals
// that form's bit for bit; the eight chains of additions run at once instead of one after the
// other.
constexpr int kAnalysisLanes = 8;
// Kernel as for AnalyzeFrameGroup below.
void AnalyzeFrameProfileLanes(const TWideCache& Wide, int F, TLineAnalysis (&A)[kAnalysisLanes],
                              int L, int R, double K, TVectorKernel Kernel = vkBest);
// The motion form asks for F .. F + 7 inside Start .. Stop.
void AnalyzeFrameMotionLanes(const TWideCache& Wide, int F, TLineAnalysis (&A)[kAnalysisLanes],
                             int Start, int Stop, int L, int R, double K,
                             TVectorKernel Kernel = vkBest);

// The column sums of the frames F - 1 .. F + 8 as doubles, column by column: [c][j] holds
// frame F - 1 + j, or the end of the analysed range where that frame lies outside it, so that
// j, j + 1 and j + 2 are the neighbours and the frame of lane j of the motion analysis.
constexpr int kGroupFrames = kAnalysisLanes + 2;
using TFrameGroupColumns = std::array<std::array<double, kGroupFrames>, kFrameWidth>;

// The analyses of the frames F .. F + 7 from their columns L..R: A[k] receives the profile or
// the motion analysis of frame F + k, as the single-frame forms give it. SignalSums, when
// given, holds for each frame the sum of its signal over L..R, the sum the mean removal starts
// with, where the caller has it already (the column sums of up to 21 band rows are below 2^21,
// so the signal's values are integers below 2^42 and every sum of them is exact, in any order).
// Kernel vkAvx512 runs the lanes in one AVX-512 register (vkBest does where the processor has
// it); any other the build of two registers the processor runs. Every kernel gives the same
// results; one the processor does not run is refused (std::invalid_argument).
void AnalyzeFrameGroup(const TFrameGroupColumns& Columns, bool Motion, int L, int R, double K,
                       int F, TLineAnalysis (&A)[kAnalysisLanes],
                       const double* SignalSums = nullptr, TVectorKernel Kernel = vkBest);

// Running sums of the signal of the frames F .. F + 7 (see AnalyzeFrameGroup) over columns:
// Pre[c][k] holds frame F + k's signal summed over columns First .. c - 1, so that
// Pre[R + 1][k] - Pre[L][k] is its sum over L..R for any span inside First..Last (exact for
// column sums of up to 21 band rows).
using TSignalPrefix = std::array<std::array<double, kAnalysisLanes>, kFrameWidth + 1>;
void SignalPrefixSums(const TFrameGroupColumns& Columns, bool Motion, int First, int Last,
                      TSignalPrefix& Pre, TVectorKernel Kernel = vkBest);

// What judging a frame reads of its analysis, kept for frames analysed ahead of their
// judging. Expand gives back the analysis of frame F with these values (the extremes'
// values themselves are not kept: MaxValue and MinValue are 0).
struct TFrameAnalysis {
  double Amplitude = 0;
  double SKO = 0;
  int16_t MaxPos = 0;
  int16_t MinPos = 0;
};
TFrameAnalysis Compact(const TLineAnalysis& A);
TLineAnalysis Expand(const TFrameAnalysis& C, int F);

}  // namespace orvo
