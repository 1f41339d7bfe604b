// Whole-frame, per-pixel statistics of thermal frames: sums over a sequence of frames, mean and
// sample deviation, background samples within one deviation of the mean, rounding back to
// samples, the absolute error against an image and the difference of two frames. Free functions
// on caller-owned buffers: each is one pass over the 76,800 pixels in frame order (row 0 first,
// column 0 first) and never allocates.
#pragma once

#include <array>
#include <cstdint>

#include "shell/task_types.h"

namespace orvo {

using T320x240Cardinal = std::array<uint32_t, kFramePixels>;  // sums and counts; wrap at 2^32
using T320x240Int64 = std::array<int64_t, kFramePixels>;      // sums of squared samples
using T320x240Double = std::array<double, kFramePixels>;      // means, deviations, images

// Sample standard deviation of N values with the given sum and sum of squares. A variance
// estimate at or below 0 (constant samples, rounding noise) gives 0; so does N < 2, where no
// sample deviation exists.
double SampleStdDev(double Sum, double SumSq, int32_t N);

// Per pixel: Sums += sample (unsigned 32-bit, wraps), SumSq += sample * sample.
void AddFrameToSums(const T320x240x16bit& Frame, T320x240Cardinal& Sums, T320x240Int64& SumSq);

// Per pixel: Mean = Sums * (1 / N). Nothing is written when N <= 0.
void SumsToMean(const T320x240Cardinal& Sums, T320x240Double& Mean, int32_t N);

// Per pixel: Mean = Sums * (1 / N), Dev = SampleStdDev. Nothing is written when N <= 1.
void SumsToMeanAndStdDev(const T320x240Cardinal& Sums, const T320x240Int64& SumSq,
                         T320x240Double& Mean, T320x240Double& Dev, int32_t N);

// Per pixel, when |sample - Mean| < Dev (strictly): Sums += sample, Counts += 1.
void AddBackgroundSamples(const T320x240x16bit& Frame, const T320x240Double& Mean,
                          const T320x240Double& Dev, T320x240Cardinal& Counts,
                          T320x240Cardinal& Sums);

// Per pixel: Avg = Sums / Counts where Counts > 0, else Fallback.
void BackgroundAverage(const T320x240Cardinal& Sums, const T320x240Cardinal& Counts,
                       const T320x240Double& Fallback, T320x240Double& Avg);

// Per pixel: Out = Img rounded to nearest, ties to even, kept in 16 bits.
void RoundImage(const T320x240Double& Img, T320x240x16bit& Out);

// Sum of |sample - Img| over all pixels, added in frame order from 0.0 (the order fixes the
// floating-point result).
double ImageAbsError(const T320x240x16bit& Frame, const T320x240Double& Img);

// Per pixel: Out = |A - B|, exact in integers (0..65535).
void FrameAbsDifference(T320x240x16bit& Out, const T320x240x16bit& A, const T320x240x16bit& B);

}  // namespace orvo
