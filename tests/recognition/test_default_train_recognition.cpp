// The default virtual train (speed 7, 7 wagons, seed 1) on both channels, through the average
// image and speed stages as the chain runs them: one detection with the fixed default settings
// finds one entry per axle, and the recognition accepts the train with every axle in place.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "emulator/virtual_train.h"
#include "recognition/fixed_detection.h"
#include "recognition/motion_table.h"
#include "recognition/recognition_driver.h"
#include "recognition/search_builder.h"
#include "recognition_test_support.h"
#include "shell/grid_tables.h"
#include "speed/avg_img_construct.h"
#include "speed/train_speed_calc.h"

namespace orvo {
namespace {

using recognition_test::TRunFolders;
using speed_test::RunStage;

constexpr int kSpeed = 7;
constexpr int kWagons = 7;
constexpr int kAxles = 4 * kWagons;

// One channel of the default train after its speed stage, with the emulator's ideal wheels.
struct TPassedChannel {
  TTaskResults Task;
  std::vector<TWheelData> Ideal;
};

TPassedChannel& DefaultTrain(int Channel) {
  static TPassedChannel* Channels = [] {
    speed_test::TTempFolders Folders;
    auto* C = new TPassedChannel[2];
    for (int c = 0; c < 2; ++c) {
      TTaskResults& T = C[c].Task;
      GenerateVirtualTrain(
          {.WagCount = kWagons, .Seed = 1, .Speed = kSpeed, .Channel = static_cast<uint8_t>(c)}, T);
      T.FramesCount = T.Video->Count();
      T.RailLine = 50;
      T.Diameter = 60;
      T.ChannelNum = static_cast<uint8_t>(c);
      T.Video->FileName = VideoFileName(c);
      C[c].Ideal = WheelsOf(T.Wheels.get());
      RunStage<TAVGImgConstruct>(&T);
      RunStage<TTrainSpeedCalc>(&T);
    }
    return C;
  }();
  return Channels[Channel];
}

// Where the train moves toward lower columns, kSpeed a frame: the column of an ideal wheel's
// centre in frame f.
double ColumnInFrame(const TWheelData& Ideal, int f) {
  return Ideal.X - kSpeed * f;
}

TEST(DefaultTrain, OneFixedDetectionGivesOneEntryPerAxleOnEachChannel) {
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const TTaskResults& T = DefaultTrain(c).Task;
    ASSERT_DOUBLE_EQ(T.AverageSpeed, -kSpeed);
    TGeneralParameters P;
    TAllKadrs Kadrs;
    DetectWithFixedSettings(T, {}, P, Kadrs);  // method entry 0 (code 8), scount, 1.3, sum
    EXPECT_EQ(P.CurrentMethod, 0);
    EXPECT_EQ(P.Methods[0].method, 8);
    EXPECT_EQ(P.LinesCount, 7);
    EXPECT_EQ(P.General.left, 82);
    EXPECT_EQ(P.General.right, 238);
    EXPECT_EQ(P.General.start, 1);
    EXPECT_EQ(P.General.stop, T.FramesCount - 2);
    TKadrInfoArray KI;
    BuildKadrInfo(T, KI);
    std::unique_ptr<TSearch> Search;
    MakeSearchFromKadrs(Search, Kadrs, T.FramesCount, P, KI);
    EXPECT_EQ(Search->Count(), kAxles);
  }
}

// What the method list is for: each of its entries, as the refinement tries them in turn, is a
// detection that finds the train. On the default train every entry finds every axle of both
// channels at the default span.
TEST(DefaultTrain, EveryEntryOfTheMethodListFindsEveryAxle) {
  for (int c = 0; c < 2; ++c) {
    const TTaskResults& T = DefaultTrain(c).Task;
    TKadrInfoArray KI;
    BuildKadrInfo(T, KI);
    for (int m = 0; m < kMethodCount; ++m) {
      TGeneralParameters P;
      TAllKadrs Kadrs;
      DetectWithFixedSettings(T, {.Method = m}, P, Kadrs);
      std::unique_ptr<TSearch> Search;
      MakeSearchFromKadrs(Search, Kadrs, T.FramesCount, P, KI);
      EXPECT_EQ(Search->Count(), kAxles) << "channel " << c << ", entry " << m;
    }
  }
}

TEST(DefaultTrain, FixedSettingsAreTheOnesUsed) {
  const TTaskResults& T = DefaultTrain(0).Task;
  TGeneralParameters Sum, AbsSum;
  TAllKadrs SumKadrs, AbsSumKadrs;
  TFixedDetectionSettings S{.Method = 1, .LinesCount = 9, .WidthFactor = 1.0, .Mode = swlSum};
  DetectWithFixedSettings(T, S, Sum, SumKadrs);
  EXPECT_EQ(Sum.CurrentMethod, 1);
  EXPECT_EQ(Sum.Methods[1].method, 0);  // the profile analysis
  EXPECT_EQ(Sum.LinesCount, 9);
  EXPECT_EQ(Sum.General.left, 100);
  EXPECT_EQ(Sum.General.right, 220);
  int Candidates = 0;
  for (const TKadrs& K : SumKadrs)
    if (K.It) {
      ++Candidates;
      EXPECT_GE(K.Xcenter, 100);
      EXPECT_LE(K.Xcenter, 220);
    }
  EXPECT_GT(Candidates, 0);
  // The two summation modes add the same unsigned samples: the same verdicts.
  S.Mode = swlABSSum;
  DetectWithFixedSettings(T, S, AbsSum, AbsSumKadrs);
  ASSERT_EQ(AbsSumKadrs.size(), SumKadrs.size());
  for (size_t f = 0; f < SumKadrs.size(); ++f)
    ASSERT_TRUE(SumKadrs[f].It == AbsSumKadrs[f].It &&
                SumKadrs[f].Xcenter == AbsSumKadrs[f].Xcenter &&
                SumKadrs[f].WidthSig == AbsSumKadrs[f].WidthSig)
        << f;
}

TEST(FixedDetection, SettingsOutsideTheirRangeAreRefusedByName) {
  const auto Task = speed_test::MakeTask({});
  struct TCase {
    TFixedDetectionSettings S;
    const char* Named;
  } Cases[] = {
      {{.Method = 19}, "Detection method 19"},
      {{.Method = -1}, "Detection method -1"},
      {{.LinesCount = 0}, "Lines count 0"},
      {{.LinesCount = 22}, "Lines count 22"},
      {{.WidthFactor = 0}, "Width factor 0"},
      {{.WidthFactor = 2.66}, "Width factor 2.66"},  // 160 + 160 columns: past column 319
      {{.WidthFactor = NAN}, "Width factor nan"},
  };
  for (const TCase& C : Cases) {
    TGeneralParameters P;
    TAllKadrs Kadrs;
    try {
      DetectWithFixedSettings(*Task, C.S, P, Kadrs);
      ADD_FAILURE() << "no error for " << C.Named;
    } catch (const std::invalid_argument& E) {
      EXPECT_EQ(std::string(E.what()).rfind(C.Named, 0), 0u) << E.what();
    }
  }
  // The widest span that stays inside the frame: 160 -/+ 159.
  TGeneralParameters P;
  TAllKadrs Kadrs;
  DetectWithFixedSettings(*Task, {.WidthFactor = 2.65}, P, Kadrs);
  EXPECT_EQ(P.General.left, 1);
  EXPECT_EQ(P.General.right, 319);
}

TEST(DefaultTrain, RecognitionAcceptsBothChannelsWithEveryAxleAtItsFrame) {
  DefaultTrain(0);  // first: its folders come and go before the test's
  TRunFolders Folders;
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    TPassedChannel& Channel = DefaultTrain(c);
    TTaskResults& T = Channel.Task;
    T.Video->FileName = VideoFileName(c);  // in this test's folders
    T.Wheels = std::make_unique<TWheelList>();
    ASSERT_EQ(RecognizeTrain(&T, "", false), kRecognizeAccepted);
    ASSERT_EQ(T.Wheels->Count(), kAxles);
    EXPECT_DOUBLE_EQ(T.MaximumSpeed, kSpeed * 1.55);
    for (int i = 0; i < kAxles; ++i) {
      SCOPED_TRACE(i);
      const TWheelData W = T.Wheels->Get(i);
      EXPECT_EQ(W.car, i / 4 + 1);
      EXPECT_EQ(W.axel, i % 4 + 1);
      EXPECT_EQ(W.wagtype, 1);  // every wagon is the catalogue's virtual wagon
      // The axle's frame is one at which its ideal wheel stands within half a frame's travel
      // (plus 3 pixels) of the span's centre column.
      const TWheelData& Ideal = Channel.Ideal[i];
      ASSERT_EQ(Ideal.car, W.car);
      ASSERT_EQ(Ideal.axel, W.axel);
      EXPECT_LE(std::fabs(ColumnInFrame(Ideal, W.Frame) - 160), kSpeed / 2.0 + 3)
          << "frame " << W.Frame << ", ideal wheel at " << Ideal.X;
    }
  }
}

}  // namespace
}  // namespace orvo
