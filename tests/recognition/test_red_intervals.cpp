#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/red_intervals.h"

namespace orvo {
namespace {

constexpr int kFrames = 100;

// Entries at frames 10 i + 5, detected over frames 10 i + 3 .. 10 i + 8 (kadr_start 10 i + 2).
TSearch Sequence(const std::vector<int>& Axles) {
  TSearch S;
  for (size_t i = 0; i < Axles.size(); ++i) {
    const int f = 10 * static_cast<int>(i);
    S.Append(TKadr{.kadr = f + 5, .kadr_start = f + 2, .kadr_stop = f + 8, .axl = Axles[i]});
  }
  return S;
}

std::string Found(const std::vector<int>& Axles) {
  TIntervals Intervals(1024);
  const int Count = FindRedIntervals(Sequence(Axles), kFrames, Intervals);
  return IntervalsText(Intervals, Count);
}

TEST(RedIntervals, BetweenTheAcceptedAxlesAroundEachRunOfRedWheels) {
  struct TCase {
    std::vector<int> Axles;
    const char* Intervals;
  } Cases[] = {
      // From kadr_stop of entry 1 plus 1 to kadr_start of entry 4 minus 1.
      {{1, 2, 0, 0, 3, 4}, "(19,41)"},
      {{0, 0, 1, 2}, "(1,21)"},   // a run that opens the sequence starts at frame 1
      {{1, 2, 0, 0}, "(19,98)"},  // one that closes it ends at frame n - 2
      {{1, 2, 3, 4}, ""},
      {{0, 1, 2, 0, 3, 4, 0}, "(1,11) (29,41) (59,98)"},
      {{0, 0, 0}, "(1,98)"},
      {{0}, ""},  // a single entry gives no interval, red or not
      {{1}, ""},
      {{}, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Axles));
    EXPECT_EQ(Found(C.Axles), C.Intervals);
  }
}

TEST(RedIntervals, MoreIntervalsThanTheListHoldsIsAnError) {
  TIntervals Two(2);
  EXPECT_EQ(FindRedIntervals(Sequence({0, 1, 0, 1}), kFrames, Two), 2);
  EXPECT_THROW(FindRedIntervals(Sequence({0, 1, 0, 1, 0}), kFrames, Two), std::out_of_range);
}

TEST(RedIntervals, TextMarksLengthsAndCounts) {
  const TIntervals Intervals = {{3, 40}, {100, 120}};
  EXPECT_EQ(IntervalsText(Intervals, 2), "(3,40) (100,120)");
  EXPECT_EQ(IntervalsText(Intervals, 1), "(3,40)");
  EXPECT_EQ(IntervalsText(Intervals, 0), "");
  EXPECT_EQ(IntervalsLength(2, Intervals), 38 + 21);
  EXPECT_EQ(IntervalsLength(0, Intervals), 0);

  // Marks are cut to the frames of the video; only the first Count intervals are marked.
  const TIntervals Short = {{2, 4}, {7, 12}, {0, 9}};
  TDynByteArray Marks(3, 1);
  MarkFrames(Short, 2, 10, Marks);
  EXPECT_EQ(Marks, (TDynByteArray{0, 0, 1, 1, 1, 0, 0, 1, 1, 1}));
  EXPECT_EQ(CountMarked(Marks, 0, 9), 6);
  EXPECT_EQ(CountMarked(Marks, 3, 8), 4);
  EXPECT_EQ(CountMarked(Marks, 4, 4), 1);
  EXPECT_EQ(CountMarked(Marks, 5, 4), 0);  // B < A
  EXPECT_EQ(CountMarked(Marks, -5, 50), 6);
  MarkFrames(Short, 0, 10, Marks);
  EXPECT_EQ(Marks, TDynByteArray(10, 0));
  EXPECT_THROW(MarkFrames(Short, 4, 10, Marks), std::out_of_range);
}

}  // namespace
}  // namespace orvo
