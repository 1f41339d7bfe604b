#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "diagnostics/global_error_manager.h"
#include "shell/message_queue.h"
#include "shell/pipeline_controller.h"
#include "support/stand_in_stages.h"

namespace orvo {
namespace {

class TRecordingView : public TPipelineView {
 public:
  void SelectTab(int Index) override { Tabs.push_back(Index); }
  void ShowIdealWheels(const TTextTable& L, const TTextTable& R) override {
    ++IdealShown;
    IdealLeft = L;
  }
  void ShowResultWheels(const TTextTable& L, const TTextTable& R) override {
    ++ResultsShown;
    ResultRight = R;
  }
  void ShowSpeedTable(int c, const TTextTable& T) override { SpeedRows[c] = T.size(); }
  void ShowAverageImage(int c, const TGreyBuffer&) override { ++AverageShown[c]; }
  // The top-left picture pixel (buffer line 239) carries the stand-in frame's index; the
  // stand-in diameter stage's circle mark is drawn over its own pixel.
  void ShowFrame(int c, const TGreyBuffer& P) override {
    LastFrame[c] = P[239 * 320];
    LastMark[c] = P[kStandInDiameterMark];
  }
  void SetTrackBarMax(int Max) override { TrackMax = Max; }
  void SetTrackBarPosition(int P) override { TrackPos = P; }
  void SetPlayback(bool On) override { Playing = On; }
  void ShowStatus(const std::string& Text) override { Status = Text; }
  void CommandsChanged(bool G, bool R) override { CanGen = G, CanRec = R; }
  void PlaybackAllowed(bool Allowed) override { CanPlay = Allowed; }
  struct TEnd {
    int Channel;
    TStage Stage;
    TStageOutcome Outcome;
    std::string Text;
    friend bool operator==(const TEnd&, const TEnd&) = default;
  };
  void StageStarted(int c, TStage s) override { Started.push_back({c, s}); }
  void StageEnded(int c, TStage s, TStageOutcome o, const std::string& Text) override {
    Ends.push_back({c, s, o, Text});
  }
  // Every stage told ended was told started before, once a run.
  bool EveryEndWasStarted() const {
    for (size_t i = 0; i < Ends.size(); ++i)
      if (std::count(Started.begin(), Started.end(), std::pair{Ends[i].Channel, Ends[i].Stage}) != 1)
        return false;
    return true;
  }
  struct TFilesEnd {
    TFilesTask Task;
    TStageOutcome Outcome;
    std::string Text;
    friend bool operator==(const TFilesEnd&, const TFilesEnd&) = default;
  };
  void FilesEnded(TFilesTask Task, TStageOutcome Outcome, const std::string& Text) override {
    Files.push_back({Task, Outcome, Text});
  }
  std::vector<TEnd> Ends;
  std::vector<std::pair<int, TStage>> Started;
  std::vector<TFilesEnd> Files;
  std::vector<int> Tabs;
  int IdealShown = 0, ResultsShown = 0, TrackMax = -1, TrackPos = -1;
  int AverageShown[2] = {0, 0};
  size_t SpeedRows[2] = {0, 0};
  int LastFrame[2] = {-1, -1}, LastMark[2] = {-1, -1};
  bool Playing = false, CanGen = false, CanRec = false, CanPlay = false;
  std::string Status;
  TTextTable IdealLeft, ResultRight;
};

class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest()
      : Queue([this](unsigned Msg, PTrainMassageInfo Info) {
          Controller.HandleMessage(Msg, std::move(Info));
        }),
        Controller(Factory, View) {
    SetMainWindow(&Queue);
  }
  ~ControllerTest() override { SetMainWindow(nullptr); }

  // Handles messages until Done() holds (or a generous time has passed).
  template <class F>
  void PumpUntil(F Done) {
    for (int i = 0; i < 2000 && !Done(); ++i) Queue.ProcessMessages(std::chrono::milliseconds(5));
    ASSERT_TRUE(Done());
  }
  void Generate() {
    ASSERT_TRUE(Controller.MakeBtnClick(7, 7));
    PumpUntil([&] { return Controller.StageSucceeded(0, stEmul) && Controller.StageSucceeded(1, stEmul); });
  }
  void WaitForFiles() {
    PumpUntil([&] { return !Controller.FilesBusy(); });
  }

  TStandInFactory Factory;
  TRecordingView View;
  TMessageQueueWindow Queue;
  TPipelineController Controller;
};

TEST_F(ControllerTest, GenerationJoinsBothChannelsInEitherOrder) {
  Factory.Hold[0][stEmul].Set(false);
  ASSERT_TRUE(Controller.MakeBtnClick(7, 7));
  EXPECT_EQ(Controller.Task[0].RailLine, 50);
  EXPECT_EQ(Controller.Task[1].Diameter, 60);
  EXPECT_EQ(Controller.Task[1].ChannelLetter, u'R');
  EXPECT_FALSE(View.CanGen);
  EXPECT_FALSE(Controller.MakeBtnClick(7, 7));  // refused while workers run
  EXPECT_NE(View.Status.find("refused"), std::string::npos);
  PumpUntil([&] { return Controller.StageSucceeded(1, stEmul); });
  EXPECT_FALSE(Controller.EmulThrd[1]);  // freed on its message
  EXPECT_TRUE(Controller.EmulThrd[0]);
  EXPECT_EQ(View.IdealShown, 0);         // the join waits for channel 0
  Factory.Hold[0][stEmul].Set(true);
  PumpUntil([&] { return Controller.StageSucceeded(0, stEmul); });
  EXPECT_EQ(View.IdealShown, 1);
  EXPECT_EQ(View.Tabs.back(), 1);
  EXPECT_EQ(View.TrackMax, kStandInFrames[0]);
  EXPECT_TRUE(View.Playing);
  EXPECT_TRUE(View.CanGen && View.CanRec);
  ASSERT_EQ(View.IdealLeft.size(), 3u);
  EXPECT_EQ(View.IdealLeft[1], (std::vector<std::string>{"0", "0", "1", "1", "442.5", "61", "120",
                                                         "132", "190"}));
  EXPECT_EQ(Controller.IdealWheels(0).size(), 2u);
}

TEST_F(ControllerTest, RecognitionChainRunsEachChannelAndJoinsAtTheEnd) {
  Generate();
  ASSERT_TRUE(Controller.Button1Click());
  EXPECT_FALSE(View.Playing);
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  EXPECT_FALSE(Controller.WorkersAlive());
  EXPECT_EQ(View.AverageShown[0], 1);
  EXPECT_EQ(View.SpeedRows[0], kStandInFrames[0] + 1u);  // FramesCount + 1
  EXPECT_EQ(View.SpeedRows[1], kStandInFrames[1] + 1u);
  EXPECT_EQ(View.ResultsShown, 1);
  EXPECT_TRUE(View.Playing);
  // The wheel list is emptied before recognition; the ideal copy stays.
  std::vector<std::string> Expected = {"0 EMUL",       "0 AVG IMAGE", "0 CALC SPEED",
                                       "0 TRAIN RECOGNIZE wheels=0", "0 DIAMETER FIND"};
  std::vector<std::string> Channel0;
  for (const auto& L : Factory.Log())
    if (L[0] == '0') Channel0.push_back(L);
  EXPECT_EQ(Channel0, Expected);
  EXPECT_EQ(Controller.IdealWheels(0).size(), 2u);
  EXPECT_EQ(View.ResultRight.size(), 2u);
  for (int s = 0; s < 5; ++s) EXPECT_GE(Controller.StageSeconds(1, static_cast<TStage>(s)), 0.0);
}

TEST_F(ControllerTest, MessagesForOtherChannelsOrUnknownStagesChangeNothing) {
  Generate();
  const auto Tabs = View.Tabs;
  auto Foreign = std::make_unique<TTrainMassageInfo>();
  Foreign->ModuleName = "EMUL";
  Foreign->Channel = 2;
  Controller.OnStageDone(std::move(Foreign));
  auto Unknown = std::make_unique<TTrainMassageInfo>();
  Unknown->ModuleName = "emul";
  Controller.OnStageDone(std::move(Unknown));
  EXPECT_EQ(View.Tabs, Tabs);
  EXPECT_EQ(View.IdealShown, 1);
}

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
  EXPECT_EQ(Controller.Failure(1), "Channel R, stage \"DIAMETER FIND\" failed: stage \"DIAMETER FIND\" is not built yet");
}

TEST_F(ControllerTest, AWorkerThatCannotStartFailsItsChannel) {
  Generate();
  Factory.ThrowOnCreate = stSpeed;
  ASSERT_TRUE(Controller.Button1Click());
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  EXPECT_EQ(Controller.Failure(0), "Channel L, stage \"CALC SPEED\" failed: stand-in factory error");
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

// Negative results end their stage in order: the chain goes on, but the channel is no success
// and the status line says what came out.
TEST_F(ControllerTest, NegativeResultsAreKeptAndSummarised) {
  struct TCase {
    int Channel;
    TStage Stage;
    const char* Summary;
  } Cases[] = {
      {1, stRecognize,
       "Recognition: L 1 axles, 1 wagons; R not recognised: no accepted axle sequence (result 4)"},
      {0, stSpeed,
       "Recognition: L no motion measured, 1 axles, 1 wagons; R 1 axles, 1 wagons"},
  };
  Generate();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Summary);
    Factory.NegativeAt = std::make_pair(C.Channel, C.Stage);
    ASSERT_TRUE(Controller.Button1Click());
    PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
    const TStageEnd& E = Controller.StageEnd(C.Channel, C.Stage);
    EXPECT_EQ(E.Outcome, soNegative);
    EXPECT_TRUE(Controller.StageCompleted(C.Channel, C.Stage));
    EXPECT_FALSE(Controller.StageSucceeded(C.Channel, C.Stage));
    EXPECT_TRUE(Controller.StageSucceeded(C.Channel, stDiameter));  // the chain went on
    EXPECT_TRUE(Controller.Failure(C.Channel).empty());
    EXPECT_FALSE(Controller.ChannelSucceeded(C.Channel));
    EXPECT_TRUE(Controller.ChannelSucceeded(1 - C.Channel));
    EXPECT_EQ(View.ResultsShown, 1);
    View.ResultsShown = 0;
    EXPECT_EQ(View.Status, C.Summary);
    EXPECT_EQ(View.Ends.end()[-1].Stage, stDiameter);
  }
}

// A chain that ends at recognition succeeds on a channel exactly when its train was accepted:
// the diameter stage that did not run is not asked for, a train not accepted is no success.
TEST_F(ControllerTest, AChainEndingAtRecognitionSucceedsWhenTheTrainIsAccepted) {
  Controller.SetLastStage(stRecognize);
  Generate();
  Factory.NegativeAt = std::make_pair(1, stRecognize);
  ASSERT_TRUE(Controller.Button1Click());
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  EXPECT_FALSE(Controller.StageEnd(0, stDiameter).Ended);
  ASSERT_TRUE(Controller.Task[0].Recognition && Controller.Task[0].Recognition->Accepted());
  EXPECT_TRUE(Controller.ChannelSucceeded(0));
  ASSERT_TRUE(Controller.Task[1].Recognition);
  EXPECT_FALSE(Controller.Task[1].Recognition->Accepted());
  EXPECT_FALSE(Controller.ChannelSucceeded(1));
}

TEST_F(ControllerTest, NoResultOfAnEarlierRunSurvivesIntoTheNextOne) {
  Generate();
  ASSERT_TRUE(Controller.Button1Click());
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  ASSERT_TRUE(Controller.Task[0].Recognition);
  ASSERT_FALSE(Controller.Task[0].CircleMarks.empty());
  Controller.Task[0].AverageSpeed = -7;  // as a speed stage leaves it
  Controller.Task[0].MaximumSpeed = 10;
  Factory.Hold[0][stAvg].Set(false);
  ASSERT_TRUE(Controller.Button1Click());
  // The speeds of the earlier run and its outcome are gone.
  EXPECT_EQ(Controller.Task[0].AverageSpeed, 0);
  EXPECT_EQ(Controller.Task[0].MaximumSpeed, 0);
  EXPECT_TRUE(Controller.Task[0].speed.empty());
  EXPECT_FALSE(Controller.Task[0].Recognition);
  EXPECT_TRUE(Controller.Task[0].CircleMarks.empty());
  EXPECT_FALSE(Controller.StageEnd(0, stSpeed).Ended);
  EXPECT_TRUE(Controller.StageSucceeded(0, stEmul));
  Factory.Hold[0][stAvg].Set(true);
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  ASSERT_FALSE(Controller.Task[1].CircleMarks.empty());
  Generate();  // a new train: no mark of the old one over its frames
  EXPECT_TRUE(Controller.Task[1].CircleMarks.empty());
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

TEST_F(ControllerTest, LastStageStopsTheChainThere) {
  Generate();
  Controller.SetLastStage(stSpeed);
  ASSERT_TRUE(Controller.Button1Click());
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  EXPECT_FALSE(Controller.StageSucceeded(0, stRecognize));
  // "CALC SPEED" empties the wheel list as in the whole chain; the ideal copy stays.
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(Controller.Task[c].Wheels->Count(), 0) << c;
    EXPECT_EQ(Controller.IdealWheels(c).size(), 2u) << c;
  }
}

TEST_F(ControllerTest, PlaybackLoopsOverTheLeftChannelAndTheRightOneFreezes) {
  Generate();
  for (int i = 0; i < 5; ++i) Controller.TimerVideoTimer();
  EXPECT_EQ(Controller.CurrentFrame, 5);
  EXPECT_EQ(View.TrackPos, 5);
  EXPECT_EQ(View.LastFrame[0], StandInFrameMark(5));
  EXPECT_EQ(View.LastFrame[1], StandInFrameMark(3));  // last frame of the shorter right video
  Controller.TimerVideoTimer();
  EXPECT_EQ(Controller.CurrentFrame, 0);
  Controller.FilmPositionChange(kStandInFrames[0]);  // the bar's maximum draws nothing
  EXPECT_EQ(View.LastFrame[0], StandInFrameMark(0));
  Controller.Button3Click();
  Controller.TimerVideoTimer();
  EXPECT_EQ(Controller.CurrentFrame, kStandInFrames[0]);
  EXPECT_TRUE(Controller.ClearVideo());
  Controller.Button2Click();  // no video: nothing to play
  Controller.TimerVideoTimer();
  Controller.FilmPositionChange(1);
  EXPECT_FALSE(View.Playing);
}

// The diameter stage records its circle marks while it runs: "Play", the timer and the track
// bar must leave the frames and the marks alone until the chain has ended (under
// ThreadSanitizer a draw during the stage is a reported race).
TEST_F(ControllerTest, NoPlaybackWhileTheChainRuns) {
  Generate();
  EXPECT_TRUE(View.CanPlay);
  Factory.Hold[0][stDiameter].Set(false);
  Factory.Hold[1][stDiameter].Set(false);
  ASSERT_TRUE(Controller.Button1Click());
  EXPECT_FALSE(View.CanPlay);
  EXPECT_FALSE(View.Playing);
  PumpUntil([&] { return Controller.CircleThrd[0] && Controller.CircleThrd[1]; });
  View.LastFrame[0] = View.LastFrame[1] = -1;
  View.TrackPos = -1;
  Factory.Hold[0][stDiameter].Set(true);  // channel 0 records its marks now
  for (int i = 0; i < 50; ++i) {
    Controller.Button2Click();
    Controller.TimerVideoTimer();
    Controller.FilmPositionChange(i % kStandInFrames[0]);
    EXPECT_FALSE(View.Playing);
    EXPECT_FALSE(View.CanPlay);
  }
  EXPECT_EQ(View.LastFrame[0], -1);
  EXPECT_EQ(View.LastFrame[1], -1);
  EXPECT_EQ(View.TrackPos, -1);
  Factory.Hold[1][stDiameter].Set(true);
  PumpUntil([&] { return Controller.ChainEnded(0) && Controller.ChainEnded(1); });
  // Both chains ended: playback restarts by itself and shows the frames with their marks drawn
  // over them; the stored frames stay as generated.
  EXPECT_TRUE(View.Playing);
  EXPECT_TRUE(View.CanPlay);
  Controller.TimerVideoTimer();
  EXPECT_EQ(View.LastFrame[0], StandInFrameMark(Controller.CurrentFrame));
  EXPECT_EQ(View.LastMark[0], 255);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kStandInFrames[c]; ++i)
      EXPECT_EQ((*Controller.Task[c].Video->GetPFrame(i))[kStandInDiameterMark], 0);
  // "Show circle marks" unchecked: the current frame is shown again without them, and back.
  Controller.SetShowMarks(false);
  EXPECT_EQ(View.LastMark[0], 0);
  EXPECT_EQ(View.LastMark[1], 0);
  EXPECT_EQ(Controller.RenderFrame(1, 2)[kStandInDiameterMark], 0);
  Controller.SetShowMarks(true);
  EXPECT_EQ(View.LastMark[0], 255);
  EXPECT_EQ(Controller.RenderFrame(1, 2)[kStandInDiameterMark], 255);
  // The samples a colour view maps carry the same marks; the stored frame stays as it was.
  auto Samples = std::make_unique<T320x240x16bit>();
  Controller.RenderSamples(1, 2, *Samples);
  EXPECT_EQ((*Samples)[kStandInDiameterMark], 255);
  EXPECT_EQ((*Controller.Task[1].Video->GetPFrame(2))[kStandInDiameterMark], 0);
  const TGreyBuffer& Grey = Controller.RenderFrame(1, 2);
  for (int i = 0; i < kFramePixels; ++i) ASSERT_EQ(Grey[size_t(i)], (*Samples)[size_t(i)] & 0xFF);
}

TEST_F(ControllerTest, ATrainTooBigForMemoryIsRefusedBeforeAnythingStarts) {
  Factory.Bytes = uint64_t(1) << 62;
  EXPECT_FALSE(Controller.MakeBtnClick(1, 60));
  EXPECT_FALSE(Controller.WorkersAlive());
  EXPECT_EQ(View.Status.rfind("Virtual train refused: needs ", 0), 0u) << View.Status;
  EXPECT_NE(View.Status.find(" MB available ("), std::string::npos);
  for (int c = 0; c < 2; ++c)  // both channels' generation fails with the refusal
    EXPECT_NE(Controller.Failure(c).find(View.Status), std::string::npos) << Controller.Failure(c);
}

// The window generates anew while a train is loaded: its videos are freed at the generation, so
// they count as available.
TEST_F(ControllerTest, TheNextGenerationCountsThePresentVideosAsComingBack) {
  constexpr uint64_t PerChannel = uint64_t(300) << 20;
  Factory.Bytes = PerChannel;
  uint64_t AvailableKb = 0;
  TMemoryReaders System;
  System.ReadText = [&](const std::string& Path) -> std::optional<std::string> {
    if (Path != "/proc/meminfo") return std::nullopt;
    return "MemTotal: 99999999 kB\nMemAvailable: " + std::to_string(AvailableKb) + " kB\n";
  };
  System.SoftLimit = [](int) -> std::optional<uint64_t> { return std::nullopt; };
  Controller.SetMemoryReaders(System);
  const uint64_t Needs = RunPeakBytes(2 * PerChannel);
  AvailableKb = Needs / 1024 + 1;
  Generate();
  const uint64_t Videos = uint64_t(kStandInFrames[0] + kStandInFrames[1]) * kFrameBytes;
  AvailableKb = (Needs - Videos) / 1024 + 1;
  Generate();
  AvailableKb = (Needs - Videos) / 1024 - 1;
  EXPECT_FALSE(Controller.MakeBtnClick(7, 7));
  EXPECT_EQ(View.Status.rfind("Virtual train refused: needs 1,326 MB, 1,325 MB available "
                              "(system memory)", 0), 0u) << View.Status;
}

}  // namespace
}  // namespace orvo

namespace orvo {
namespace {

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

namespace orvo {
namespace {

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
