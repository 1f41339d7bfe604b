// Both speed stages on one channel of the default train (speed 7, 7 wagons, a fixed seed), as the
// workers run them: the train moves 7 columns a frame toward lower columns.
#include <gtest/gtest.h>

#include "emulator/virtual_train.h"
#include "speed/avg_img_construct.h"
#include "speed/train_speed_calc.h"
#include "speed_test_support.h"

namespace orvo {
namespace {

TEST(DefaultTrain, TheSpeedStagesMeasureSevenColumnsAFrame) {
  speed_test::TTempFolders Folders;
  auto Task = speed_test::MakeTask({});
  GenerateVirtualTrain({.RailLine = Task->RailLine, .Seed = 1}, *Task);
  Task->Video->FileName = VideoFileName(0);
  Task->FramesCount = Task->Video->Count();
  const int N = Task->FramesCount;
  ASSERT_EQ(N, 1310);

  auto Received = speed_test::RunStage<TAVGImgConstruct>(Task.get());
  ASSERT_EQ(Received.back().Msg, WM_STAGE_DONE) << Received.back().Info.LogMessage;
  Received = speed_test::RunStage<TTrainSpeedCalc>(Task.get());
  ASSERT_EQ(Received.back().Msg, WM_STAGE_DONE) << Received.back().Info.LogMessage;

  EXPECT_NEAR(Task->AverageSpeed, -7, 0.1);
  EXPECT_NEAR(Task->speed[N - 1], -7.0 * N, 0.01 * 7 * N);
}

}  // namespace
}  // namespace orvo
