/*
 * Exercises the recognition driver on hand-built data, from its single output steps up to the
 * whole stage run by its worker. The first tests pass short axle sequences and a small cache
 * straight to the writers of wheels, grid lines and the inter-axle report, so the expected numbers
 * can be worked out by hand. The later ones send a track without a train through RecognizeTrain
 * and TTrainRecognize. They keep two endings apart: an error, which leaves Task->Recognition
 * unset, and a rejected sequence, which fills it with zero counts. TRunFolders is created first in
 * each test that works with files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recognition/inter_axle_report.h"
#include "recognition/recognition_driver.h"
#include "recognition/train_recognize.h"
#include "recognition_test_support.h"
#include "shell/text_file.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using recognition_test::TCapturedLog;
using recognition_test::TRunFolders;
using speed_test::ReadBytes;

// The wheel stands on the rail line with its centre one radius further down the image: y = 50 + 60
// / 2 = 80. The sequence supplies the horizontal centre, the wagon and axle numbers and the frame
// range.
TEST(WriteWheels, OneWheelPerAxleOnTheRailLine) {
  TSearch S;
  S.Append(TKadr{.kadr = 12,
                 .kadr_start = 8,
                 .kadr_stop = 15,
                 .Xcenter = 158.5,
                 .wag = 1,
                 .wag_type = 3,
                 .axl = 1});
  S.Append(TKadr{.kadr = 30,
                 .kadr_start = 25,
                 .kadr_stop = 34,
                 .Xcenter = 161,
                 .wag = 1,
                 .wag_type = 3,
                 .axl = 2});
  TTaskResults Task;
  Task.RailLine = 50;
  Task.Diameter = 60;
  WriteWheels(S, Task);  // a task without a wheel list gets one
  ASSERT_EQ(Task.Wheels->Count(), 2);
  const TWheelData W = Task.Wheels->Get(0);
  EXPECT_EQ(W, MakeWheelData(158.5, 80.0, 30.0, 158.5, 1, 3, 1, 12, 8, 15, 0, 0, 0, 0));
  EXPECT_EQ(W.Rect, RectAroundPoint(158.5, 80.0, 30.0));
  WriteWheels(S, Task);  // appended, not replaced
  ASSERT_EQ(Task.Wheels->Count(), 4);
  // Index 3 is the second axle of the second write, which shows that the order of the sequence is
  // kept when appending.
  EXPECT_EQ(Task.Wheels->Get(3).axel, 2);
  EXPECT_EQ(Task.Wheels->Get(3).Frame, 30);
}

// Row 8 holds 60000 so that summing one row too many cannot go unnoticed. With scount 7 the sum
// covers rows 0..7, and for frame 1, column 100 it is 8000 + 280 + 8 x 2 = 8296. The first and
// last frames give no line, so four frames add two lines after the one already present.
TEST(WriteCacheGrid, ScountPlusOneBandRowsPerColumnForTheInnerFrames) {
  TCache Cache(4);
  for (int f = 0; f < 4; ++f)
    for (int r = 0; r < kBandRows; ++r)
      for (int c = 0; c < kFrameWidth; ++c)
        Cache[f][r * kFrameWidth + c] =
            static_cast<uint16_t>(r == 8 ? 60000 : f * 1000 + r * 10 + c % 7);
  std::vector<std::string> Lines{"kept"};
  WriteCacheGrid(Cache, Lines, 100, 103, 7);
  // Rows 0..7: 8 f x 1000 + 10 x 28 + 8 (c mod 7); row 8 (60000 each) is not summed.
  auto v = [](int f, int c) { return std::to_string(8 * f * 1000 + 280 + 8 * (c % 7)); };
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[1], v(1, 100) + "\t" + v(1, 101) + "\t" + v(1, 102) + "\t" + v(1, 103));
  EXPECT_EQ(Lines[2], v(2, 100) + "\t" + v(2, 101) + "\t" + v(2, 102) + "\t" + v(2, 103));

  // Two frames are only a first and a last one, so nothing is written.
  Lines.clear();
  WriteCacheGrid(TCache(2), Lines, 100, 103, 7);
  EXPECT_TRUE(Lines.empty());
  // Both column bounds are inclusive, so 320 asks for a column past the last one, 319. In the next
  // call scount 21 asks for row 21, which is outside the band.
  EXPECT_THROW(WriteCacheGrid(Cache, Lines, 100, 320, 7), std::out_of_range);
  EXPECT_THROW(WriteCacheGrid(Cache, Lines, 100, 103, 21), std::out_of_range);
}

// Two four-axle wagons at travel positions 0, 119, 854, 975 and 1219, 1340, 2075, 2194: the
// bogie pairs are 119, 121, 121, 119 pixels apart, the bogies 735, the wagons 244.
struct TTwoWagons {
  // Frame i carries axle i, so the travel position of an axle is simply Delta of its own frame.
  // The different Dmin values let the report lines of the two wagons be told apart by their error.
  TTwoWagons() {
    InitGeneralParameters(50, 60, P);  // 1.55 cm per pixel
    const double Positions[8] = {0, 119, 854, 975, 1219, 1340, 2075, 2194};
    for (int i = 0; i < 8; ++i) {
      KI.ki.push_back(TKadrInfo{.Delta = Positions[i]});
      S.Append(TKadr{.kadr = i,
                     .wag = i / 4 + 1,
                     .axl = i % 4 + 1,
                     .axl_count = 4,
                     .Dmin = i < 4 ? 0.5 : 0.25});
    }
    KI.realcount = 8;
  }
  TGeneralParameters P;
  TKadrInfoArray KI;
  TSearch S;
};

// The bogie mean is (119 + 121 + 121 + 119) / 4 = 120, and the squared deviations sum to 4, so the
// sample deviation is sqrt(4 / 3). Both under-wagon distances are 735, which gives a deviation of
// 0. The outputs start at -1 to prove that they are written.
TEST(InterAxleReport, DistancesScalesAndTheWagonsInCentimetres) {
  TTwoWagons T;
  double sa = -1, sb = -1;
  EXPECT_DOUBLE_EQ(BogieAxleDistance(&T.S, T.KI, sa), 120);
  EXPECT_NEAR(sa, 1.1547005, 1e-6);  // sample deviation of 119, 121, 121, 119
  EXPECT_DOUBLE_EQ(UnderWagonDistance(&T.S, T.KI, sb), 735);
  EXPECT_EQ(sb, 0);
  EXPECT_EQ(InterAxleReport(T.P, &T.S, T.KI, ""),
            "среднее расстояние между колёсами в тележке:  пиксели=120.0000\r\n"
            "StdDev внутритележечного расстояния:  1.1547\r\n"
            "среднее подвагонное расстояние:  пиксели=735.0000\r\n"
            "StdDev подвагонного расстояния:  0.0000\r\n"
            "min D для пассажирских вагонов=47.2500\r\n"
            "min D для грузовых вагонов=61.2973\r\n"
            "Расстояния в вагонах\r\n"
            // 119, 735, 121 and 244 pixels at 1.55: 184.45, 1139.25, 187.55, 378.2 cm.
            "*184*  1139  *188* type:0, error=0.50\r\n"
            "+378+*188*  1139  *184* type:0, error=0.25\r\n");
  // The report also stores these two scales in the sequence, so they can be checked only after the
  // call. They are 240 / 120 and 185 / 120, and both min D values above are 94.5 divided by the
  // matching scale. The wagon distances still use 1.55 from the parameters.
  EXPECT_DOUBLE_EQ(T.S.PassCmInPixel, 2.0);
  EXPECT_DOUBLE_EQ(T.S.GruzCmInPixel, 185.0 / 120);
}

// Given a file name, the report returns an empty string and appends its text in code page 1251.
// The file has to exist already: a missing one raises an error instead of being created.
TEST(InterAxleReport, WithAFileTheLinesAreAddedToIt) {
  TRunFolders Folders(false);
  const std::string File = (Folders.Root() / "report.txt").string();
  WriteTextLines(File, {"Совмещение"});
  TTwoWagons T;
  EXPECT_EQ(InterAxleReport(T.P, &T.S, T.KI, File), "");
  const std::string Text = ReadBytes(File);
  EXPECT_EQ(Text.rfind(Utf8ToCp1251("Совмещение\r\nсреднее расстояние"), 0), 0u);
  EXPECT_NE(Text.find("+378+*188*  1139  *184* type:0, error=0.25\r\n"), std::string::npos);
  EXPECT_THROW(InterAxleReport(T.P, &T.S, T.KI, File + ".missing"), std::runtime_error);
}

TEST(InterAxleReport, NothingWithoutFourAxleWagons) {
  TTwoWagons T;
  // Six entries become one six-axle wagon and the last two lose their axle number, so no four-axle
  // wagon is left to measure. The averages are then 0, and the scales must stay untouched, since
  // they would otherwise be divided by that 0.
  for (int i = 0; i < 6; ++i) T.S.K[i].axl_count = 6, T.S.K[i].axl = i + 1;
  for (int i = 6; i < 8; ++i) T.S.K[i].axl = 0;
  double s = -1;
  EXPECT_EQ(BogieAxleDistance(&T.S, T.KI, s), 0);  // a = 0 < 0.1
  EXPECT_EQ(s, 0);
  EXPECT_EQ(InterAxleReport(T.P, &T.S, T.KI, ""), "");
  EXPECT_EQ(T.S.PassCmInPixel, 0);
  EXPECT_EQ(InterAxleReport(T.P, nullptr, T.KI, ""), "");
  EXPECT_EQ(UnderWagonDistance(nullptr, T.KI, s), 0);
}

// A video of n frames without a train, the speed stage's travel at 7 pixels per frame.
std::unique_ptr<TTaskResults> EmptyTrack(int n) {
  auto Task = speed_test::MakeTask(std::vector<T320x240x16bit>(n));
  // The travel is cumulative, with one entry per frame, and its sign agrees with AverageSpeed.
  for (int i = 0; i < n; ++i) Task->speed.push_back(-7 * i);
  Task->AverageSpeed = -7;
  Task->TrainNumber = 5;
  Task->Wheels = std::make_unique<TWheelList>();
  // One wheel is placed in advance, so a later count of 1 shows that a run neither added wheels
  // nor emptied the list.
  Task->Wheels->Add(TWheelData{.X = 1});
  return Task;
}

TEST(RecognizeTrain, WithoutAnAcceptedSequenceNoWheelIsWrittenButTheSpeedIs) {
  TRunFolders Folders;
  auto Task = EmptyTrack(40);
  EXPECT_EQ(RecognizeTrain(Task.get(), "", false, true), kRecognizeRejected);
  EXPECT_EQ(Task->Wheels->Count(), 1);
  // The sequence the matching left has no axle: frames 3 .. 36 give the speed.
  EXPECT_DOUBLE_EQ(Task->MaximumSpeed, 7 * 1.55);
  // The run log: 200 failed combinations, the chosen one again, the final failure, and the
  // empty inter-axle report.
  const std::string Log = ReadBytes(RecognitionLogFileName(Task->Video->FileName));
  const std::string Failed =
      Utf8ToCp1251("Совмещение: Wheels:0, Red Wheels:0, Red frames count=0, Interval count=0, ");
  size_t Lines = 0, Failures = 0;
  for (size_t p = Log.find("\r\n"); p != std::string::npos; p = Log.find("\r\n", p + 2)) ++Lines;
  for (size_t p = Log.find(Failed); p != std::string::npos; p = Log.find(Failed, p + 1)) ++Failures;
  // The 202 failure lines and the one empty line of the report make 203.
  EXPECT_EQ(Lines, 203u);
  EXPECT_EQ(Failures, 202u);
  EXPECT_EQ(Log.substr(Log.size() - 4), "\r\n\r\n");

  // Wheels of 18 pixels leave no combination to evaluate: no sequence, no speed.
  Task->Diameter = 18;
  // A value no run would leave here, so the 0 below proves that the speed is reset and not just
  // left alone.
  Task->MaximumSpeed = 99;
  EXPECT_EQ(RecognizeTrain(Task.get(), "", false), kRecognizeRejected);
  EXPECT_EQ(Task->MaximumSpeed, 0);
  EXPECT_EQ(Task->Wheels->Count(), 1);
}

TEST(RecognizeTrain, AMissingCatalogueFailsTheStageWithItsReason) {
  TRunFolders Folders(false);
  auto Task = EmptyTrack(30);
  // Caught by hand because the text matters too: the message has to name the catalogue file.
  try {
    RecognizeTrain(Task.get(), "", false);
    ADD_FAILURE() << "no error for a missing vag.dat";
  } catch (const EWagonCatalogueError& E) {
    EXPECT_NE(std::string(E.what()).find(WagonCatalogueFileName()), std::string::npos) << E.what();
  }

  // The worker ends the stage with the outcome failed and the error's text, in one message.
  const auto Received = speed_test::RunStage<TTrainRecognize>(Task.get());
  // Exactly one message means that the failure comes before any progress is reported.
  ASSERT_EQ(Received.size(), 1u);
  const TTrainMassageInfo& Done = Received[0].Info;
  EXPECT_EQ(Received[0].Msg, WM_STAGE_DONE);
  EXPECT_EQ(Done.Outcome, soFailed);
  EXPECT_EQ(Done.ModuleName, "TRAIN RECOGNIZE");
  EXPECT_EQ(Done.TrainNum, 5);
  EXPECT_NE(Done.LogMessage.find(WagonCatalogueFileName()), std::string::npos) << Done.LogMessage;
  EXPECT_EQ(Task->Wheels->Count(), 1);
  EXPECT_FALSE(Task->Recognition);  // the stage never came to a result
}

TEST(RecognizeTrain, ATrainNotAcceptedEndsTheStageWithANegativeResult) {
  TRunFolders Folders;
  auto Task = EmptyTrack(30);
  const auto Received = speed_test::RunStage<TTrainRecognize>(Task.get());
  // Progress messages come before the final one here, so the outcome is read from the last
  // message.
  ASSERT_GE(Received.size(), 2u);
  const TTrainMassageInfo& Done = Received.back().Info;
  EXPECT_EQ(Received.back().Msg, WM_STAGE_DONE);
  EXPECT_EQ(Done.Outcome, soNegative);
  EXPECT_EQ(Done.LogMessage, "no accepted axle sequence (result 4)");
  // Unlike after an error, the result record exists, and its zero counts describe a run that
  // finished without an accepted sequence.
  ASSERT_TRUE(Task->Recognition);
  EXPECT_EQ(Task->Recognition->Result, kRecognizeRejected);
  EXPECT_EQ(Task->Recognition->Axles, 0);
  EXPECT_EQ(Task->Recognition->Wagons, 0);
  EXPECT_EQ(Task->Recognition->Correlation, 0);
}

}  // namespace
}  // namespace orvo
