/*
 * Frames are folded one by one into per-pixel sums and sums of squares, from which mean and
 * deviation follow once the sequence has ended. That pair then acts as a filter on a second pass
 * over the frames, whose accepted samples build the background average. The accumulators are only
 * added to here, so the caller must clear them before a new sequence and pass the number of frames
 * that went in.
 */
#include "speed/frame_statistics.h"

#include <cmath>
#include <cstdlib>

#include "shell/rounding.h"

namespace orvo {

double SampleStdDev(double Sum, double SumSq, int32_t N) {
  if (N < 2) return 0.0;
  // Equals N * (N - 1) times the variance. Samples 1, 2, 3 give 3 * 14 - 6 * 6 = 6, and 6 / 6
  // yields a deviation of 1.
  const double v = static_cast<double>(N) * SumSq - Sum * Sum;
  // Written as a negation so that NaN also ends in 0 rather than reaching the root.
  if (!(v > 0)) return 0.0;
  // N * (N - 1) overflows 32 bits from N = 46,342 frames on; the product is formed in 64 bits.
  const int64_t Pairs = static_cast<int64_t>(N) * (N - 1);
  return std::sqrt(v / static_cast<double>(Pairs));
}

void AddFrameToSums(const T320x240x16bit& Frame, T320x240Cardinal& Sums, T320x240Int64& SumSq) {
  for (int i = 0; i < kFramePixels; ++i) {
    const uint32_t Sample = Frame[i];
    Sums[i] += Sample;
    // The unsigned product cannot wrap: 65535 squared is 4,294,836,225, just below 2^32.
    SumSq[i] += static_cast<int64_t>(Sample * Sample);
  }
}

void SumsToMean(const T320x240Cardinal& Sums, T320x240Double& Mean, int32_t N) {
  if (N <= 0) return;
  const double Reciprocal = 1.0 / N;
  for (int i = 0; i < kFramePixels; ++i) Mean[i] = static_cast<double>(Sums[i]) * Reciprocal;
}

void SumsToMeanAndStdDev(const T320x240Cardinal& Sums, const T320x240Int64& SumSq,
                         T320x240Double& Mean, T320x240Double& Dev, int32_t N) {
  if (N <= 1) return;
  const double Reciprocal = 1.0 / N;
  for (int i = 0; i < kFramePixels; ++i) {
    const double Sum = static_cast<double>(Sums[i]);
    Mean[i] = Sum * Reciprocal;
    Dev[i] = SampleStdDev(Sum, static_cast<double>(SumSq[i]), N);
  }
}

void AddBackgroundSamples(const T320x240x16bit& Frame, const T320x240Double& Mean,
                          const T320x240Double& Dev, T320x240Cardinal& Counts,
                          T320x240Cardinal& Sums) {
  // Branch-free: whether a sample is background is as good as random from pixel to pixel.
  for (int i = 0; i < kFramePixels; ++i) {
    // A pixel with Dev 0 collects nothing, so its count stays 0 and BackgroundAverage takes the
    // fallback.
    const uint32_t Collected = std::fabs(static_cast<double>(Frame[i]) - Mean[i]) < Dev[i];
    Sums[i] += Collected * Frame[i];
    Counts[i] += Collected;
  }
}

void BackgroundAverage(const T320x240Cardinal& Sums, const T320x240Cardinal& Counts,
                       const T320x240Double& Fallback, T320x240Double& Avg) {
  for (int i = 0; i < kFramePixels; ++i)
    Avg[i] =
        Counts[i] > 0 ? static_cast<double>(Sums[i]) / static_cast<double>(Counts[i]) : Fallback[i];
}

void RoundImage(const T320x240Double& Img, T320x240x16bit& Out) {
  for (int i = 0; i < kFramePixels; ++i) Out[i] = static_cast<uint16_t>(RoundToInt64(Img[i]));
}

double ImageAbsError(const T320x240x16bit& Frame, const T320x240Double& Img) {
  double Error = 0.0;
  for (int i = 0; i < kFramePixels; ++i) Error += std::fabs(static_cast<double>(Frame[i]) - Img[i]);
  return Error;
}

void FrameAbsDifference(T320x240x16bit& Out, const T320x240x16bit& A, const T320x240x16bit& B) {
  for (int i = 0; i < kFramePixels; ++i)
    Out[i] =
        static_cast<uint16_t>(std::abs(static_cast<int32_t>(A[i]) - static_cast<int32_t>(B[i])));
}

}  // namespace orvo
