// The fast forms of the per-frame statistics the average-image stage runs over a whole video.
// Each gives, bit for bit, the result of its plain form in frame_statistics.h: the background
// test as a range of samples per pixel, and the absolute error of several frames at once (each
// frame's sum still added pixel by pixel in frame order, in vector registers). Free functions
// on caller-owned buffers.
#pragma once

#include "speed/frame_statistics.h"
#include "speed/vector_kernels.h"

namespace orvo {

// AddFrameToSums with the chosen kernel: every kernel runs the plain loop (bound by memory, it
// gains nothing from hand-written vector code). A kernel the processor does not run is refused
// (std::invalid_argument), here and below.
void AddFrameToSums(const T320x240x16bit& Frame, T320x240Cardinal& Sums, T320x240Int64& SumSq,
                    TVectorKernel Kernel);

// Per pixel, the samples s (0..65535) with |s - Mean| < Dev, the test AddBackgroundSamples
// makes, form one range Low..High; a pixel that collects no sample gets Low = 1, High = 0.
void BackgroundRange(const T320x240Double& Mean, const T320x240Double& Dev, T320x240x16bit& Low,
                     T320x240x16bit& High);

// Per pixel, when Low <= sample <= High: Sums += sample, Counts += 1. With the range of
// BackgroundRange this is AddBackgroundSamples(Frame, Mean, Dev, Counts, Sums), whatever the
// kernel.
void AddBackgroundRange(const T320x240x16bit& Frame, const T320x240x16bit& Low,
                        const T320x240x16bit& High, T320x240Cardinal& Counts,
                        T320x240Cardinal& Sums, TVectorKernel Kernel = vkBest);

// The most frames ImageAbsErrors takes at once.
constexpr int kFrameBatch = 8;

// Errors[k] = ImageAbsError(*Frames[k], Img) for k < Count (1..kFrameBatch). The frames' sums
// are independent chains, so they are run side by side, one frame per vector lane (the baseline
// kernel of processors other than x86-64 is ImageAbsError frame by frame).
void ImageAbsErrors(const T320x240x16bit* const Frames[], int Count, const T320x240Double& Img,
                    double Errors[], TVectorKernel Kernel = vkBest);

}  // namespace orvo
