/*
 * Checks the per-pixel statistics that turn a run of frames into a background image. Frames are
 * first added into sums and sums of squares, which yield a mean and a deviation per pixel; samples
 * close to the mean are then collected again and averaged, with a fallback where none qualified.
 * Rounding, the error sum and the frame difference are tested apart. Most expectations are exact
 * rather than approximate, so a changed order of operations or a narrower type fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "speed/frame_statistics.h"

namespace orvo {
namespace {

TEST(SampleStdDev, KnownValuesAndTheGuards) {
  struct TCase {
    double Sum, SumSq;
    int32_t N;
    double Expected;
  } Cases[] = {
      {6, 14, 3, 1.0},   // 1, 2, 3
      {15, 75, 3, 0.0},  // three times 5: v = 0
      {7, 49, 1, 0.0},   // one value has no sample deviation
      {7, 50, 1, 0.0},   // ... even when the sums disagree: no division by N * (N - 1) = 0
      {0, 0, 0, 0.0},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(SampleStdDev(C.Sum, C.SumSq, C.N), C.Expected) << C.Sum << " " << C.SumSq;

  // Rounding noise: a variance estimate just below zero gives 0, never NaN.
  const double Sum = 0.1 + 0.1 + 0.1, SumSq = 0.01 + 0.01 + 0.01;
  // Makes sure these inputs really give a negative estimate in double arithmetic; otherwise the
  // next check would pass without reaching the guard.
  ASSERT_LT(3 * SumSq - Sum * Sum, 0.0);
  EXPECT_EQ(SampleStdDev(Sum, SumSq, 3), 0.0);
}

TEST(SampleStdDev, LongTrainsKeepTheirDeviation) {
  // 46,342 frames: N * (N - 1) no longer fits 32 signed bits. Half the samples 0, half 2:
  // v = N * N, deviation sqrt(N / (N - 1)).
  const int32_t N = 46342;
  // N / 2 twos give the sum N and the sum of squares 4 * N / 2 = 2N. 46342 * 46341 = 2,147,534,622
  // is just above 2,147,483,647.
  const double Dev = SampleStdDev(N, 2.0 * N, N);
  EXPECT_FALSE(std::isnan(Dev));
  EXPECT_DOUBLE_EQ(Dev, std::sqrt(46342.0 / 46341.0));
  EXPECT_DOUBLE_EQ(SampleStdDev(60000, 120000, 60000), std::sqrt(60000.0 / 59999.0));
}

// The braces zero every image; the tests count on that for sums, counts and pixels they never set.
// At several megabytes it belongs on the heap, not the stack.
struct TStatBuffers {
  T320x240x16bit Frame{};
  T320x240Cardinal Sums{}, Counts{};
  T320x240Int64 SumSq{};
  T320x240Double Mean{}, Dev{}, Avg{};
};

TEST(FrameSums, WrapInThirtyTwoBitsAndSquareInSixtyFour) {
  auto B = std::make_unique<TStatBuffers>();
  B->Frame.fill(65535);
  B->Frame[1] = 10;
  // 4294967290 + 10 wraps to 4, and the second frame brings it to 14.
  B->Sums[1] = 0xFFFFFFFFu - 5;
  AddFrameToSums(B->Frame, B->Sums, B->SumSq);
  AddFrameToSums(B->Frame, B->Sums, B->SumSq);
  EXPECT_EQ(B->Sums[0], 131070u);
  EXPECT_EQ(B->SumSq[0], 2 * 4294836225LL);
  EXPECT_EQ(B->Sums[1], 14u);  // wrapped
  EXPECT_EQ(B->SumSq[1], 200);
}

TEST(FrameSums, MeanIsAProductWithTheReciprocal) {
  auto B = std::make_unique<TStatBuffers>();
  B->Sums.fill(49);
  B->SumSq.fill(49);
  SumsToMean(B->Sums, B->Mean, 49);
  EXPECT_EQ(B->Mean[0], 49 * (1.0 / 49));
  EXPECT_NE(B->Mean[0], 1.0);  // 49 / 49 would be exactly 1
  // Cleared so that the mean checked below must come from the second function.
  B->Mean.fill(0);
  SumsToMeanAndStdDev(B->Sums, B->SumSq, B->Mean, B->Dev, 49);
  EXPECT_EQ(B->Mean[76799], 49 * (1.0 / 49));
  EXPECT_EQ(B->Dev[76799], 0.0);
}

TEST(FrameSums, TooFewFramesWriteNothing) {
  auto B = std::make_unique<TStatBuffers>();
  B->Sums.fill(300);
  B->SumSq.fill(90000);
  B->Mean.fill(-1);
  B->Dev.fill(-2);
  // A deviation needs two frames, so with one neither image is written, not even the mean; the
  // fills -1 and -2 would show a write.
  SumsToMeanAndStdDev(B->Sums, B->SumSq, B->Mean, B->Dev, 1);
  SumsToMean(B->Sums, B->Mean, 0);
  EXPECT_EQ(B->Mean[5], -1);
  EXPECT_EQ(B->Dev[5], -2);
  SumsToMean(B->Sums, B->Mean, 1);  // one frame: the frame itself
  EXPECT_EQ(B->Mean[5], 300);
}

TEST(BackgroundSamples, AreCollectedStrictlyWithinOneDeviation) {
  auto B = std::make_unique<TStatBuffers>();
  // The open interval is 5 to 15, so both end values stay out.
  B->Mean.fill(10);
  B->Dev.fill(5);
  const uint16_t Samples[] = {15, 14, 5, 6, 10};
  const bool Collected[] = {false, true, false, true, true};
  for (int i = 0; i < 5; ++i) B->Frame[i] = Samples[i];
  B->Dev[5] = 0;  // deviation 0 never collects, not even the mean itself
  B->Frame[5] = 10;
  AddBackgroundSamples(B->Frame, B->Mean, B->Dev, B->Counts, B->Sums);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(B->Counts[i], Collected[i] ? 1u : 0u) << Samples[i];
    EXPECT_EQ(B->Sums[i], Collected[i] ? Samples[i] : 0u) << Samples[i];
  }
  EXPECT_EQ(B->Counts[5], 0u);

  T320x240Double Fallback;
  Fallback.fill(42.25);
  // Pixel 1 now holds 7 over 2 samples, which shows that the quotient keeps its fraction.
  B->Sums[1] = 7;
  B->Counts[1] = 2;
  BackgroundAverage(B->Sums, B->Counts, Fallback, B->Avg);
  EXPECT_EQ(B->Avg[1], 3.5);
  EXPECT_EQ(B->Avg[3], 6.0);
  EXPECT_EQ(B->Avg[0], 42.25);
  EXPECT_EQ(B->Avg[5], 42.25);
}

TEST(RoundImage, TiesGoToEvenAndTheResultKeepsSixteenBits) {
  auto B = std::make_unique<TStatBuffers>();
  const double In[] = {12.5, 13.5, 0.5, 1.5, 65535.4, 65536.0, 7.49999, 300.2};
  const uint16_t Out[] = {12, 14, 0, 2, 65535, 0, 7, 300};
  for (int i = 0; i < 8; ++i) B->Mean[i] = In[i];
  RoundImage(B->Mean, B->Frame);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(B->Frame[i], Out[i]) << In[i];
}

TEST(ImageAbsError, AddsInFrameOrderFromPixelZero) {
  auto B = std::make_unique<TStatBuffers>();
  B->Mean.fill(1.0);  // |0 - 1| = 1 at every pixel
  B->Mean[0] = 1e16;  // a large first term swallows every later 1 (ulp 2, ties to even)
  EXPECT_EQ(ImageAbsError(B->Frame, B->Mean), 1e16);
  B->Mean[0] = 1.0;
  // The ones reach 76799 first; 1e16 + 76799 lies halfway between two doubles and rounds to the
  // even one, 1e16 + 76800.
  B->Mean[76799] = 1e16;  // added last, after the ones have summed up
  EXPECT_EQ(ImageAbsError(B->Frame, B->Mean), 1e16 + 76800);
  B->Frame.fill(3);
  B->Mean.fill(3.25);
  EXPECT_EQ(ImageAbsError(B->Frame, B->Mean), 0.25 * 76800);
}

TEST(FrameAbsDifference, IsExactOverTheWholeSampleRange) {
  auto A = std::make_unique<T320x240x16bit>();
  auto C = std::make_unique<T320x240x16bit>();
  auto Out = std::make_unique<T320x240x16bit>();
  A->fill(0);
  C->fill(65535);
  (*A)[7] = 40000;
  (*C)[7] = 1;
  FrameAbsDifference(*Out, *A, *C);
  EXPECT_EQ((*Out)[0], 65535);
  EXPECT_EQ((*Out)[7], 39999);
  // Swapped operands must give the same distance, so neither direction may clamp at zero or wrap.
  FrameAbsDifference(*Out, *C, *A);
  EXPECT_EQ((*Out)[76799], 65535);
  FrameAbsDifference(*Out, *C, *C);
  for (uint16_t v : *Out) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace orvo
