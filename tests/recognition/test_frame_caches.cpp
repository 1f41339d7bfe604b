/*
 * Checks the per-frame tables that detection reads: the motion table, the 21-row band of samples
 * cut from each frame, the column sums over that band, and the greatest step of the train between
 * frames. A synthetic task, whose samples can be computed from frame, row and column, goes into
 * the builders, and the results are compared with the same formula. Bands come either from a built
 * cache or straight from the video, and both routes must agree and refuse the same tasks. The
 * speed tests need no images, just hand-written positions and an axle span.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "recognition/frame_caches.h"
#include "recognition/motion_table.h"

namespace orvo {
namespace {

// Sample of frame f, frame row r, column c: distinct for every (r, c) of a frame.
uint16_t SampleAt(int f, int r, int c) {
  // The largest value, 239 * 270 + 319 + f = 64849 + f, fits 16 bits for the few frames used here,
  // so the cast loses nothing.
  return static_cast<uint16_t>(r * 270 + c + f);
}

TTaskResults TaskWithFrames(int n, int RailLine) {
  TTaskResults Task;
  Task.Video = std::make_unique<TVideo>();
  for (int f = 0; f < n; ++f) {
    auto Frame = std::make_unique<T320x240x16bit>();
    for (int r = 0; r < kFrameHeight; ++r)
      for (int c = 0; c < kFrameWidth; ++c) (*Frame)[r * kFrameWidth + c] = SampleAt(f, r, c);
    Task.Video->Add(std::move(Frame));
  }
  // Set apart from the video's own count, so a test can raise it afterwards to claim a frame the
  // video does not hold.
  Task.FramesCount = n;
  Task.RailLine = RailLine;
  return Task;
}

TEST(MotionTable, CopiesTheTravelOfEveryFrame) {
  TTaskResults Task;
  Task.FramesCount = 3;
  Task.speed = {0, -7, -15};
  // Nonzero on purpose: ErrorBetweenFrames must still come out as 0, which shows that these values
  // are not carried over.
  Task.errors = {5, 5, 5};
  TKadrInfoArray KI;
  BuildKadrInfo(Task, KI);
  ASSERT_EQ(KI.realcount, 3);
  ASSERT_EQ(KI.ki.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(KI.ki[i].Delta, Task.speed[i]);
    EXPECT_EQ(KI.ki[i].Index, i);
    EXPECT_FALSE(KI.ki[i].Used);
    EXPECT_EQ(KI.ki[i].ErrorBetweenFrames, 0.0);
  }
  Task.FramesCount = 0;
  // The table still holds three entries here, so a rebuild has to discard the old ones.
  BuildKadrInfo(Task, KI);
  EXPECT_EQ(KI.realcount, 0);
  EXPECT_TRUE(KI.ki.empty());
  Task.FramesCount = 4;  // one more frame than speed values
  EXPECT_THROW(BuildKadrInfo(Task, KI), std::out_of_range);
}

TEST(FrameCache, HoldsTheTwentyOneRowsAboveTheRailLine) {
  const TTaskResults Task = TaskWithFrames(2, 50);
  TCache Cache;
  BuildFrameCache(Task, Cache);
  ASSERT_EQ(Cache.size(), 2u);
  for (int f = 0; f < 2; ++f)
    for (int r = 0; r < kBandRows; ++r)
      for (int c = 0; c < kFrameWidth; c += 53)
        ASSERT_EQ(Cache[f][r * kFrameWidth + c], SampleAt(f, 50 + r, c)) << f << " " << r;
  // The loop's column step of 53 ends at 318, so the band's very last sample is checked on its
  // own: band row 20 is frame row 50 + 20 = 70.
  EXPECT_EQ(Cache[1][20 * kFrameWidth + 319], SampleAt(1, 70, 319));

  TTaskResults Empty;
  Cache.resize(5);
  BuildFrameCache(Empty, Cache);
  EXPECT_TRUE(Cache.empty());
}

TEST(FrameCache, ARailLineThatPutsTheBandOutsideTheFrameIsAnError) {
  TCache Cache;
  TTaskResults Top = TaskWithFrames(1, 219);  // rows 219..239: the last band that fits
  BuildFrameCache(Top, Cache);
  EXPECT_EQ(Cache[0][20 * kFrameWidth + 5], SampleAt(0, 239, 5));
  for (int RailLine : {220, -1, 65535 /* -1 as a signed 16-bit value */}) {
    TTaskResults Task = TaskWithFrames(1, RailLine);
    try {
      BuildFrameCache(Task, Cache);
      ADD_FAILURE() << RailLine;
    } catch (const std::out_of_range& E) {
      EXPECT_NE(std::string(E.what()).find("outside the frame"), std::string::npos) << E.what();
    }
  }
  TTaskResults Short = TaskWithFrames(1, 50);
  Short.FramesCount = 2;
  EXPECT_THROW(BuildFrameCache(Short, Cache), std::out_of_range);
}

// The bands read in place give every sample the cache holds, and are refused where the cache is.
TEST(FrameCache, TheBandsInTheVideoAreTheCachedBands) {
  for (int RailLine : {0, 50, 219}) {
    const TTaskResults Task = TaskWithFrames(3, RailLine);
    TCache Cache;
    BuildFrameCache(Task, Cache);
    const TFrameBands InVideo = VideoBands(Task), InCache = CacheBands(Cache);
    ASSERT_EQ(InVideo.size(), 3u);
    ASSERT_EQ(InCache.size(), 3u);
    for (int f = 0; f < 3; ++f) {
      // These bands point into the cache itself, so the cache must outlive them.
      EXPECT_EQ(InCache[f], Cache[f].data());
      EXPECT_TRUE(std::equal(Cache[f].begin(), Cache[f].end(), InVideo[f])) << RailLine << " " << f;
    }
  }
  EXPECT_TRUE(VideoBands(TTaskResults{}).empty());
  for (int RailLine : {220, -1})
    EXPECT_THROW(VideoBands(TaskWithFrames(1, RailLine)), std::out_of_range);
  TTaskResults Short = TaskWithFrames(1, 50);
  Short.FramesCount = 2;
  EXPECT_THROW(VideoBands(Short), std::out_of_range);
}

TEST(WideCache, SumsTheFirstLinesOfTheBand) {
  TCache Cache(3);
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < kBandSamples; ++i)
      Cache[f][i] = static_cast<uint16_t>(1000 + i / kFrameWidth * 10 + f);  // 1000 + 10 r + f
  TWideCache Sum(3), Abs(3), Sq(3);
  Sum[0].fill(77);
  BuildWideCache(Cache, 5, Sum, 1, 2, swlSum);
  BuildWideCache(Cache, 5, Abs, 1, 2, swlABSSum);
  EXPECT_EQ(Sum[0][0], 77u);  // outside the frame range: kept
  // For frame 1 this is 5 * 1001 + 100 = 5105.
  for (int f = 1; f < 3; ++f)
    for (int c = 0; c < kFrameWidth; ++c)
      ASSERT_EQ(Sum[f][c], 5u * (1000 + f) + 10 * (0 + 1 + 2 + 3 + 4)) << f << " " << c;
  EXPECT_EQ(Sum[1], Abs[1]);
  EXPECT_EQ(Sum[2], Abs[2]);

  BuildWideCache(Cache, 2, Sq, 0, 0, swlSQRSum);
  EXPECT_EQ(Sq[0][7], 1000u * 1000 + 1010u * 1010);

  TCache Hot(1);
  Hot[0].fill(65535);
  TWideCache Full(1);
  BuildWideCache(Hot, 21, Full, 0, 0, swlSum);
  EXPECT_EQ(Full[0][0], 21u * 65535);  // no overflow with the whole band
  BuildWideCache(Hot, 2, Full, 0, 0, swlSQRSum);
  // The true sum 8589672450 exceeds 32 bits; what remains modulo 2^32 is 4294705154.
  EXPECT_EQ(Full[0][0], static_cast<uint32_t>(2ull * 65535 * 65535));  // kept in 32 bits

  EXPECT_THROW(BuildWideCache(Cache, 22, Sum, 0, 2, swlSum), std::out_of_range);
  EXPECT_THROW(BuildWideCache(Cache, 5, Sum, 0, 3, swlSum), std::out_of_range);
  EXPECT_NO_THROW(BuildWideCache(Cache, 5, Sum, 0, -1, swlSum));  // empty range
}

// Delta is a position accumulated from the start, so a frame's speed is the difference between
// neighbouring entries.
TKadrInfoArray Positions(std::initializer_list<double> Deltas) {
  TKadrInfoArray KI;
  for (double D : Deltas) KI.ki.push_back(TKadrInfo{.Delta = D});
  KI.realcount = static_cast<int32_t>(KI.ki.size());
  return KI;
}

// Needs Count of at least 1, because the span's ends are written to the first and last entries.
TSearch AxleSpan(int Count, int s, int e) {
  TSearch S;
  for (int i = 0; i < Count; ++i) S.Append(TKadr{.kadr = s + 1 + i});
  S.K[0].kadr_start = s;
  S.K[Count - 1].kadr_stop = e;
  return S;
}

TEST(MaxTrainSpeed, OverTheAxleSpanOverTheMiddleFramesOrNothing) {
  EXPECT_EQ(MaxTrainSpeed(Positions({0, 7, 14, 22, 29}), nullptr), 0.0);

  const TSearch Three = AxleSpan(3, 0, 4);
  EXPECT_EQ(MaxTrainSpeed(Positions({0, 7, 14, 22, 29}), &Three), 8.0);
  // The maximum is signed: among steps -7, -7, -8 and -7 the result is -7, not the fastest travel
  // by magnitude.
  EXPECT_EQ(MaxTrainSpeed(Positions({0, -7, -14, -22, -29}), &Three), -7.0);
  // The pair (s, s + 1) counts even when e - 1 < s + 1.
  const TSearch Narrow = AxleSpan(3, 2, 2);
  EXPECT_EQ(MaxTrainSpeed(Positions({0, 7, 14, 22, 29}), &Narrow), 8.0);
  // A first axle seen from frame 0 on (kadr_start -1): the pairs from (0, 1) on.
  const TSearch FromZero = AxleSpan(3, -1, 3);
  EXPECT_EQ(MaxTrainSpeed(Positions({0, 9, 14, 22, 29}), &FromZero), 9.0);

  // Two axles: frames 3 .. realcount - 4 when there are more than 25 frames.
  const TSearch Two = AxleSpan(2, 0, 4);
  TKadrInfoArray KI;
  // The extra 50 makes the step at i = 2 equal 56 - 3 = 53, just before the range begins; it must
  // not show up in the 26-frame result either.
  for (int i = 0; i < 25; ++i) KI.ki.push_back(TKadrInfo{.Delta = i * 3.0 + (i == 2 ? 50 : 0)});
  KI.realcount = 25;
  EXPECT_EQ(MaxTrainSpeed(KI, &Two), 0.0);
  KI.ki.push_back(TKadrInfo{.Delta = 75});
  KI.realcount = 26;
  KI.ki[22].Delta = 70;  // step 22 - 21 = 70 - 63 = 7 is the largest of i = 3..22
  KI.ki[23].Delta = 90;  // step at i = 23 lies outside
  EXPECT_EQ(MaxTrainSpeed(KI, &Two), 7.0);
}

}  // namespace
}  // namespace orvo
