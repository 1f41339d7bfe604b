// The fast forms of the per-frame statistics the average-image stage runs over a whole video.
// Each gives, bit for bit, the result of its plain form in frame_statistics.h: the sums and the
// background samples of several frames on one stripe of pixels (the stripe's sums stay in the
// cache while the frames stream past, and stripes can be shared out over threads), the
// background test as a range of samples per pixel, and the absolute error of several frames at
// once (each frame's sum still added pixel by pixel in frame order, in vector registers). Free
// functions on caller-owned buffers.
#pragma once

#include "shell/simd_dispatch.h"
#include "speed/frame_statistics.h"

namespace orvo {

// Pixels Begin..End-1 of every frame (frame order: row by row).
struct TPixelStripe {
  int Begin;
  int End;
};

// A frame cut into four stripes of sixty rows: a stripe's sums and sums of squares (230 KB) stay
// in a core's second-level cache over a batch of frames, and each frame is read in long runs of
// 38 KB (shorter runs cost more in memory reads than the cache saves).
constexpr int kStripeRows = 60;
constexpr int kStripeCount = kFrameHeight / kStripeRows;
static_assert(kFrameHeight % kStripeRows == 0);
inline TPixelStripe FrameStripe(int k) {
  return {k * kStripeRows * kFrameWidth, (k + 1) * kStripeRows * kFrameWidth};
}

// AddFrameToSums(*Frames[k], Sums, SumSq) for k = 0..Count-1, on the stripe's pixels only. Every
// kernel gives the same sums; one the processor does not run is refused (std::invalid_argument).
void AddFramesToSums(const T320x240x16bit* const Frames[], int Count, TPixelStripe Stripe,
                     T320x240Cardinal& Sums, T320x240Int64& SumSq, TVectorKernel Kernel = vkBest);

// Per pixel, the samples s (0..65535) with |s - Mean| < Dev, the test AddBackgroundSamples
// makes, form one range Low..High; a pixel that collects no sample gets Low = 1, High = 0.
void BackgroundRange(const T320x240Double& Mean, const T320x240Double& Dev, T320x240x16bit& Low,
                     T320x240x16bit& High);

// For k = 0..Count-1 and every pixel of the stripe, when Low <= sample <= High: Sums += sample,
// Counts += 1. With the range of BackgroundRange this is AddBackgroundSamples(*Frames[k], Mean,
// Dev, Counts, Sums) frame after frame, with every kernel (refused as above).
void AddBackgroundRanges(const T320x240x16bit* const Frames[], int Count, TPixelStripe Stripe,
                         const T320x240x16bit& Low, const T320x240x16bit& High,
                         T320x240Cardinal& Counts, T320x240Cardinal& Sums,
                         TVectorKernel Kernel = vkBest);

// The most frames ImageAbsErrors takes at once.
constexpr int kFrameBatch = 16;

// Errors[k] = ImageAbsError(*Frames[k], Img) for k < Count (1..kFrameBatch). The frames' sums
// are independent chains, so they are run side by side, one frame per vector lane: sixteen at
// once with AVX-512, eight with AVX2 or SSE2 (the baseline kernel of processors other than
// x86-64 is ImageAbsError frame by frame). A kernel the processor does not run is refused
// (std::invalid_argument).
void ImageAbsErrors(const T320x240x16bit* const Frames[], int Count, const T320x240Double& Img,
                    double Errors[], TVectorKernel Kernel = vkBest);

}  // namespace orvo
