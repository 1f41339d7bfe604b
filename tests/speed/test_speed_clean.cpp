/*
 * Checks the steps that turn raw per-frame shifts into cleaned speeds and positions, each on small
 * hand-made tables with results worked out beforehand. The steps share one table, a
 * TKadrInfoArray, and change it in place; its realcount, not the vector's size, says how many
 * leading entries are valid. Similar neighbouring speeds become platforms, which hold a first
 * frame, a last frame, a mean speed and a mean error. Platforms are thinned, bridged and written
 * back as frame speeds, and compacting and interpolating then fill the frames between the kept
 * ones. The tests call the steps directly, so they do not fix the order in which the steps are
 * chained.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "speed/speed_clean.h"
#include "speed/speed_platforms.h"
#include "speed_tables.h"

namespace orvo {
namespace {

using speed_test::DeltasOf;
using speed_test::ErrorsOf;
using speed_test::Fill;
using speed_test::Table;
using speed_test::Valid;
using D = std::vector<double>;

// A frame counts when it moves and its deviation is at least the mean deviation of the middle
// entries. In "mixed" that mean is 10, so the speeds 1 and 2 (deviation 0) drop out while 3 and 4
// (exactly 10) stay: 5+5+3+4+5+9+9 = 40 over 7 frames. The ends are left out of the mean deviation
// but still count in the speed. With no moving frame the result is 0, not a division by zero.
TEST(MeanTrainSpeed, AveragesTheMovingFramesWithTheTrainInView) {
  struct TCase {
    const char* What;
    D Deltas, Deviations;
    double Expected;
  } Cases[] = {
      // Mean deviation over entries 2..7 = 60 / 6 = 10; frame 7 moves too slowly.
      {"mixed",
       {5, 5, 1, 2, 3, 4, 5, 0.05, 9, 9},
       {100, 100, 0, 0, 10, 10, 20, 20, 100, 100},
       40.0 / 7},
      {"backward", {-7, -7, -7, -7, -7, -6}, {3, 3, 3, 3, 3, 3}, -41.0 / 6},
      {"none moving", {0, 0.1, -0.1, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 0.0},
      // Four entries have no middle: the mean deviation is taken as 0.
      {"four entries", {2, 0, 4, 0}, {0, 0, 0, 0}, 3.0},
  };
  for (const TCase& C : Cases) {
    TKadrInfoArray T = Table(C.Deltas);
    for (size_t i = 0; i < C.Deviations.size(); ++i) T.ki[i].ErrorWithAVG = C.Deviations[i];
    EXPECT_EQ(MeanTrainSpeed(T), C.Expected) << C.What;
  }
}

TEST(DirectionSteps, NegateAndClampTheValidEntries) {
  TKadrInfoArray T = Table({0, 3, -2, 5});
  T.realcount = 3;
  NegateDeltas(T);
  // This comparison also accepts -0.0, which equals 0.0, so the sign bit needs its own check.
  EXPECT_EQ(T.ki[0].Delta, 0.0);
  EXPECT_FALSE(std::signbit(T.ki[0].Delta));  // 0 - 0 is +0: no "-0.0" in the delta files
  EXPECT_EQ(T.ki[1].Delta, -3);
  EXPECT_EQ(T.ki[2].Delta, 2);
  EXPECT_EQ(T.ki[3].Delta, 5);  // beyond realcount
  T = Table({-1, 0, 2, -0.5});
  ClampNegativeDeltas(T);
  EXPECT_EQ(DeltasOf(T), (D{0, 0, 2, 0}));
}

// A run is a stretch of non-zero speeds. Entries whose error is below the run's mean error are
// left out, and the rest give the speed and error written to the whole run. For 3, 3, 4 with
// errors 30, 10, 30 the mean error is 23.3, so 3 and 4 remain: 3.5 rounds to 4, with error 30.
// Halves round to the even neighbour.
TEST(SmoothRuns, EachRunTakesTheRoundedMeanOfItsBetterMatches) {
  struct TCase {
    const char* What;
    D Deltas, Errors, ExpectedDeltas, ExpectedErrors;
  } Cases[] = {
      {"lowest error left out",
       {0, 7, 7, 8, 7, 0},
       {0, 100, 100, 50, 100, 0},
       {0, 7, 7, 7, 7, 0},
       {0, 100, 100, 100, 100, 0}},
      {"single entries stay", {0, 9, 0, 4, 0}, {1, 2, 3, 4, 5}, {0, 9, 0, 4, 0}, {1, 2, 3, 4, 5}},
      {"mean 2.5 rounds to 2", {2, 3}, {10, 10}, {2, 2}, {10, 10}},
      {"mean 3.5 rounds to 4", {3, 4, 0}, {10, 10, 0}, {4, 4, 0}, {10, 10, 0}},
      {"two runs, to the table's end",
       {5, 6, 0, 3, 3, 4},
       {10, 20, 0, 30, 10, 30},
       {6, 6, 0, 4, 4, 4},
       {20, 20, 0, 30, 30, 30}},
      // Equal fractional errors whose computed mean lies above them: no frame is left out.
      {"equal errors", {1, 2, 3}, {0.1, 0.1, 0.1}, {2, 2, 2}, D(3, (0.1 + 0.1 + 0.1) / 3)},
  };
  for (const TCase& C : Cases) {
    TKadrInfoArray T = Table(C.Deltas, C.Errors);
    SmoothRuns(T);
    EXPECT_EQ(DeltasOf(T), C.ExpectedDeltas) << C.What;
    EXPECT_EQ(ErrorsOf(T), C.ExpectedErrors) << C.What;
  }
}

// A platform's Value and error are means over its frames, although membership is decided by the
// first frame's speed alone. In "first speed", 5, 6, 6, 6, 6 gives 29 / 5 = 5.8, and the 7 that
// ends this stretch starts the next one.
TEST(FindPlatforms, StretchesOfFiveFramesNearTheFirstSpeed) {
  struct TCase {
    const char* What;
    D Deltas, Errors;
    std::vector<TPlatform> Expected;
  } Cases[] = {
      {"four frames are no platform", {0, 0, 7, 7, 7, 7, 0, 0}, {}, {}},
      {"five frames are", {0, 0, 7, 7, 7, 7, 7, 0}, {0, 0, 1, 2, 3, 4, 5, 0}, {{2, 6, 7, 3}}},
      {"frames 0 and 1 never start one", {7, 7, 7, 7, 7, 7, 7, 0, 0}, {}, {{2, 6, 7, 0}}},
      // Compared with the first speed, not a running mean: 5 admits 6 but not 7.
      {"first speed", {0, 0, 5, 6, 6, 6, 6, 7, 7, 7, 7, 7}, {}, {{2, 6, 5.8, 0}, {7, 11, 7, 0}}},
      {"zeros join a slow stretch", {0, 0, 1, 0, 0, 0, 1, 5}, {}, {{2, 6, 0.4, 0}}},
      {"three platforms",
       speed_test::SpikeSpeeds(),
       {},
       {{10, 40, 7, 0}, {42, 46, 12, 0}, {48, 80, 7, 0}}},
  };
  for (const TCase& C : Cases) {
    TPlatformArray P;
    const int count = FindPlatforms(Table(C.Deltas, C.Errors), P);
    // The array gets one slot per frame of the table; only the first count slots hold platforms.
    EXPECT_EQ(P.size(), C.Deltas.size()) << C.What;
    EXPECT_EQ(Valid(P, count), C.Expected) << C.What;
  }
}

// Only platforms with a neighbour on both sides can be dropped: those that are very slow, and
// those with a jump on both sides. The count is passed by reference and shrinks with them.
TEST(MergePlatforms, DropsSlowAndSpikingPlatforms) {
  struct TCase {
    const char* What;
    std::vector<TPlatform> In, Expected;
  } Cases[] = {
      {"spike between two",
       {{10, 40, 7, 0}, {42, 46, 12, 0}, {48, 80, 7, 0}},
       {{10, 40, 7, 0}, {48, 80, 7, 0}}},
      {"slow among three",
       {{10, 40, 7, 0}, {41, 45, 0.4, 0}, {46, 80, 7, 0}},
       {{10, 40, 7, 0}, {46, 80, 7, 0}}},
      {"two are left alone",
       {{10, 40, 7, 0}, {41, 45, 0.4, 0}},
       {{10, 40, 7, 0}, {41, 45, 0.4, 0}}},
      // A jump on one side only is kept; first and last are always kept.
      {"one-sided jump",
       {{10, 40, 12, 0}, {42, 46, 7, 0}, {48, 80, 7.5, 0}, {82, 90, 15, 0}},
       {{10, 40, 12, 0}, {42, 46, 7, 0}, {48, 80, 7.5, 0}, {82, 90, 15, 0}}},
      {"slow then spike",
       {{10, 40, 7, 0}, {41, 45, 0.5, 0}, {46, 50, 12, 0}, {52, 80, 7, 0}},
       {{10, 40, 7, 0}, {52, 80, 7, 0}}},
  };
  for (const TCase& C : Cases) {
    TPlatformArray P(C.In);
    P.resize(100);
    int count = static_cast<int>(C.In.size());
    MergePlatforms(P, count);
    EXPECT_EQ(Valid(P, count), C.Expected) << C.What;
  }
  // With no platforms at all, the ten unused slots are removed too.
  TPlatformArray Empty(10);
  int count = 0;
  MergePlatforms(Empty, count);
  EXPECT_TRUE(Empty.empty());
}

// The slope divides the speed change by the frames from x's last to y's first, and it must exceed
// 0.05: from frame 40 to 139 it is 5 / 99, just above.
TEST(MergePlatforms, IsJumpNeedsASpeedChangeAndASteepSlope) {
  struct TCase {
    TPlatform x, y;
    bool Expected;
  } Cases[] = {
      {{10, 40, 7, 0}, {42, 46, 12, 0}, true},
      {{10, 40, 7, 0}, {42, 46, 8.5, 0}, false},   // change 1.5 is not above 1.5
      {{10, 40, 7, 0}, {140, 150, 12, 0}, false},  // 5 over 100 frames: slope 0.05
      {{10, 40, 7, 0}, {139, 150, 12, 0}, true},   // 5 over 99 frames
      {{10, 40, 12, 0}, {42, 46, 7, 0}, true},     // downward as well
  };
  for (const TCase& C : Cases) EXPECT_EQ(IsJump(C.x, C.y), C.Expected) << C.y.a << " " << C.y.Value;
}

// The nearest neighbour is preferred over the largest error if it is long enough, close in speed
// and has an error above 0.8 of the largest. With a largest error of 30 the limit is 24, so 25
// passes; frames 20 to 31 are long enough, 20 to 30 are not. If the neighbour itself has the
// largest error, the answer is -1.
TEST(BridgePlatforms, PartnersAreTheTrustedPlatformsAround) {
  // a, b, Value, error
  const TPlatformArray P = {
      {0, 10, 7, 5}, {20, 30, 7, 10}, {40, 50, 7, 30}, {60, 70, 7, 30}, {400, 410, 7, 99}};
  struct TCase {
    const char* What;
    int i, W, Expected;
    TPlatform Next;  // replaces P[1]
  } Forward[] = {
      {"largest error in the window, first wins ties", 0, 200, 2, {20, 30, 7, 10}},
      {"window 400 reaches the far one", 0, 400, 4, {20, 30, 7, 10}},
      {"neighbour trusted", 0, 200, 1, {20, 31, 7, 25}},
      {"neighbour too short", 0, 200, 2, {20, 30, 7, 25}},
      {"neighbour's speed differs from both", 0, 200, 2, {20, 31, 10, 25}},
      {"neighbour has the largest error", 0, 200, -1, {20, 31, 7, 50}},
      {"last platform has no partner", 4, 800, -1, {20, 30, 7, 10}},
  };
  for (const TCase& C : Forward) {
    TPlatformArray Q = P;
    Q[1] = C.Next;
    EXPECT_EQ(ForwardPartner(Q, 5, C.i, C.W), C.Expected) << C.What;
  }
  // Backward: platform 0 is never a partner, whatever its error.
  TPlatformArray Q = {{0, 10, 7, 500}, {20, 30, 7, 50}, {40, 50, 7, 5}, {60, 70, 7, 1}};
  // Platform 1 has the largest error allowed here, 50. From platform 2 it is the direct neighbour,
  // and from platform 1 only platform 0 is left, so both of those searches give -1.
  EXPECT_EQ(BackwardPartner(Q, 4, 3, 200), 1);
  EXPECT_EQ(BackwardPartner(Q, 4, 2, 200), -1);
  EXPECT_EQ(BackwardPartner(Q, 4, 1, 200), -1);
  Q[2] = {35, 50, 7, 45};  // a trusted neighbour: long, error above 0.8 of the best
  EXPECT_EQ(BackwardPartner(Q, 4, 3, 200), 2);
}

TEST(BridgePlatforms, ZeroesWhatLiesOutsideThePartnersRange) {
  TPlatformArray P = {{0, 1, 7, 1},   {2, 3, 3, 1},  {4, 5, 9, 1},
                      {6, 7, 7.5, 1}, {8, 9, 12, 1}, {10, 11, 8, 1}};
  // The partners' speeds are 7 and 8, so 7.5 survives while 3, 9 and 12 lose both speed and error.
  // The partners themselves are not touched.
  ZeroBetween(P, 0, 5);
  const double Values[] = {7, 0, 0, 7.5, 0, 8};
  const double Errors[] = {1, 0, 0, 1, 0, 1};
  for (int m = 0; m < 6; ++m) {
    EXPECT_EQ(P[m].Value, Values[m]) << m;
    EXPECT_EQ(P[m].error, Errors[m]) << m;
  }

  struct TCase {
    const char* What;
    TPlatformArray In;
    std::vector<double> Values;
  } Cases[] = {
      {"forward", {{0, 10, 7, 50}, {20, 25, 3, 5}, {30, 40, 7, 60}}, {7, 0, 7}},
      // Speeds 3.5 apart: accepted only in the third trial (tolerance 4).
      {"widening tolerance",
       {{0, 10, 7, 50}, {20, 25, 20, 5}, {30, 40, 10.5, 60}, {50, 60, 10.5, 1}},
       {7, 0, 10.5, 10.5}},
      {"beyond every tolerance", {{0, 10, 7, 50}, {20, 25, 20, 5}, {30, 40, 13, 60}}, {7, 20, 13}},
      // The forward pass finds no partner within tolerance; the backward pass bridges 1..3.
      {"backward",
       {{0, 10, 7, 10}, {20, 40, 7, 50}, {50, 55, 3, 5}, {60, 80, 9, 40}, {90, 100, 13, 100}},
       {7, 7, 0, 9, 13}},
  };
  // In "backward", platform 1 has the largest error (50) among those before platform 3 that may be
  // partners, and their speeds 7 and 9 are 2 apart, so the 3 between them becomes 0. Platform 4's
  // speed of 13 is 6 away from 7, the same distance that stops the case before it.
  for (const TCase& C : Cases) {
    TPlatformArray Q = C.In;
    BridgePlatforms(Q, static_cast<int>(Q.size()));
    std::vector<double> V;
    for (const TPlatform& p : Q) V.push_back(p.Value);
    EXPECT_EQ(V, C.Values) << C.What;
  }
}

TEST(PlatformsToDeltas, WritesThePlatformsIntoClearedFrames) {
  TKadrInfoArray T = Table(D(10, 5.0), D(10, 9.0));
  for (TKadrInfo& K : T.ki) K.MinErrorBetweenFrames = K.ErrorWithAVG = K.Deviation = 3;
  const TPlatformArray P = {{2, 4, 7.5, 30}, {6, 7, 0, 0}, {8, 9, 1, 1}};
  // The count of 2 keeps the third platform out, so frames 8 and 9 end up cleared rather than at
  // speed 1.
  PlatformsToDeltas(P, 2, T);
  EXPECT_EQ(DeltasOf(T), (D{0, 0, 7.5, 7.5, 7.5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ErrorsOf(T), (D{0, 0, 30, 30, 30, 0, 0, 0, 0, 0}));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(T.ki[i].Index, i);
    EXPECT_FALSE(T.ki[i].Used);
    EXPECT_EQ(T.ki[i].MinErrorBetweenFrames + T.ki[i].ErrorWithAVG + T.ki[i].Deviation, 0);
  }
}

TEST(CompactDeltas, MovesTheKeptFramesToTheFront) {
  TKadrInfoArray T = Table({0, 7, 0.005, 0.01, 3, 0});
  CompactDeltas(T);
  ASSERT_EQ(T.realcount, 3);
  EXPECT_EQ(T.ki.size(), 6u);
  EXPECT_EQ(DeltasOf(T), (D{7, 0.01, 3}));
  // Index keeps the original frame number after the move; InterpolateDeltas needs it to put the
  // speed back in its place.
  EXPECT_EQ(T.ki[0].Index, 1);
  EXPECT_EQ(T.ki[2].Index, 4);
  T = Table({0});  // a single entry is left as it is
  CompactDeltas(T);
  EXPECT_EQ(T.realcount, 1);
}

// Frames before the first kept one take its speed, and frames after the last take the last speed.
// Between them the speed changes linearly, by (11 - 7) / (48 - 40) = 0.5 a frame, so frame 44 gets
// 9. The kept entries lie at the front of the very table being filled, so their values must be
// read before they are overwritten.
TEST(InterpolateDeltas, SpreadsTheKeptFramesOverAllFrames) {
  // Kept frames 40 (speed 7) and 48 (speed 11) of 50.
  TKadrInfoArray T = Table(D(50, 0.0));
  T.ki[0].Delta = 7, T.ki[0].Index = 40, T.ki[0].ErrorBetweenFrames = 66;
  T.ki[1].Delta = 11, T.ki[1].Index = 48;
  T.realcount = 2;
  InterpolateDeltas(T);
  ASSERT_EQ(T.realcount, 50);
  D Expected(50, 7.0);
  for (int f = 40; f < 48; ++f) Expected[f] = 7 + (f - 40) * 0.5;
  Fill(Expected, 48, 49, 11);
  EXPECT_EQ(DeltasOf(T), Expected);
  for (int f = 0; f < 50; ++f) EXPECT_EQ(T.ki[f].Index, f);
  EXPECT_EQ(T.ki[0].ErrorBetweenFrames, 66);  // only Delta and Index are written

  // With no kept frame there is nothing to spread: the entries are cleared and realcount returns
  // to the full length.
  T = Table({3, 4, 5});
  T.realcount = 0;
  InterpolateDeltas(T);
  EXPECT_EQ(T.realcount, 3);
  for (const TKadrInfo& K : T.ki) EXPECT_TRUE(K.Delta == 0 && K.Index == 0 && !K.Used);
}

// Both speeds must be low and not negative, but the limits differ: 1.1 passes as the cleaned speed
// and fails as the raw one.
TEST(RestoreSlowFrames, BringsBackSlowRawFrames) {
  struct TCase {
    double Cleaned, Raw;
    bool Restored;
  } Cases[] = {
      {1.1, 1.0, true},  {0, 0, true},       {0.4, 1, true},     {1.2, 1.0, false},
      {1.0, 1.1, false}, {0.5, -0.5, false}, {-0.5, 0.5, false},
  };
  TKadrInfoArray T, B;
  for (const TCase& C : Cases) {
    T.ki.push_back(TKadrInfo{C.Cleaned, false, 1, 0, 2, 0, 0});
    // Each raw field has its own value, so a field copied to the wrong place would show up.
    B.ki.push_back(TKadrInfo{C.Raw, true, 10, 20, 30, 40, 50});
  }
  T.realcount = B.realcount = static_cast<int>(T.ki.size());
  TKadrInfoArray Before = T;
  RestoreSlowFrames(B, T);
  for (size_t i = 0; i < T.ki.size(); ++i) {
    const bool Restored = Cases[i].Restored;
    EXPECT_EQ(T.ki[i].Delta, Restored ? Cases[i].Raw : Cases[i].Cleaned) << i;
    EXPECT_EQ(T.ki[i].Used, Restored) << i;
    EXPECT_EQ(T.ki[i].MinErrorBetweenFrames, Restored ? 20 : 0) << i;
    EXPECT_EQ(T.ki[i].Index, Restored ? 50 : 0) << i;
    // The raw errors and deviation come back on every frame.
    EXPECT_EQ(T.ki[i].ErrorBetweenFrames, 10);
    EXPECT_EQ(T.ki[i].ErrorWithAVG, 30);
    EXPECT_EQ(T.ki[i].Deviation, 40);
  }
  TKadrInfoArray Other = Before;
  B.realcount -= 1;  // counts differ: nothing happens
  RestoreSlowFrames(B, Other);
  EXPECT_EQ(DeltasOf(Other), DeltasOf(Before));
  EXPECT_EQ(ErrorsOf(Other), ErrorsOf(Before));
}

// Each rounding error is added to the next frame, so the total stays within half a unit of the
// true sum. For 7, 7.5, 8, 8.5: 7.5 rounds to 8 and carries -0.5, 8 becomes 7.5 and again gives 8,
// and 8.5 becomes exactly 8.
TEST(RoundWithCarry, RemaindersTravelToTheNextFrames) {
  struct TCase {
    D In, Out;
  } Cases[] = {
      {{0.5, 0.5, 0.5, 0.5}, {0, 1, 0, 1}}, {{2.5, 2.5}, {2, 3}},  {{0.4, 0.4, 0.4}, {0, 1, 0}},
      {{7, 7.5, 8, 8.5}, {7, 8, 8, 8}},     {{-0.4, 0.2}, {0, 0}},
  };
  for (const TCase& C : Cases) {
    TKadrInfoArray T = Table(C.In);
    RoundWithCarry(T);
    EXPECT_EQ(DeltasOf(T), C.Out);
    // The case starting with -0.4 matters here, since plain rounding would give -0.0.
    EXPECT_FALSE(std::signbit(T.ki[0].Delta));
  }
}

// Each speed is replaced by the running total, turning shifts into positions; the entry beyond
// realcount keeps its 4.
TEST(AccumulateDeltas, SumsUpToEachFrame) {
  TKadrInfoArray T = Table({1, 2, 3, 4});
  T.realcount = 3;
  AccumulateDeltas(T);
  EXPECT_EQ(DeltasOf(T), (D{1, 3, 6}));
  EXPECT_EQ(T.ki[3].Delta, 4);
}

}  // namespace
}  // namespace orvo
