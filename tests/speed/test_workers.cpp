#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "speed/avg_img_construct.h"
#include "speed/frame_shift.h"
#include "speed/train_speed_calc.h"
#include "speed_test_support.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using speed_test::MakeAveragedTask;
using speed_test::MakeTask;
using speed_test::ProgressPercents;
using speed_test::RunStage;
using speed_test::TReceived;

std::vector<T320x240x16bit> RandomFrames(int N, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  std::vector<T320x240x16bit> Frames(static_cast<size_t>(N));
  for (auto& F : Frames)
    for (auto& v : F) v = static_cast<uint16_t>(Rng() % 256);
  return Frames;
}

void ExpectCompletion(const std::vector<TReceived>& Received, const char* Stage, const char* Text,
                      int Channel, int TrainNum) {
  ASSERT_FALSE(Received.empty());
  const TReceived& Last = Received.back();
  EXPECT_EQ(Last.Msg, WM_STAGE_DONE) << Last.Info.LogMessage;
  EXPECT_EQ(Last.Info.ModuleName, Stage);
  EXPECT_EQ(Last.Info.LogMessage, Text);
  EXPECT_EQ(Last.Info.PercentComplete, 100);
  EXPECT_EQ(Last.Info.Channel, Channel);
  EXPECT_EQ(Last.Info.TrainNum, TrainNum);
  for (size_t i = 0; i + 1 < Received.size(); ++i) {
    EXPECT_EQ(Received[i].Msg, WM_STAGE_PROGRESS);
    EXPECT_EQ(Received[i].Info.ModuleName, Stage);
    EXPECT_EQ(Received[i].Info.Channel, Channel);
  }
}

class AverageImageTest : public ::testing::Test {
 protected:
  speed_test::TTempFolders Folders;
};

TEST_F(AverageImageTest, TwentyFramesGiveAZeroImage) {
  const auto Frames = RandomFrames(20, 1);
  auto Task = MakeTask(Frames, 1);
  Task->TrainNumber = 3;
  Task->AVGImg.fill(9);
  const auto Received = RunStage<TAVGImgConstruct>(Task.get());
  ExpectCompletion(Received, "AVG IMAGE", "Stop AVG", 1, 3);
  EXPECT_EQ(Received[0].Info.LogMessage, "");
  EXPECT_EQ(Received[0].Info.TrainNum, 3);
  // Third pass at frames 0 and 10: 52.5 and 77.5 round to the even neighbour.
  EXPECT_EQ(ProgressPercents(Received), (std::vector<int>{52, 78}));
  for (uint16_t v : Task->AVGImg) ASSERT_EQ(v, 0);
  ASSERT_EQ(Task->avgimgerrors.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    double Sum = 0;
    for (uint16_t v : Frames[i]) Sum += v;
    EXPECT_EQ(Task->avgimgerrors[i], Sum) << i;
  }
}

TEST_F(AverageImageTest, TwentyOneFramesAverageToFrameTen) {
  const auto Frames = RandomFrames(21, 2);
  auto Task = MakeTask(Frames);
  RunStage<TAVGImgConstruct>(Task.get());
  EXPECT_TRUE(Task->AVGImg == Frames[10]);
}

TEST_F(AverageImageTest, AStaticVideoIsItsOwnBackground) {
  auto Task = MakeTask(std::vector<T320x240x16bit>(30, RandomFrames(1, 3)[0]));
  RunStage<TAVGImgConstruct>(Task.get());
  EXPECT_TRUE(Task->AVGImg == Task->Video->Get(0));
  EXPECT_EQ(Task->avgimgerrors, std::vector<double>(30, 0.0));
}

// 120 frames of level 50; one pixel reads 200 in frames 10..19 (ten of the hundred first-pass
// frames) and 10 everywhere else: mean 29, deviation about 57.3, so only its 10s are background.
std::vector<T320x240x16bit> PassingSpot() {
  std::vector<T320x240x16bit> Frames(120);
  for (int f = 0; f < 120; ++f) {
    Frames[f].fill(50);
    Frames[f][100 * 320 + 100] = f >= 10 && f <= 19 ? 200 : 10;
  }
  return Frames;
}

TEST_F(AverageImageTest, OnlyBackgroundSamplesMakeTheAverage) {
  auto Task = MakeTask(PassingSpot());
  const auto Received = RunStage<TAVGImgConstruct>(Task.get());
  ExpectCompletion(Received, "AVG IMAGE", "Stop AVG", 0, 0);
  EXPECT_EQ(Task->AVGImg[100 * 320 + 100], 10);
  EXPECT_EQ(Task->AVGImg[0], 50);  // deviation 0 everywhere else: the plain mean
  for (int f = 0; f < 120; ++f)
    EXPECT_EQ(Task->avgimgerrors[f], f >= 10 && f <= 19 ? 190.0 : 0.0) << f;
  // First pass (0..50 %) at frame 100, third pass (50..100 %) every ten frames.
  EXPECT_EQ(ProgressPercents(Received),
            (std::vector<int>{42, 50, 55, 59, 63, 67, 71, 75, 80, 84, 88, 92, 96}));
}

TEST_F(AverageImageTest, AStopRequestEndsThePassesButNotTheStage) {
  auto Task = MakeTask(PassingSpot());
  Task->avgimgerrors.assign(120, 5.0);  // a previous run's values do not survive
  const auto Received = RunStage<TAVGImgConstruct>(
      Task.get(), [](TStageWorker& W, const TReceived&) { W.Terminate(); });
  ExpectCompletion(Received, "AVG IMAGE", "Stop AVG", 0, 0);
  EXPECT_EQ(ProgressPercents(Received), (std::vector<int>{42}));
  // Frames 10..100 seen: the plain mean (2000 + 810) / 91 = 30.9 at the spot.
  EXPECT_EQ(Task->AVGImg[100 * 320 + 100], 31);
  EXPECT_EQ(Task->AVGImg[0], 50);
  EXPECT_EQ(Task->avgimgerrors, std::vector<double>(120, 0.0));
}

class SpeedWorkerTest : public ::testing::Test {
 protected:
  speed_test::TTempFolders Folders;
};

// Frame 1 is frame 0 moved Move columns toward higher column numbers.
std::vector<T320x240x16bit> MovedPair(int Move) {
  std::vector<T320x240x16bit> Frames = RandomFrames(2, 4);
  for (int r = 0; r < 240; ++r)
    for (int c = 0; c < 320; ++c)
      Frames[1][r * 320 + c] = Frames[0][r * 320 + std::clamp(c - Move, 0, 319)];
  return Frames;
}

TEST_F(SpeedWorkerTest, TwoFramesGiveOneRawShift) {
  auto Task = MakeAveragedTask(MovedPair(3), 1);
  Task->TrainNumber = 4;
  Task->speed.assign(2, 99);  // a previous run's values do not survive
  Task->minerrors.assign(2, 99);
  const auto Received = RunStage<TTrainSpeedCalc>(Task.get());
  // Two frames are too few to clean: no speed is measured, a negative result.
  ExpectCompletion(Received, "CALC SPEED", kNoMotionText, 1, 4);
  EXPECT_EQ(Received.back().Info.Outcome, soNegative);
  ASSERT_EQ(Received.size(), 2u);
  EXPECT_EQ(Received[0].Info.LogMessage, "Speed frame");
  EXPECT_EQ(Received[0].Info.PercentComplete, 100);
  EXPECT_EQ(Received[0].Info.TrainNum, 0);
  EXPECT_EQ(Task->speed, (std::vector<int32_t>{0, 3}));
  // Early stop at shift -3: the error at shift 0, MinErr still its starting 0.
  auto Prev = std::make_unique<T320x240SmallInt>(), Cur = std::make_unique<T320x240SmallInt>();
  PrepareFrame(Task->Video->Get(0), Task->AVGImg, *Prev);
  PrepareFrame(Task->Video->Get(1), Task->AVGImg, *Cur);
  EXPECT_EQ(Task->errors, (std::vector<int32_t>{0, ShiftError(*Prev, *Cur, 0, 50)}));
  EXPECT_GT(Task->errors[1], 0);
  EXPECT_EQ(Task->minerrors, (std::vector<int32_t>{0, 0}));
}

TEST_F(SpeedWorkerTest, EqualFramesAndASingleFrame) {
  auto Task = MakeAveragedTask(RandomFrames(1, 5));
  Task->Video->Add(Task->Video->Get(0));
  Task->FramesCount = 2;
  Task->avgimgerrors.assign(2, 0.0);
  RunStage<TTrainSpeedCalc>(Task.get());
  EXPECT_EQ(Task->speed, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(Task->errors, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(Task->minerrors, (std::vector<int32_t>{0, 0}));

  Task->FramesCount = 1;
  const auto Received = RunStage<TTrainSpeedCalc>(Task.get());
  EXPECT_EQ(ProgressPercents(Received), (std::vector<int>{100}));
  EXPECT_EQ(Task->speed, (std::vector<int32_t>{0}));
}

TEST_F(SpeedWorkerTest, MissingInputFailsWithAClearError) {
  auto Task = MakeAveragedTask({});
  auto Received = RunStage<TTrainSpeedCalc>(Task.get());
  ASSERT_EQ(Received.size(), 1u);
  EXPECT_EQ(Received[0].Msg, WM_STAGE_DONE);
  EXPECT_EQ(Received[0].Info.Outcome, soFailed);
  EXPECT_NE(Received[0].Info.LogMessage.find("at least one frame"), std::string::npos);
  // Without the average stage's per-frame deviations the cleaning cannot run.
  Task = MakeTask(RandomFrames(3, 7));
  Received = RunStage<TTrainSpeedCalc>(Task.get());
  EXPECT_EQ(Received.back().Msg, WM_STAGE_DONE);
  EXPECT_EQ(Received.back().Info.Outcome, soFailed);
  EXPECT_NE(Received.back().Info.LogMessage.find("average-image errors"), std::string::npos);
}

TEST_F(SpeedWorkerTest, AStaticVideoStandsStill) {
  auto Task = MakeAveragedTask(std::vector<T320x240x16bit>(201, RandomFrames(1, 6)[0]));
  Task->AverageSpeed = 5;
  const auto Received = RunStage<TTrainSpeedCalc>(Task.get());
  ExpectCompletion(Received, "CALC SPEED", kNoMotionText, 0, 0);
  EXPECT_EQ(Received.back().Info.Outcome, soNegative);
  // Frames 100 and 200, then the report after the cleaning.
  EXPECT_EQ(ProgressPercents(Received), (std::vector<int>{50, 100, 100}));
  EXPECT_EQ(Task->speed, std::vector<int32_t>(201, 0));
  EXPECT_EQ(Task->AverageSpeed, 0);
  for (int n : {0, 1, 2}) EXPECT_TRUE(fs::exists(DeltaFileName(VideoFileName(0), n))) << n;
  for (int n : {1, 2, 3}) EXPECT_TRUE(fs::exists(PlatformFileName(VideoFileName(0), n))) << n;
}

TEST_F(SpeedWorkerTest, AStopRequestLeavesTheLaterFramesUnmeasured) {
  std::vector<T320x240x16bit> Frames(150);
  for (int f = 0; f < 150; ++f)
    for (int r = 0; r < 240; ++r)
      for (int c = 0; c < 320; ++c) Frames[f][r * 320 + c] = speed_test::Texture(c - 2 * f, r);
  auto Task = MakeAveragedTask(Frames);
  const auto Received = RunStage<TTrainSpeedCalc>(
      Task.get(), [](TStageWorker& W, const TReceived&) { W.Terminate(); });
  ExpectCompletion(Received, "CALC SPEED", "Stop speed calc", 0, 0);
  EXPECT_EQ(ProgressPercents(Received), (std::vector<int>{67, 100}));
  EXPECT_GT(Task->errors[100], 0);  // frame 100 was measured (early stop at shift -2) ...
  for (int i = 101; i < 150; ++i) ASSERT_EQ(Task->errors[i], 0) << i;  // ... the rest not
  EXPECT_EQ(Task->AverageSpeed, 2);  // the cleaning still ran on the partial table
}

// Both stages on a synthetic train passing the cameras, in either direction.
class TrainPassingTest : public ::testing::TestWithParam<int> {
 protected:
  speed_test::TTempFolders Folders;
};

TEST_P(TrainPassingTest, BothStagesMeasureTheTrainsTravel) {
  const int Speed = GetParam();
  const int N = 120;
  auto Task = MakeTask(speed_test::TrainVideo(N, Speed, 5, 150));
  ExpectCompletion(RunStage<TAVGImgConstruct>(Task.get()), "AVG IMAGE", "Stop AVG", 0, 0);
  // Frames with the train in view differ more from the background than the empty ones.
  EXPECT_GT(Task->avgimgerrors[60], 2 * Task->avgimgerrors[0]);
  ExpectCompletion(RunStage<TTrainSpeedCalc>(Task.get()), "CALC SPEED", "Stop speed calc", 0, 0);
  EXPECT_EQ(Task->errors[2], 0);   // empty frames match exactly at shift 0
  EXPECT_GT(Task->errors[40], 0);  // frames with the train in view do not
  // The frames before and after the train take the train's speed.
  EXPECT_EQ(Task->AverageSpeed, Speed);
  for (int i = 0; i < N; ++i) EXPECT_EQ(Task->speed[i], Speed * (i + 1)) << i;
}

INSTANTIATE_TEST_SUITE_P(Directions, TrainPassingTest, ::testing::Values(7, -5));

}  // namespace
}  // namespace orvo
