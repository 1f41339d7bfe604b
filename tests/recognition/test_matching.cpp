#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "recognition/matching.h"
#include "shell/message_queue.h"

namespace orvo {
namespace {

TEnterAndResultParameters Candidate(bool Result, double Correlation, int Wheels = 0, int Red = 0,
                                    int Lines = 7) {
  TEnterAndResultParameters c;
  c.Result = Result;
  c.Correlation = Correlation;
  c.WheelsCount = Wheels;
  c.RedFramesCount = Red;
  c.CurrSCount = Lines;
  return c;
}

TEST(CandidateSelection, SomeSucceeded_TheFirstOfTheHighestCorrelationAboveZero) {
  int Red = 101, Wheels = -1, Lines = 7;
  const TCandidateList List = {Candidate(false, 0), Candidate(true, 0.9), Candidate(true, 0.95),
                               Candidate(true, 0.95), Candidate(false, 0.99)};
  EXPECT_EQ(SelectCandidate(List, true, Red, Wheels, Lines), 2);
  EXPECT_EQ(Red, 101);  // the red measures are not touched
  EXPECT_EQ(Wheels, -1);

  const TCandidateList NoPositive = {Candidate(true, 0), Candidate(true, -0.3)};
  EXPECT_EQ(SelectCandidate(NoPositive, true, Red, Wheels, Lines), -1);
  EXPECT_EQ(SelectCandidate({}, true, Red, Wheels, Lines), -1);
  EXPECT_EQ(SelectCandidate({}, false, Red, Wheels, Lines), -1);
}

TEST(CandidateSelection, NoneSucceeded_FewestRedFramesWithEnoughWheels) {
  struct TStep {
    int Wheels, Red;
    bool Chosen;
  } Steps[] = {
      {100, 50, true},   // anything beats the start (bestRed n + 1, bestWheels -1)
      {100, 50, false},  // a tie keeps the earlier candidate
      {97, 25, false},   // 3 % fewer wheels, but not less than half the red frames (50 div 2)
      {97, 24, true},   {99, 23, true},  // fewer red frames and at least as many wheels
      {97, 11, false},                   // 97 >= 96.03, but 23 div 2 = 11 is not more than 11
      {96, 10, false},                   // 96 < 99 x 0.97
      {97, 10, true},
  };
  TCandidateList List;
  int ExpectedIndex = -1;
  for (const TStep& S : Steps) {
    List.push_back(Candidate(false, 0, S.Wheels, S.Red, static_cast<int>(List.size()) + 5));
    if (S.Chosen) ExpectedIndex = static_cast<int>(List.size()) - 1;
    int Red = 101, Wheels = -1, Lines = 7;
    ASSERT_EQ(SelectCandidate(List, false, Red, Wheels, Lines), ExpectedIndex) << List.size();
    EXPECT_EQ(Red, List[ExpectedIndex].RedFramesCount);
    EXPECT_EQ(Wheels, List[ExpectedIndex].WheelsCount);
    EXPECT_EQ(Lines, ExpectedIndex + 5);
  }
}

TEST(CandidateSelection, NothingToChooseFailsTheMatchCleanly) {
  // Wheels of 18 pixels give a base lines count of 2: the lines counts 5..4 are empty, so no
  // combination is evaluated.
  TGeneralParameters P;
  InitGeneralParameters(50, 18, P);
  ASSERT_EQ(P.General.scount, 2);
  const int n = 12;
  const TCache Cache(n);
  TKadrInfoArray KI;
  KI.ki.resize(n);
  KI.realcount = n;
  TAllKadrs AllKadrs(3);
  std::unique_ptr<TSearch> Search;
  std::vector<std::string> Log;
  const TIdWagArray Ideal;
  EXPECT_FALSE(MatchTrain(P, Cache, n, -7, KI, AllKadrs, Search, Log, Ideal));
  EXPECT_EQ(Search, nullptr);
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(AllKadrs.size(), static_cast<size_t>(n));
  EXPECT_EQ(P.WagRecognizeParameters.WagRecognizeMethod, wrmAbsolute);
}

TEST(CandidateSelection, MergeKeepsACandidateOfEitherPass) {
  TAllKadrs First(4), Second(4);
  First[0].It = true, First[0].Xcenter = 1;    // only the first pass: kept
  Second[1].It = true, Second[1].Xcenter = 2;  // only the second: taken
  First[2].It = true, First[2].Xcenter = 3;    // both: the second wins
  Second[2].It = true, Second[2].Xcenter = 4;
  First[3].Xcenter = 5, Second[3].Xcenter = 6;  // neither: the second's record
  MergeKadrs(First, Second, 4);
  EXPECT_EQ(First[0].Xcenter, 1);
  EXPECT_TRUE(First[1].It);
  EXPECT_EQ(First[1].Xcenter, 2);
  EXPECT_EQ(First[2].Xcenter, 4);
  EXPECT_EQ(First[3].Xcenter, 6);
}

TEST(RedIntervalRefinement, ANewDetectionIsTakenWithMoreThanTenFewerRedFrames) {
  // One red interval of 30 frames, 10..39, all red before: 19 red frames left are taken
  // (19 + 10 < 30); 20 (exactly 10 fewer) and 21 are not.
  const TIntervals Intervals = {{10, 39}};
  TDynByteArray Before(50, 0);
  for (int f = 10; f <= 39; ++f) Before[f] = 1;
  TAllKadrs New(50);
  for (TKadrs& K : New) K.Xcenter = 7;
  for (int Left : {19, 20, 21}) {
    SCOPED_TRACE(Left);
    TDynByteArray After(50, 0);
    for (int f = 10; f < 10 + Left; ++f) After[f] = 1;
    After[45] = 1;  // outside the interval: not counted
    TAllKadrs Accepted(50);
    std::vector<std::string> Log;
    const bool Taken = TakeBetterIntervals(Intervals, 1, Before, After, New, Accepted, Log);
    EXPECT_EQ(Taken, Left == 19);
    EXPECT_EQ(Accepted[9].Xcenter, 0);
    EXPECT_EQ(Accepted[10].Xcenter, Taken ? 7 : 0);
    EXPECT_EQ(Accepted[39].Xcenter, Taken ? 7 : 0);
    EXPECT_EQ(Accepted[40].Xcenter, 0);
    if (Taken)
      EXPECT_EQ(Log, std::vector<std::string>{"  interval:0  Red frames:19  Red frames before:30"});
    else
      EXPECT_TRUE(Log.empty());
  }
}

// The arguments of one matching run on n empty frames with the default parameters.
struct TRunArguments {
  explicit TRunArguments(int n) : n(n), Cache(n) {
    InitGeneralParameters(50, 60, P);
    P.Channel = 1;
    P.TrainNumber = 42;
    KI.ki.resize(n);
    KI.realcount = n;
  }
  int n;
  TGeneralParameters P;
  TCache Cache;
  TKadrInfoArray KI;
  TAllKadrs AllKadrs;
  std::unique_ptr<TSearch> Search;
  std::vector<std::string> Log;
  TIdWagArray Ideal;
};

// A matcher whose refinement attempts are recorded instead of run.
class TRecordingMatcher : public TTrainMatcher {
 public:
  explicit TRecordingMatcher(TRunArguments& A)
      : TTrainMatcher(A.P, A.Cache, A.n, -7, A.KI, A.AllKadrs, A.Search, A.Log, A.Ideal) {}

  // TryLinesCount: (method, lines count, mode) of each call; Succeeds decides its result.
  std::vector<std::tuple<int, int, TSelectWLineMethods>> LinesCalls;
  std::function<bool(int, TSelectWLineMethods)> Succeeds = [](int, TSelectWLineMethods) {
    return false;
  };
  bool RecordLinesCount = true;
  bool TryLinesCount(int LinesCount, TSelectWLineMethods Mode) override {
    if (!RecordLinesCount) return TTrainMatcher::TryLinesCount(LinesCount, Mode);
    LinesCalls.emplace_back(P.CurrentMethod, LinesCount, Mode);
    return Succeeds(LinesCount, Mode);
  }

  // RefineRedIntervals: (span left column, placement mode) of each attempt; the script gives
  // each attempt's outcome: 't' true, 'f' false, 'x' a failure.
  std::vector<std::pair<int, TWagRecognizeMethod>> Attempts;
  std::string Script;
  bool RefineRedIntervals() override {
    Attempts.emplace_back(P.General.left, P.WagRecognizeParameters.WagRecognizeMethod);
    const char Outcome = Attempts.size() <= Script.size() ? Script[Attempts.size() - 1] : 'f';
    if (Outcome == 'x') throw std::runtime_error("attempt failed");
    return Outcome == 't';
  }
};

TEST(Refinement, ProgressAndLinesCountsOfEveryMethod) {
  TRunArguments A(8);
  std::vector<TTrainMassageInfo> Progress;
  TMessageQueueWindow Queue([&](unsigned Msg, PTrainMassageInfo Info) {
    EXPECT_EQ(Msg, WM_STAGE_PROGRESS);
    Progress.push_back(*Info);
  });
  SetProgressWindow(&Queue);
  TRecordingMatcher M(A);
  EXPECT_FALSE(M.RefineMethods());
  Queue.ProcessMessages();
  SetProgressWindow(nullptr);

  std::vector<int> Percents;
  for (const TTrainMassageInfo& I : Progress) {
    Percents.push_back(I.PercentComplete);
    EXPECT_EQ(I.ModuleName, "TRAIN RECOGNIZE");
    EXPECT_EQ(I.LogMessage, "");
    EXPECT_EQ(I.Channel, 1);
    EXPECT_EQ(I.TrainNum, 42);
  }
  EXPECT_EQ(Percents, (std::vector<int>{5, 11, 16, 21, 26, 32, 37, 42, 47, 53, 58, 63, 68, 74, 79,
                                        84, 89, 95}));
  // Every failing lines count tries swlABSSum, then swlSum: 7..14 upwards, then 7..5 downwards.
  std::vector<std::tuple<int, int, TSelectWLineMethods>> Expected;
  for (int m = 1; m <= 18; ++m) {
    for (int lc = 7; lc <= 14; ++lc)
      Expected.insert(Expected.end(), {{m, lc, swlABSSum}, {m, lc, swlSum}});
    for (int lc = 7; lc >= 5; --lc)
      Expected.insert(Expected.end(), {{m, lc, swlABSSum}, {m, lc, swlSum}});
  }
  EXPECT_EQ(M.LinesCalls, Expected);
}

TEST(Refinement, EveryLinesCountIsTriedAndTheLastCallDecides) {
  TRunArguments A(8);
  TRecordingMatcher M(A);
  M.Succeeds = [](int, TSelectWLineMethods) { return true; };
  EXPECT_TRUE(M.RefineMethods());
  EXPECT_EQ(M.LinesCalls.size(), 18u * 8);  // swlABSSum only, upwards only

  // Only (7, swlABSSum) succeeds: the upward loop ends failed, so the downward one runs, and the
  // refinement ends with the failure of its last call.
  TRecordingMatcher N(A);
  N.Succeeds = [](int lc, TSelectWLineMethods Mode) { return lc == 7 && Mode == swlABSSum; };
  EXPECT_FALSE(N.RefineMethods());
  EXPECT_EQ(N.LinesCalls.size(), 18u * (15 + 5));
}

TEST(Refinement, AStopRequestEndsTheMatchingBeforeItsNextStep) {
  TRunArguments A(8);
  std::stop_source Source;
  TRecordingMatcher M(A);
  M.Stop = Source.get_token();
  M.Succeeds = [&](int, TSelectWLineMethods) {
    if (M.LinesCalls.size() == 3) Source.request_stop();
    return true;
  };
  EXPECT_FALSE(M.RefineMethods());
  EXPECT_EQ(M.LinesCalls.size(), 3u);

  TRecordingMatcher Stopped(A);
  Stopped.Stop = Source.get_token();
  EXPECT_FALSE(Stopped.Match());
  EXPECT_TRUE(Stopped.Candidates.empty());
  EXPECT_TRUE(A.Log.empty());
}

TEST(Refinement, TheSpansOfOneLinesCountAndSwallowedFailures) {
  const std::vector<std::pair<int, TWagRecognizeMethod>> AllSeven = {
      {88, wrmOnlyAbsolute}, {88, wrmAbsolute}, {95, wrmOnlyAbsolute}, {95, wrmAbsolute},
      {82, wrmAbsolute},     {76, wrmAbsolute}, {100, wrmAbsolute}};
  struct TCase {
    const char* Script;
    size_t Attempts;
    bool Result;
  } Cases[] = {
      {"fffffff", 7, false},
      {"t", 1, true},
      {"ft", 2, true},
      {"fft", 3, true},
      {"ffft", 7, false},  // attempts 4, 5 and 6 are not tested
      {"ffffft", 7, false},
      {"fffffft", 7, true},
      {"x", 1, false},  // failures are swallowed: the
                        // result is the last one
                        // returned
      {"fx", 2, false},
      {"ffftx", 5, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Script);
    TRunArguments A(8);
    TRecordingMatcher M(A);
    M.RecordLinesCount = false;
    M.Script = C.Script;
    EXPECT_EQ(M.TryLinesCount(9, swlSum), C.Result);
    EXPECT_EQ(M.Attempts, std::vector(AllSeven.begin(), AllSeven.begin() + C.Attempts));
    EXPECT_EQ(A.P.LinesCount, 9);
  }
  // A lines count beyond the band fails in the column sums, before any attempt.
  TRunArguments A(8);
  TRecordingMatcher M(A);
  M.RecordLinesCount = false;
  EXPECT_FALSE(M.TryLinesCount(22, swlSum));
  EXPECT_TRUE(M.Attempts.empty());
}

// The countings whose results nothing reads are left out only where no counting can fail: a
// wheel diameter that gives the counting by lengths its scale, a motion table that covers every
// frame, no zero distance between the axles of a wagon type (the ends may be 0).
TEST(CountingCannotFail, OnlyWhereNoCountingOfTheRunCanRaiseAFailure) {
  constexpr int n = 10;
  auto Catalogue = [](int Count, int ZeroAt) {
    auto Ideal = std::make_unique<TIdWagArray>();
    Ideal->Count = 1;
    Ideal->Items[0].Count = Count;
    for (int k = 0; k <= Count; ++k) Ideal->Items[0].Delta[k] = k == ZeroAt ? 0 : 1000;
    return Ideal;
  };
  struct TCase {
    int Diameter, Table, RealCount, Axles, ZeroAt;
    bool CannotFail;
  } Cases[] = {
      {60, n, n, 4, -1, true},      {6, n, n, 4, -1, true},  {5, n, n, 4, -1, false},
      {60, n - 1, n, 4, -1, false}, {60, 0, 0, 4, -1, true}, {60, n, n, 4, 0, true},
      {60, n, n, 4, 4, true},       {60, n, n, 4, 2, false}, {60, n, n, 12, 11, false},
      {60, n, n, 12, 12, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message()
                 << C.Diameter << " " << C.Table << " " << C.Axles << " " << C.ZeroAt);
    TGeneralParameters P;
    InitGeneralParameters(50, static_cast<int16_t>(C.Diameter), P);
    TKadrInfoArray KI;
    KI.ki.resize(static_cast<size_t>(C.Table));
    KI.realcount = C.RealCount;
    EXPECT_EQ(CountingCannotFail(P, KI, n, *Catalogue(C.Axles, C.ZeroAt)), C.CannotFail);
  }
}

}  // namespace
}  // namespace orvo
