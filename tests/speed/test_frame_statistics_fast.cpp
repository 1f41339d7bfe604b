// The fast forms of the average image's per-frame operations against their plain forms, bit for
// bit, on random frames and on the values where a floating-point test could tip either way.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "speed/frame_statistics.h"
#include "speed/frame_statistics_fast.h"
#include "speed_test_support.h"

namespace orvo {
namespace {

using TFrame = std::unique_ptr<T320x240x16bit>;

TFrame RandomFrame(std::mt19937& Rng, int Levels) {
  auto F = std::make_unique<T320x240x16bit>();
  for (uint16_t& v : *F) v = static_cast<uint16_t>(Rng() % Levels);
  return F;
}

std::vector<const T320x240x16bit*> Pointers(const std::vector<TFrame>& Frames) {
  std::vector<const T320x240x16bit*> P;
  for (const TFrame& F : Frames) P.push_back(F.get());
  return P;
}

// Means and deviations where |s - Mean| < Dev is decided by the last bit: half-way means,
// deviations that reach a sample exactly or miss it by an ulp, tiny, huge and zero deviations,
// means near and beyond both ends of the sample range.
std::vector<std::pair<double, double>> TippingPairs() {
  const double Inf = std::numeric_limits<double>::infinity();
  std::vector<std::pair<double, double>> P = {
      {10, 5},        {10.5, 0.5},    {10.5, 0.25}, {0, 1},          {0, 0},
      {100, 1e-300},  {7, 1e300},     {7, Inf},     {65535, 1},      {65535.5, 0.5},
      {-3, 4},        {65540, 6},     {-1e9, 1e3},  {1e12, 1e12},    {29, 57.3},
      {0.1 + 0.2, 3}, {1.0 / 3, 2.0}, {40000, 0.0}, {123.456, 1e-9}, {65534.75, 1e-12},
  };
  for (double m : {0.0, 1.0, 255.0, 4095.5, 65535.0})
    for (double d : {1.0, 2.5, 300.0}) {
      P.push_back({std::nextafter(m, -Inf), d});
      P.push_back({std::nextafter(m, Inf), d});
      P.push_back({m, std::nextafter(d, 0.0)});
      P.push_back({m, std::nextafter(d, Inf)});
    }
  return P;
}

TEST(BackgroundRange, HoldsExactlyTheSamplesWithinOneDeviation) {
  auto Mean = std::make_unique<T320x240Double>();
  auto Dev = std::make_unique<T320x240Double>();
  auto Low = std::make_unique<T320x240x16bit>();
  auto High = std::make_unique<T320x240x16bit>();
  const auto Pairs = TippingPairs();
  std::mt19937 Rng(17);
  for (int i = 0; i < kFramePixels; ++i) {  // the rest of the frame: random statistics
    (*Mean)[i] = Rng() % 6553600 / 100.0;
    (*Dev)[i] = Rng() % 3 ? Rng() % 100000 / 1000.0 : 0.0;
  }
  for (size_t k = 0; k < Pairs.size(); ++k) std::tie((*Mean)[k], (*Dev)[k]) = Pairs[k];
  BackgroundRange(*Mean, *Dev, *Low, *High);
  // Every sample value at the tipping pixels and at some random ones.
  std::vector<int> Pixels;
  for (size_t k = 0; k < Pairs.size(); ++k) Pixels.push_back(static_cast<int>(k));
  for (int i = static_cast<int>(Pairs.size()); i < kFramePixels; i += 2531) Pixels.push_back(i);
  for (int i : Pixels) {
    int Mismatch = -1;
    for (int s = 0; s <= 65535 && Mismatch < 0; ++s) {
      const bool Inside = std::fabs(static_cast<double>(s) - (*Mean)[i]) < (*Dev)[i];
      if (Inside != (s >= (*Low)[i] && s <= (*High)[i])) Mismatch = s;
    }
    ASSERT_EQ(Mismatch, -1) << "pixel " << i << " mean " << (*Mean)[i] << " dev " << (*Dev)[i];
  }
  EXPECT_GT((*Low)[4], (*High)[4]);  // deviation 0: no sample
  EXPECT_EQ((*Low)[7], 0);           // an infinite deviation takes every sample
  EXPECT_EQ((*High)[7], 65535);
}

// The stripes of a frame cover it once, in order; the stripe forms work on their own pixels only.
TEST(FrameStripes, CoverTheFrameOnceInOrder) {
  int Next = 0;
  for (int k = 0; k < kStripeCount; ++k) {
    EXPECT_EQ(FrameStripe(k).Begin, Next) << k;
    Next = FrameStripe(k).End;
  }
  EXPECT_EQ(Next, kFramePixels);
  std::mt19937 Rng(19);
  const TFrame F = RandomFrame(Rng, 256);
  const T320x240x16bit* P[] = {F.get()};
  auto Sums = std::make_unique<T320x240Cardinal>();
  auto SumSq = std::make_unique<T320x240Int64>();
  EXPECT_THROW(AddFramesToSums(P, 1, {-1, 10}, *Sums, *SumSq), std::out_of_range);
  EXPECT_THROW(AddFramesToSums(P, 1, {10, kFramePixels + 1}, *Sums, *SumSq), std::out_of_range);
  AddFramesToSums(P, 1, {100, 200}, *Sums, *SumSq);
  for (int i : {99, 100, 199, 200}) EXPECT_EQ((*Sums)[i], i >= 100 && i < 200 ? (*F)[i] : 0u) << i;
}

// Frames of small and of full-range levels, with samples at the edges where a kernel changes its
// way of adding (2^12 for 32-bit squares over many frames, 2^14 for squares of eight frames in 32
// bits, 2^15 for signed multiply-adds, 65535).
std::vector<TFrame> EdgeFrames(std::mt19937& Rng, int Count) {
  std::vector<TFrame> Frames;
  for (int k = 0; k < Count; ++k) Frames.push_back(RandomFrame(Rng, k % 4 == 3 ? 65536 : 256));
  const uint16_t Edges[] = {4095, 4096, 16383, 16384, 32767, 32768, 65535};
  for (int k = 0; k < Count; ++k) {
    for (int e = 0; e < 7; ++e) (*Frames[k])[1000 + 37 * e + k] = Edges[e];
    for (int e = 0; e < 7; ++e)  // and in every frame
      std::fill_n(Frames[k]->begin() + 2000 + 32 * e, 32, Edges[e]);
  }
  return Frames;
}

// Stripes whose length is no multiple of a vector, in any order, and batches of every size up to
// two groups of eight frames and a half: every kernel collects the plain loop's samples.
TEST(BackgroundRange, TheStripesCollectThePlainSamples) {
  std::mt19937 Rng(23);
  auto Mean = std::make_unique<T320x240Double>();
  auto Dev = std::make_unique<T320x240Double>();
  auto Low = std::make_unique<T320x240x16bit>();
  auto High = std::make_unique<T320x240x16bit>();
  for (int i = 0; i < kFramePixels; ++i) {
    (*Mean)[i] = Rng() % 25600 / 100.0;
    (*Dev)[i] = Rng() % 8 ? Rng() % 6000 / 100.0 : 0.0;
  }
  for (int i = 1000; i < 1300; ++i) (*Mean)[i] = 30000, (*Dev)[i] = 40000;  // all samples in
  BackgroundRange(*Mean, *Dev, *Low, *High);
  const std::vector<TFrame> Frames = EdgeFrames(Rng, 20);
  const auto P = Pointers(Frames);
  const TPixelStripe Stripes[] = {{40001, kFramePixels}, {0, 17}, {17, 40001}};
  for (int Count : {1, 2, 7, 8, 9, 20}) {
    auto PlainCounts = std::make_unique<T320x240Cardinal>();
    auto PlainSums = std::make_unique<T320x240Cardinal>();
    PlainSums->fill(0xFFFFFF00u);  // the sums wrap alike
    for (int k = 0; k < Count; ++k)
      AddBackgroundSamples(*Frames[k], *Mean, *Dev, *PlainCounts, *PlainSums);
    for (TVectorKernel Kernel : speed_test::AvailableKernels()) {
      auto Counts = std::make_unique<T320x240Cardinal>();
      auto Sums = std::make_unique<T320x240Cardinal>();
      Sums->fill(0xFFFFFF00u);
      for (const TPixelStripe& S : Stripes)
        AddBackgroundRanges(P.data(), Count, S, *Low, *High, *Counts, *Sums, Kernel);
      EXPECT_TRUE(*Counts == *PlainCounts) << "kernel " << Kernel << ", " << Count << " frames";
      EXPECT_TRUE(*Sums == *PlainSums) << "kernel " << Kernel << ", " << Count << " frames";
    }
  }
}

TEST(FrameSums, TheStripesSumLikeThePlainLoop) {
  std::mt19937 Rng(29);
  std::vector<TFrame> Frames = EdgeFrames(Rng, 20);
  Frames[2]->fill(65535);  // the largest square
  const auto P = Pointers(Frames);
  const TPixelStripe Stripes[] = {{40001, kFramePixels}, {0, 17}, {17, 40001}};
  for (int Count : {1, 2, 3, 8, 9, 20}) {
    auto PlainSums = std::make_unique<T320x240Cardinal>();
    auto PlainSumSq = std::make_unique<T320x240Int64>();
    PlainSums->fill(0xFFFF0000u);  // the sums wrap alike
    for (int k = 0; k < Count; ++k) AddFrameToSums(*Frames[k], *PlainSums, *PlainSumSq);
    for (TVectorKernel Kernel : speed_test::AvailableKernels()) {
      auto Sums = std::make_unique<T320x240Cardinal>();
      auto SumSq = std::make_unique<T320x240Int64>();
      Sums->fill(0xFFFF0000u);
      for (const TPixelStripe& S : Stripes) {  // a stripe's frames in two batches
        AddFramesToSums(P.data(), 1, S, *Sums, *SumSq, Kernel);
        if (Count > 1) AddFramesToSums(P.data() + 1, Count - 1, S, *Sums, *SumSq, Kernel);
      }
      EXPECT_TRUE(*Sums == *PlainSums) << "kernel " << Kernel << ", " << Count << " frames";
      EXPECT_TRUE(*SumSq == *PlainSumSq) << "kernel " << Kernel << ", " << Count << " frames";
    }
  }

  // A batch longer than the squares a 32-bit lane holds at once, of levels just below 4096, then
  // of one level reaching it: the sums of squares stay exact either way.
  for (uint16_t Level : {uint16_t{4095}, uint16_t{4096}}) {
    auto Frame = RandomFrame(Rng, Level);
    (*Frame)[1234] = Level == 4096 ? 4096 : 4095;
    const std::vector<const T320x240x16bit*> Many(300, Frame.get());
    auto PlainSums = std::make_unique<T320x240Cardinal>();
    auto PlainSumSq = std::make_unique<T320x240Int64>();
    for (int k = 0; k < 300; ++k) AddFrameToSums(*Frame, *PlainSums, *PlainSumSq);
    for (TVectorKernel Kernel : speed_test::AvailableKernels()) {
      auto Sums = std::make_unique<T320x240Cardinal>();
      auto SumSq = std::make_unique<T320x240Int64>();
      for (int k = 0; k < kStripeCount; ++k)
        AddFramesToSums(Many.data(), 300, FrameStripe(k), *Sums, *SumSq, Kernel);
      EXPECT_TRUE(*Sums == *PlainSums) << "kernel " << Kernel << ", level " << Level;
      EXPECT_TRUE(*SumSq == *PlainSumSq) << "kernel " << Kernel << ", level " << Level;
    }
  }
}

// Images whose sums round at nearly every addition: fractional levels of every size, a few huge
// values that swallow the later terms, samples over the whole 16-bit range.
TEST(ImageAbsErrors, EveryKernelAddsEachFrameLikeThePlainChain) {
  std::mt19937 Rng(31);
  auto Img = std::make_unique<T320x240Double>();
  for (double& v : *Img) v = Rng() % 6553600 / 100.0 + Rng() % 1000 * 1e-7;
  (*Img)[17] = 3e15;
  (*Img)[40000] = 1e17;
  (*Img)[76799] = 0.1;
  std::vector<TFrame> Frames;
  for (int k = 0; k < kFrameBatch; ++k) Frames.push_back(RandomFrame(Rng, k % 3 ? 65536 : 256));
  Frames[6]->fill(0);
  const auto P = Pointers(Frames);
  double Plain[kFrameBatch];
  for (int k = 0; k < kFrameBatch; ++k) Plain[k] = ImageAbsError(*P[k], *Img);
  std::vector<TVectorKernel> Kernels = speed_test::AvailableKernels();
  if (VectorKernelAvailable(vkAvx512)) Kernels.push_back(vkAvx512);  // this operation has one
  for (TVectorKernel Kernel : Kernels) {
    for (int Count = 1; Count <= kFrameBatch; ++Count) {
      double Errors[kFrameBatch + 1];
      Errors[Count] = -1;  // nothing is written beyond the batch
      ImageAbsErrors(P.data() + kFrameBatch - Count, Count, *Img, Errors, Kernel);
      for (int k = 0; k < Count; ++k)
        ASSERT_EQ(Errors[k], Plain[kFrameBatch - Count + k])
            << "kernel " << Kernel << " count " << Count << " frame " << k;
      ASSERT_EQ(Errors[Count], -1);
    }
  }
  double Errors[1];
  EXPECT_THROW(ImageAbsErrors(P.data(), 0, *Img, Errors), std::out_of_range);
  EXPECT_THROW(ImageAbsErrors(P.data(), kFrameBatch + 1, *Img, Errors), std::out_of_range);
  for (TVectorKernel Kernel : {vkAvx2, vkAvx512}) {
    if (!VectorKernelAvailable(Kernel)) {
      EXPECT_THROW(ImageAbsErrors(P.data(), 1, *Img, Errors, Kernel), std::invalid_argument);
    }
  }
  // An operation without an AVX-512 form refuses to be asked for one.
  auto Sums = std::make_unique<T320x240Cardinal>();
  auto SumSq = std::make_unique<T320x240Int64>();
  EXPECT_THROW(AddFramesToSums(P.data(), 1, FrameStripe(0), *Sums, *SumSq, vkAvx512),
               std::invalid_argument);
}

}  // namespace
}  // namespace orvo
