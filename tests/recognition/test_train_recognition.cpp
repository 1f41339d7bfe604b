#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "emulator/virtual_train.h"
#include "recognition/matching.h"
#include "recognition/motion_table.h"
#include "recognition/recognition_driver.h"
#include "recognition/train_recognize.h"
#include "recognition_test_support.h"
#include "shell/text_file.h"
#include "shell/text_format.h"
#include "speed/avg_img_construct.h"
#include "speed/train_speed_calc.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using recognition_test::TRunFolders;
using speed_test::ReadBytes;
using speed_test::RunStage;

constexpr int kWagons = 2;

// A virtual train at 7 pixels per frame (seed 1, channel 0), through the average-image and
// speed stages.
TTaskResults* PassTrain(int Wagons, int TrainNumber) {
  speed_test::TTempFolders Folders;
  auto* T = new TTaskResults;
  GenerateVirtualTrain({.WagCount = Wagons, .Seed = 1, .Speed = 7}, *T);
  T->FramesCount = T->Video->Count();
  T->RailLine = 50;
  T->Diameter = 60;
  T->TrainNumber = TrainNumber;
  T->Video->FileName = VideoFileName(0);
  RunStage<TAVGImgConstruct>(T);
  RunStage<TTrainSpeedCalc>(T);
  return T;
}

// The train of two wagons, passed once for the whole program.
TTaskResults& PassedTrain() {
  static TTaskResults* Task = PassTrain(kWagons, 3);
  return *Task;
}

class TrainRecognition : public ::testing::Test {
 protected:
  void SetUp() override {
    Task.Video->FileName = VideoFileName(0);  // in this test's folders
    Task.Wheels = std::make_unique<TWheelList>();
    Task.MaximumSpeed = 0;
  }
  TTaskResults& Task = PassedTrain();  // first: its folders come and go before the test's
  TRunFolders Folders;
};

TEST_F(TrainRecognition, TheWorkerFindsEveryAxleInItsWagon) {
  ASSERT_DOUBLE_EQ(Task.AverageSpeed, -7);
  const auto Received = RunStage<TTrainRecognize>(&Task);
  ASSERT_GE(Received.size(), 2u);
  const TTrainMassageInfo& Last = Received.back().Info;
  EXPECT_EQ(Received.back().Msg, WM_STAGE_DONE);
  EXPECT_EQ(Last.ModuleName, "TRAIN RECOGNIZE");
  EXPECT_EQ(Last.LogMessage, "Stop train recognize");
  EXPECT_EQ(Last.TrainNum, 3);
  const TTrainMassageInfo& Progress = Received[Received.size() - 2].Info;
  EXPECT_EQ(Progress.PercentComplete, 100);
  EXPECT_EQ(Progress.TrainNum, 0);

  ASSERT_EQ(Task.Wheels->Count(), 4 * kWagons);
  int PreviousFrame = -1;
  for (int i = 0; i < Task.Wheels->Count(); ++i) {
    SCOPED_TRACE(i);
    const TWheelData W = Task.Wheels->Get(i);
    EXPECT_EQ(W.car, i / 4 + 1);
    EXPECT_EQ(W.axel, i % 4 + 1);
    EXPECT_EQ(W.wagtype, 1);  // the catalogue's wagon of the virtual train (0 is "no type")
    EXPECT_EQ(W.Y, 80.0);
    EXPECT_EQ(W.R, 30.0);
    EXPECT_NEAR(W.X, 160, 20);
    EXPECT_GT(W.Frame, PreviousFrame);
    EXPECT_LT(W.FrameStart, W.Frame);
    EXPECT_LE(W.Frame, W.FrameStop);
    PreviousFrame = W.Frame;
  }
  EXPECT_DOUBLE_EQ(Task.MaximumSpeed, 7 * 1.55);  // centimetres per frame
}

TEST_F(TrainRecognition, DebugFilesAndTheRunLog) {
  ASSERT_EQ(RecognizeTrain(&Task, "", true, true), kRecognizeAccepted);
  ASSERT_EQ(Task.Wheels->Count(), 4 * kWagons);
  // The signal dump of the last span: one line per inner frame.
  std::vector<fs::path> Dumps;
  for (const auto& E : fs::directory_iterator(TestFolder()))
    if (E.path().extension() == ".prn") Dumps.push_back(E.path());
  ASSERT_EQ(Dumps.size(), 1u);
  EXPECT_EQ(Dumps[0].filename().string().rfind("video0-7-50-", 0), 0u) << Dumps[0];
  const std::string Dump = ReadBytes(Dumps[0]);
  EXPECT_EQ(std::count(Dump.begin(), Dump.end(), '\n'), Task.FramesCount - 2);

  // The axle table: every axle in the catalogue's virtual wagon, numbered from 1 ("wagtype" 2),
  // with its real type code 0 ("wtypeDB").
  const std::string KTable = ReadBytes(KFileName(Task.Video->FileName));
  EXPECT_EQ(KTable.rfind(Utf8ToCp1251("Корелляция с идеальным = "), 0), 0u);
  std::istringstream KLines(KTable);
  std::string Line;
  std::getline(KLines, Line);
  std::getline(KLines, Line);
  int Axles = 0;
  while (std::getline(KLines, Line)) {
    std::istringstream Fields(Line);
    long long Column[11] = {};
    for (long long& F : Column) Fields >> F;
    EXPECT_EQ(Column[7], 2) << Line;  // wagtype
    EXPECT_EQ(Column[8], 0) << Line;  // wtypeDB
    EXPECT_EQ(Column[9], Axles % 4 + 1) << Line;
    ++Axles;
  }
  EXPECT_EQ(Axles, 4 * kWagons);
  const std::string Log = ReadBytes(RecognitionLogFileName(Task.Video->FileName));
  EXPECT_NE(Log.find(Utf8ToCp1251("\r\nСовмещение - распознавание удачно, колёс: 8, Вагонов: 2; ")),
            std::string::npos);
  EXPECT_NE(Log.find(Utf8ToCp1251("Расстояния в вагонах\r\n*")), std::string::npos);
  // Full debugging leaves the candidate table of the first pass.
  bool Table = false;
  for (const auto& E : fs::directory_iterator(TestFolder()))
    Table = Table || E.path().filename().string().find("video0.Kadrs-") == 0;
  EXPECT_TRUE(Table);
}

// The matching's inputs for the passed train, as the driver prepares them.
struct TMatchInputs {
  explicit TMatchInputs(const TTaskResults& T) : n(T.FramesCount), Speed(0 - T.AverageSpeed) {
    InitGeneralParameters(50, 60, P);
    P.General.Direction = Speed < 0 ? 1 : -1;
    ReadWagonCatalogue(*Ideal, WagonCatalogueFileName());
    BuildKadrInfo(T, KI);
    BuildFrameCache(T, Cache);
  }
  int n;
  double Speed;
  TGeneralParameters P;
  TCache Cache;
  TKadrInfoArray KI;
  std::unique_ptr<TIdWagArray> Ideal = std::make_unique<TIdWagArray>();
};

struct TMatchOutcome {
  bool ok = false;
  TGeneralParameters P;
  TAllKadrs AllKadrs;
  std::unique_ptr<TSearch> Search;
  std::vector<std::string> Log;
};

// Threads 0: as many as the machine gives a channel.
TMatchOutcome Match(const TMatchInputs& In, bool Plain, int Threads = 0) {
  TMatchOutcome Out;
  Out.P = In.P;
  TTrainMatcher M(Out.P, In.Cache, In.n, In.Speed, In.KI, Out.AllKadrs, Out.Search, Out.Log,
                  *In.Ideal);
  M.PlainPath = Plain;
  M.Threads = Threads;
  Out.ok = M.Match();
  return Out;
}

void ExpectSameOutcome(const TMatchOutcome& A, const TMatchOutcome& B) {
  EXPECT_EQ(A.ok, B.ok);
  EXPECT_EQ(A.Log, B.Log);
  ASSERT_EQ(A.AllKadrs.size(), B.AllKadrs.size());
  for (size_t f = 0; f < A.AllKadrs.size(); ++f) {
    const TKadrs &a = A.AllKadrs[f], &b = B.AllKadrs[f];
    ASSERT_TRUE(a.It == b.It && a.Xcenter == b.Xcenter && a.WidthSig == b.WidthSig &&
                a.kw1 == b.kw1 && a.kw2 == b.kw2 && a.kw3 == b.kw3 && a.kw4 == b.kw4)
        << "frame " << f;
  }
  ASSERT_TRUE(A.Search && B.Search);
  ASSERT_EQ(A.Search->Count(), B.Search->Count());
  EXPECT_EQ(A.Search->WagCount(), B.Search->WagCount());
  for (int i = 0; i < A.Search->Count(); ++i) {
    const TKadr &a = A.Search->K[i], &b = B.Search->K[i];
    ASSERT_TRUE(a.kadr == b.kadr && a.kadr_start == b.kadr_start && a.kadr_stop == b.kadr_stop &&
                a.Diameter == b.Diameter && a.Xcenter == b.Xcenter && a.Delta == b.Delta &&
                a.delta_mm == b.delta_mm && a.IdealLength == b.IdealLength && a.angle == b.angle &&
                a.r == b.r && a.wag == b.wag && a.wag_type == b.wag_type &&
                a.wag_typeDB == b.wag_typeDB && a.axl == b.axl && a.axl_count == b.axl_count &&
                a.Dmin == b.Dmin && a.old == b.old && a.flag == b.flag)
        << "axle " << i;
  }
  const TGeneralParameters &p = A.P, &q = B.P;
  EXPECT_TRUE(p.General.left == q.General.left && p.General.right == q.General.right &&
              p.LinesCount == q.LinesCount && p.CurrentMethod == q.CurrentMethod &&
              p.WagRecognizeParameters.WagRecognizeMethod ==
                  q.WagRecognizeParameters.WagRecognizeMethod &&
              p.Methods[0].method == q.Methods[0].method &&
              p.Methods[0].const2 == q.Methods[0].const2 && p.General.stop == q.General.stop);
}

TEST_F(TrainRecognition, TheFastMatchingGivesThePlainResults) {
  TMatchInputs In(Task);
  const TMatchOutcome Fast = Match(In, false);
  EXPECT_TRUE(Fast.ok);
  ExpectSameOutcome(Fast, Match(In, true));
}

TEST_F(TrainRecognition, TheCandidateListRunsByKindWidthLinesCountAndMode) {
  TMatchInputs In(Task);
  TMatchOutcome Out;
  Out.P = In.P;
  TTrainMatcher M(Out.P, In.Cache, In.n, In.Speed, In.KI, Out.AllKadrs, Out.Search, Out.Log,
                  *In.Ideal);
  const bool AnyBoth = M.SearchCandidates(fmtBoth);
  const bool AnyOnly0 = M.SearchCandidates(fmtOnly0Method);
  EXPECT_TRUE(AnyBoth || AnyOnly0);
  // scount 7: lines counts 5..14; all fmtBoth candidates, then all fmtOnly0Method ones, each by
  // WidthId, then lines count, then swlSum before swlABSSum.
  std::vector<std::tuple<int, int, int, int>> Expected;
  for (TFirstMethodType Kind : {fmtBoth, fmtOnly0Method})
    for (int WidthId = 0; WidthId < 5; ++WidthId)
      for (int lc = 5; lc <= 14; ++lc)
        for (TSelectWLineMethods Mode : {swlSum, swlABSSum})
          Expected.emplace_back(Kind, WidthId, lc, Mode);
  std::vector<std::tuple<int, int, int, int>> Listed;
  for (const TEnterAndResultParameters& c : M.Candidates)
    Listed.emplace_back(c.FirstMethod, c.WidthId, c.CurrSCount, c.CurrSumMethod);
  EXPECT_EQ(Listed, Expected);
  EXPECT_EQ(Out.Log.size(), Expected.size());  // one line per evaluated combination

  // The two modes give equal correlations: of each such pair the earlier, swlSum one is chosen.
  int Red = In.n + 1, Wheels = -1, Lines = 7;
  const int Index = SelectCandidate(M.Candidates, AnyBoth || AnyOnly0, Red, Wheels, Lines);
  ASSERT_GE(Index, 0);
  const TEnterAndResultParameters& Chosen = M.Candidates[Index];
  EXPECT_EQ(Chosen.CurrSumMethod, swlSum);
  EXPECT_EQ(M.Candidates[Index + 1].Correlation, Chosen.Correlation);
  for (int k = 0; k < Index; ++k) EXPECT_LT(M.Candidates[k].Correlation, Chosen.Correlation) << k;
}

TEST_F(TrainRecognition, ALostWheelIsFoundAgainByTheRefinementOnBothPaths) {
  // The wheel band of frames 158..162 goes cold: the third axle (frames 153..167) breaks up and
  // no combination of the candidate search is accepted; a method of the refinement restores it.
  TMatchInputs In(Task);
  for (int f = 158; f <= 162; ++f) In.Cache[f].fill(0);
  const TMatchOutcome Fast = Match(In, false);
  EXPECT_TRUE(Fast.ok);
  ASSERT_TRUE(Fast.Search);
  EXPECT_EQ(Fast.Search->Count(), 4 * kWagons);
  EXPECT_EQ(Fast.Search->WagCount(), kWagons);
  const auto Taken = std::find_if(Fast.Log.begin(), Fast.Log.end(), [](const std::string& L) {
    return L.rfind("  interval:0  Red frames:0  Red frames before:", 0) == 0;
  });
  ASSERT_NE(Taken, Fast.Log.end());
  EXPECT_TRUE(Taken[1].ends_with(", Wheels=7, WagCount=0(Wag:2,Whl:8)")) << Taken[1];
  ExpectSameOutcome(Fast, Match(In, true));
}

// The default train (7 wagons), passed once for the whole program.
TTaskResults& DefaultTrain() {
  static TTaskResults* Task = PassTrain(7, 0);
  return *Task;
}

// The candidate search shared out over threads against the same search in order on one
// thread: log lines, chosen combination, candidate tables, axle sequence and parameters bit for
// bit, on the default train and on the two-wagon train with its third axle broken up (no
// combination of the search is accepted, the choice goes by red frames and the refinement runs
// from the state the search left).
TEST(SharedCandidateSearch, GivesTheSequentialOutcomeOnTheDefaultTrainAndADamagedOne) {
  const TTaskResults& Train = DefaultTrain();  // first: their folders come and go before the test's
  const TTaskResults& Short = PassedTrain();
  TRunFolders Folders;
  TMatchInputs In(Train);
  const TMatchOutcome Sequential = Match(In, false, 1);
  EXPECT_TRUE(Sequential.ok);
  ASSERT_TRUE(Sequential.Search);
  EXPECT_EQ(Sequential.Search->Count(), 28);
  ExpectSameOutcome(Match(In, false, 3), Sequential);

  TMatchInputs Damaged(Short);
  for (int f = 158; f <= 162; ++f) Damaged.Cache[f].fill(0);
  const TMatchOutcome InOrder = Match(Damaged, false, 1);
  EXPECT_TRUE(std::any_of(InOrder.Log.begin(), InOrder.Log.end(),
                          [](const std::string& L) { return L.rfind("  interval:", 0) == 0; }));
  ExpectSameOutcome(Match(Damaged, false, 4), InOrder);
}

}  // namespace
}  // namespace orvo

namespace orvo {
namespace {

// The first Frames frames of the passed train, with the speed stage's tables cut to them.
TTaskResults FirstFrames(const TTaskResults& Task, int Frames) {
  TTaskResults T;
  T.Video = std::make_unique<TVideo>();
  for (int i = 0; i < Frames; ++i) T.Video->Add(*Task.Video->GetPFrame(i));
  T.Video->FileName = Task.Video->FileName;
  T.FramesCount = Frames;
  const auto Cut = [&](const auto& V) {
    return std::decay_t<decltype(V)>(V.begin(), V.begin() + Frames);
  };
  T.speed = Cut(Task.speed);
  T.errors = Cut(Task.errors);
  T.minerrors = Cut(Task.minerrors);
  T.avgimgerrors = Cut(Task.avgimgerrors);
  T.AVGImg = Task.AVGImg;
  T.AverageSpeed = Task.AverageSpeed;
  T.RailLine = Task.RailLine;
  T.Diameter = Task.Diameter;
  T.TrainNumber = Task.TrainNumber;
  T.Wheels = std::make_unique<TWheelList>();
  return T;
}

// A video that ends after the first axle has passed: the matching is left with one axle entry,
// no red interval to refine and so "success", but no wagon is counted. That is no accepted
// train: result 4, no wheel written.
TEST_F(TrainRecognition, ASingleAxleWithoutAWagonIsNotAnAcceptedTrain) {
  TTaskResults Short = FirstFrames(Task, 50);
  TMatchInputs In(Short);
  TAllKadrs AllKadrs;
  std::unique_ptr<TSearch> Search;
  std::vector<std::string> Log;
  ASSERT_TRUE(MatchTrain(In.P, In.Cache, In.n, In.Speed, In.KI, AllKadrs, Search, Log, *In.Ideal));
  ASSERT_EQ(Search->Count(), 1);
  EXPECT_EQ(Search->WagCount(), 0);

  EXPECT_EQ(RecognizeTrain(&Short, "", false), kRecognizeRejected);
  EXPECT_EQ(Short.Wheels->Count(), 0);
  ASSERT_TRUE(Short.Recognition);
  EXPECT_EQ(Short.Recognition->Result, kRecognizeRejected);
  EXPECT_EQ(Short.Recognition->Axles, 0);
  EXPECT_EQ(Short.Recognition->Wagons, 0);
}

// What the recognition came to is kept in the task: the accepted train's counts and the
// settings of the chosen combination, the same as its log line.
TEST_F(TrainRecognition, TheOutcomeHoldsTheCountsAndTheChosenSettings) {
  ASSERT_EQ(RecognizeTrain(&Task, "", false, true), kRecognizeAccepted);
  ASSERT_TRUE(Task.Recognition);
  const TRecognitionOutcome& R = *Task.Recognition;
  EXPECT_EQ(R.Result, 0);
  EXPECT_EQ(R.Axles, 4 * kWagons);
  EXPECT_EQ(R.Wagons, kWagons);
  const std::string Log = ReadBytes(RecognitionLogFileName(Task.Video->FileName));
  const std::string Chosen =
      Format("Lines count = %d, Method = %d, Width = %.2f, Correlation = %.2f", R.Lines, R.Mode,
             R.Width, R.Correlation);
  EXPECT_NE(Log.find(Chosen), std::string::npos) << Chosen;
  EXPECT_GT(R.Correlation, 0);
}

}  // namespace
}  // namespace orvo
