// Stages that fail, cannot start or are asked to stop: each channel's chain ends with the
// reason shown and logged, the other channel goes on, and the controller can always be closed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "diagnostics/global_error_manager.h"
#include "shell/controller_fixture.h"

namespace orvo {
namespace {

using testing::ControllerTest;
using testing::TRecordingView;

TEST_F(ControllerTest, AFailingStageIsShownAndTheOtherChannelGoesOn) {
  Generate();
  Factory.FailAt = std::make_pair(0, stAvg);
  ASSERT_TRUE(Controller.Button1Click());
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  EXPECT_EQ(Controller.Failure(0), "Channel L, stage \"AVG IMAGE\" failed: stand-in failure");
  EXPECT_TRUE(Controller.StageSucceeded(1, stDiameter));
  EXPECT_FALSE(Controller.WorkersAlive());
  EXPECT_EQ(View.ResultsShown, 0);  // the final join never completes
  EXPECT_TRUE(View.CanRec);         // but the user may try again
}

TEST_F(ControllerTest, AStageThatIsNotBuiltEndsTheChainWithAReason) {
  Factory.NotBuilt = stDiameter;
  Generate();
  ASSERT_TRUE(Controller.Button1Click());
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  EXPECT_EQ(Controller.Failure(1),
            "Channel R, stage \"DIAMETER FIND\" failed: stage \"DIAMETER FIND\" is not built yet");
}

TEST_F(ControllerTest, AWorkerThatCannotStartFailsItsChannel) {
  Generate();
  Factory.ThrowOnCreate = stSpeed;
  ASSERT_TRUE(Controller.Button1Click());
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  EXPECT_EQ(Controller.Failure(0),
            "Channel L, stage \"CALC SPEED\" failed: stand-in factory error");
  EXPECT_TRUE(View.CanRec);
  // The view is told each stage's start before its end, also of the stage that could not start
  // (the runner's stage lines follow these).
  EXPECT_NE(std::find(View.Started.begin(), View.Started.end(), std::pair{0, stSpeed}),
            View.Started.end());
  EXPECT_TRUE(View.EveryEndWasStarted());
}

TEST_F(ControllerTest, AFailedRecognitionRunIsShownAndTheChainGoesOn) {
  Generate();
  Factory.FailAt = std::make_pair(0, stRecognize);
  Factory.Hold[1][stDiameter].Set(false);  // the right channel is still measuring meanwhile
  ASSERT_TRUE(Controller.Button1Click());
  PumpUntil([&] { return Controller.ChainEnded(0); });
  const TStageEnd& Failed = Controller.StageEnd(0, stRecognize);
  EXPECT_TRUE(Failed.Ended);
  EXPECT_EQ(Failed.Outcome, soFailed);
  EXPECT_EQ(Failed.Text, "stand-in failure");
  EXPECT_EQ(Controller.FailedStage(0), stRecognize);
  EXPECT_EQ(View.Status, "Channel L, stage \"TRAIN RECOGNIZE\" failed: stand-in failure");
  const TRecordingView::TEnd Shown{0, stRecognize, soFailed, "stand-in failure"};
  EXPECT_NE(std::find(View.Ends.begin(), View.Ends.end(), Shown), View.Ends.end());
  EXPECT_FALSE(Controller.WheelsThrd[0]);  // freed on its completion message
  EXPECT_FALSE(Controller.CircleThrd[0]);  // the failed channel's chain stops there
  Factory.Hold[1][stDiameter].Set(true);
  PumpUntil([&] { return Controller.ChainEnded(1); });
  EXPECT_TRUE(Controller.StageSucceeded(1, stDiameter));
  EXPECT_FALSE(Controller.StageEnd(0, stDiameter).Ended);
  EXPECT_FALSE(Controller.ChannelSucceeded(0));
  EXPECT_TRUE(Controller.ChannelSucceeded(1));
  // The summary of both channels replaces the failure line and stays until the next command.
  EXPECT_EQ(View.Status,
            "Recognition: L failed in TRAIN RECOGNIZE: stand-in failure; R 1 axles, 1 wagons");
  EXPECT_TRUE(View.CanGen && View.CanRec);
  Controller.TimerVideoTimer();
  EXPECT_EQ(View.Status, Controller.RecognitionSummary());
}

// A progress window nobody serves: every blocking send waits until its stop is requested.
class TUnservedWindow : public TMessageWindow {
 public:
  TUnservedWindow() : FQueue([](unsigned, PTrainMassageInfo) {}) {}
  void SendMessage(unsigned Msg, PTrainMassageInfo Info, std::stop_token Stop) override {
    ++Sends;
    FQueue.SendMessage(Msg, std::move(Info), Stop);
  }
  void PostMessage(unsigned Msg, PTrainMassageInfo Info) override {
    FQueue.PostMessage(Msg, std::move(Info));
  }
  void Serve() { FQueue.ProcessMessages(); }
  std::atomic<int> Sends{0};

 private:
  TMessageQueueWindow FQueue;
};

TEST(ControllerShutdown, TheDestructorReturnsWhileTheEmulatorIsBlockedInASend) {
  TStandInFactory Factory;
  TRecordingView View;
  TUnservedWindow Progress;
  TMessageQueueWindow Main([](unsigned, PTrainMassageInfo) {});
  SetProgressWindow(&Progress);
  SetMainWindow(&Main);
  auto Controller = std::make_unique<TPipelineController>(Factory, View);
  ASSERT_TRUE(Controller->MakeBtnClick(7, 7));
  for (int i = 0; i < 2000 && Progress.Sends < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Progress.Sends, 2);  // both emulators wait for the progress window
  auto Destroyed = std::async(std::launch::async, [&] { Controller.reset(); });
  const bool Returned = Destroyed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(Returned) << "the controller's destructor waits for a message nobody handles";
  while (!Returned && Destroyed.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
    Progress.Serve();  // release the workers so that the test itself can end
  SetProgressWindow(nullptr);
  SetMainWindow(nullptr);
}

// The program-wide event log written to a file of its own while the test runs.
class TLogToFile {
 public:
  TLogToFile()
      : FPath(std::filesystem::temp_directory_path() /
              ("orvo-controller-" + std::to_string(::getpid()) + ".log")),
        FPrevious(SetGlobalErrorManager(std::make_shared<tErrorManager>(FPath.string()))) {}
  ~TLogToFile() {
    SetGlobalErrorManager(FPrevious);
    std::filesystem::remove(FPath);
  }
  std::string Text() const {
    std::ifstream In(FPath, std::ios::binary);
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
  }

 private:
  std::filesystem::path FPath;
  std::shared_ptr<tErrorManager> FPrevious;
};

TEST_F(ControllerTest, StagesAskedToStopEndStoppedNotFailedOrDoneAndAreLoggedSo) {
  const TLogToFile Log;
  Generate();
  // The left average image is held through the stop request; the right one ends at once.
  Factory.Hold[0][stAvg].Set(false);
  Factory.Hold[0][stAvg].SetHeedsStop(false);
  Factory.Gate.Set(false);
  ASSERT_TRUE(Controller.Button1Click());
  Controller.RequestStopAll("the main window was closed");
  Controller.RequestStopAll("a later reason");  // the first stop's reason stays
  Factory.Hold[0][stAvg].Set(true);
  Factory.Gate.Set(true);
  PumpUntil([&] {
    return Controller.ChainEnded(0) && Controller.ChainEnded(1) && !Controller.WorkersAlive();
  });
  const std::string Reason = "the main window was closed";
  for (int c = 0; c < 2; ++c) {
    // The stand-ins report done once stopped: a stage that may have ended early counts as none.
    const TStageEnd& Avg = Controller.StageEnd(c, stAvg);
    EXPECT_TRUE(Avg.Ended);
    EXPECT_EQ(Avg.Outcome, soStopped);
    EXPECT_EQ(Avg.Text, Reason);
    EXPECT_FALSE(Controller.StageCompleted(c, stAvg));
    EXPECT_FALSE(Controller.StageSucceeded(c, stAvg));
    EXPECT_EQ(Controller.StoppedStage(c), std::optional<TStage>(stAvg));
    EXPECT_FALSE(Controller.FailedStage(c));
    EXPECT_TRUE(Controller.Failure(c).empty());
    EXPECT_FALSE(Controller.ChannelSucceeded(c));
  }
  EXPECT_EQ(Factory.Created[stSpeed].load(), 0);
  EXPECT_EQ(Controller.ChannelSummary(0), "L stopped in AVG IMAGE: " + Reason);
  EXPECT_EQ(View.Status, "Recognition: L stopped in AVG IMAGE: " + Reason +
                             "; R stopped in AVG IMAGE: " + Reason);
  using TEnd = TRecordingView::TEnd;
  EXPECT_NE(std::find(View.Ends.begin(), View.Ends.end(), TEnd{0, stAvg, soStopped, Reason}),
            View.Ends.end());
  EXPECT_STREQ(StageOutcomeName(soStopped), "stopped");
  const std::string Text = Log.Text();
  EXPECT_NE(Text.find("Channel L, stage \"AVG IMAGE\" stopped: " + Reason), std::string::npos)
      << Text;
  EXPECT_NE(Text.find("Channel R, stage \"AVG IMAGE\" stopped: " + Reason), std::string::npos)
      << Text;
  EXPECT_EQ(Text.find("failed"), std::string::npos) << Text;
  // The next command runs in full again.
  ASSERT_TRUE(Controller.Button1Click());
  PumpUntil([&] {
    return Controller.ChainEnded(0) && Controller.ChainEnded(1) && !Controller.WorkersAlive();
  });
  EXPECT_TRUE(Controller.StageSucceeded(0, stDiameter));
  EXPECT_FALSE(Controller.StoppedStage(0));
}

}  // namespace
}  // namespace orvo
