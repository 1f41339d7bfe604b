#include "recognition/wheel_line_signal.h"

#include <algorithm>
#include <stdexcept>
#include <string>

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
  A.MaxValue = MaxValue;
  A.MinValue = MinValue;
  A.MaxPos = static_cast<int16_t>(MaxPos);
  A.MinPos = static_cast<int16_t>(MinPos);
  A.Amplitude = MaxValue - MinValue;
  A.Width = MaxPos - MinPos + 1;
  A.Center = (MaxPos + MinPos) * 0.5;
  A.Frame = F;
}

}  // namespace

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

}  // namespace orvo
