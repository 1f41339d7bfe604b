// The files worker: a train opened or saved beside the window, every command that would replace
// the train refused meanwhile, and a stop that ends an opening but lets a save finish.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/controller_fixture.h"

namespace orvo {
namespace {

using testing::ControllerTest;
using testing::TRecordingView;

// A train as a folder would give it: Frames frames a channel, each filled with its index.
TLoadedTrain LoadedTrain(int Frames) {
  TLoadedTrain Train;
  for (int c = 0; c < 2; ++c) {
    Train.Channel[c].Video = std::make_unique<TVideo>();
    for (int i = 0; i < Frames; ++i) Train.Channel[c].Video->AddFrame()->fill(uint16_t(i));
  }
  Train.GroundTruth = true;
  Train.Speed = 5;
  Train.Wagons = 1;
  Train.Seeds = {4, 5};
  Train.RailLine = kRailLine;
  Train.Diameter = kDiameter;
  return Train;
}

TEST_F(ControllerTest,
       ASaveRunsOnTheFilesWorkerWhileEveryCommandThatWouldReplaceTheTrainIsRefused) {
  Generate();
  Factory.Gate.Set(false);
  std::atomic<int> Read{-1};
  ASSERT_TRUE(Controller.StartSave("/saved", [&](const TFilesProgress& Progress) {
    Progress(1, 2);
    Factory.Gate.Wait({});
    Read = Controller.Task[0].Video->Count();  // the worker reads the train
    Progress(2, 2);
  }));
  EXPECT_TRUE(Controller.FilesBusy());
  EXPECT_EQ(Controller.FilesTask(), TFilesTask::ftSave);
  EXPECT_FALSE(Controller.WorkersAlive());  // no stage runs
  EXPECT_FALSE(View.CanGen);
  EXPECT_FALSE(View.CanRec);
  EXPECT_TRUE(View.CanPlay);  // the frames are only read: playback may go on
  EXPECT_EQ(View.Status, "Saving the train to /saved");
  const std::string Why = " refused: the train is being saved";
  EXPECT_FALSE(Controller.MakeBtnClick(7, 7));
  EXPECT_EQ(View.Status, "Generation" + Why);
  EXPECT_FALSE(Controller.Button1Click());
  EXPECT_EQ(View.Status, "Recognition" + Why);
  EXPECT_FALSE(
      Controller.StartOpen("/other", [](const TFilesProgress&) { return LoadedTrain(1); }));
  EXPECT_EQ(View.Status, "Opening" + Why);
  EXPECT_FALSE(Controller.StartSave("/other", [](const TFilesProgress&) {}));
  EXPECT_EQ(View.Status, "Saving" + Why);
  EXPECT_FALSE(Controller.OpenTrain(LoadedTrain(1)));
  EXPECT_EQ(View.Status, "Opening" + Why);
  EXPECT_FALSE(Controller.ClearVideo());
  EXPECT_EQ(Factory.Created[stEmul].load(), 2);
  EXPECT_EQ(Factory.Created[stAvg].load(), 0);
  Factory.Gate.Set(true);
  WaitForFiles();
  EXPECT_EQ(Read.load(), kStandInFrames[0]);
  EXPECT_EQ(View.Status, "Train saved to /saved");
  using TEnd = TRecordingView::TFilesEnd;
  EXPECT_EQ(View.Files, std::vector<TEnd>({{TFilesTask::ftSave, soDone, ""}}));
  EXPECT_EQ(Controller.FilesTask(), TFilesTask::ftNone);
  EXPECT_TRUE(View.CanGen && View.CanRec);
  EXPECT_EQ(Controller.Task[0].Video->Count(), kStandInFrames[0]);
  // A save that fails says so with its error, on the status line and in its end.
  ASSERT_TRUE(Controller.StartSave("/full", [](const TFilesProgress&) {
    throw std::runtime_error("Cannot write file /full/L/000003.png");
  }));
  WaitForFiles();
  const std::string Failed = "Save failed: Cannot write file /full/L/000003.png";
  EXPECT_EQ(View.Status, Failed);
  EXPECT_EQ(View.Files.back(), (TEnd{TFilesTask::ftSave, soFailed, Failed}));
  EXPECT_TRUE(View.CanGen);
}

TEST_F(ControllerTest, AnOpenedTrainTakesThePlaceOfTheCurrentOneOnlyOnceItsWorkerHasEnded) {
  Generate();
  Factory.Gate.Set(false);
  ASSERT_TRUE(Controller.StartOpen("/opened", [&](const TFilesProgress&) {
    Factory.Gate.Wait({});
    return LoadedTrain(3);
  }));
  EXPECT_EQ(Controller.FilesTask(), TFilesTask::ftOpen);
  EXPECT_FALSE(View.CanGen);
  EXPECT_EQ(View.Status, "Opening the train in /opened");
  const std::string Why = " refused: a train is being opened";
  EXPECT_FALSE(Controller.MakeBtnClick(7, 7));
  EXPECT_EQ(View.Status, "Generation" + Why);
  EXPECT_FALSE(
      Controller.StartOpen("/other", [](const TFilesProgress&) { return LoadedTrain(1); }));
  EXPECT_EQ(View.Status, "Opening" + Why);
  Factory.Gate.Set(true);
  View.Tabs.clear();
  WaitForFiles();
  // Shown as a generated train is: the video, its track bar, playback.
  EXPECT_EQ(Controller.Task[0].Video->Count(), 3);
  EXPECT_EQ((*Controller.Task[1].Video->GetPFrame(2))[0], 2);
  EXPECT_EQ(View.Status, "Train opened");
  EXPECT_EQ(View.Tabs, std::vector<int>({1}));
  EXPECT_EQ(View.TrackMax, 3);
  EXPECT_TRUE(View.Playing);
  EXPECT_EQ(Controller.Seeds(), (std::array<uint32_t, 2>{4, 5}));
  using TEnd = TRecordingView::TFilesEnd;
  EXPECT_EQ(View.Files, std::vector<TEnd>({{TFilesTask::ftOpen, soDone, ""}}));
  EXPECT_TRUE(View.CanGen && View.CanRec);
  // A folder that cannot be read leaves the train as it is.
  ASSERT_TRUE(Controller.StartOpen("/bad", [](const TFilesProgress&) -> TLoadedTrain {
    throw std::runtime_error("Frame file /bad/L/000000.png: truncated");
  }));
  WaitForFiles();
  const std::string Failed = "Open failed: Frame file /bad/L/000000.png: truncated";
  EXPECT_EQ(View.Status, Failed);
  EXPECT_EQ(View.Files.back(), (TEnd{TFilesTask::ftOpen, soFailed, Failed}));
  EXPECT_EQ(Controller.Task[0].Video->Count(), 3);
}

TEST_F(ControllerTest, AStopRequestEndsAnOpeningAtItsNextFrameButASaveRunsToItsEnd) {
  Generate();
  std::atomic<int> Steps{0};
  Factory.Gate.Set(false);
  ASSERT_TRUE(Controller.StartOpen("/o", [&](const TFilesProgress& Progress) {
    Factory.Gate.Wait({});
    Progress(1, 2);
    ++Steps;
    return LoadedTrain(1);
  }));
  Controller.RequestStopAll();
  Factory.Gate.Set(true);
  WaitForFiles();
  EXPECT_EQ(Steps.load(), 0);  // given up at its first report
  EXPECT_EQ(Controller.Task[0].Video->Count(), kStandInFrames[0]);
  // Stopped, not failed: the status line and the event log say so.
  using TEnd = TRecordingView::TFilesEnd;
  const std::string Stopped = "Open stopped: the run was asked to stop";
  EXPECT_EQ(View.Files.back(), (TEnd{TFilesTask::ftOpen, soStopped, Stopped}));
  EXPECT_EQ(View.Status, Stopped);
  Factory.Gate.Set(false);
  ASSERT_TRUE(Controller.StartSave("/s", [&](const TFilesProgress& Progress) {
    Factory.Gate.Wait({});
    for (int i = 1; i <= 3; ++i) {
      Progress(i, 3);
      ++Steps;
    }
  }));
  Controller.RequestStopAll();
  EXPECT_FALSE(Controller.AllWorkersFinished());
  Factory.Gate.Set(true);
  WaitForFiles();
  EXPECT_EQ(Steps.load(), 3);
  EXPECT_EQ(View.Status, "Train saved to /s");
}

}  // namespace
}  // namespace orvo
