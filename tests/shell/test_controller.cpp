// The controller's chain of stages: generation and recognition joined over both channels, the
// last stage chosen, negative results, playback, and a train refused before it is generated.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/controller_fixture.h"

namespace orvo {
namespace {

using testing::ControllerTest;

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
  EXPECT_EQ(View.IdealShown, 0);  // the join waits for channel 0
  Factory.Hold[0][stEmul].Set(true);
  PumpUntil([&] { return Controller.StageSucceeded(0, stEmul); });
  EXPECT_EQ(View.IdealShown, 1);
  EXPECT_EQ(View.Tabs.back(), 1);
  EXPECT_EQ(View.TrackMax, kStandInFrames[0]);
  EXPECT_TRUE(View.Playing);
  EXPECT_TRUE(View.CanGen && View.CanRec);
  ASSERT_EQ(View.IdealLeft.size(), 3u);
  EXPECT_EQ(View.IdealLeft[1],
            (std::vector<std::string>{"0", "0", "1", "1", "442.5", "61", "120", "132", "190"}));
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
  std::vector<std::string> Expected = {"0 EMUL", "0 AVG IMAGE", "0 CALC SPEED",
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
  // Both messages go straight to OnStageDone, past the queue. Channel 2 lies outside 0 and 1, and
  // the lower-case "emul" shows that stage names are matched by case. Neither may run the
  // generation join again, which would select a tab and raise IdealShown to 2.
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
      {0, stSpeed, "Recognition: L no motion measured, 1 axles, 1 wagons; R 1 axles, 1 wagons"},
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
  // Each tick moves on by one frame: five go from 0 to 5, and the sixth, further down, wraps to 0.
  // The right video ends at frame 3 and stands still from there on.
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
  // 2^62 bytes per channel is beyond what a machine can hold, while the sum for both channels,
  // 2^63, still fits in uint64_t.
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
                              "(system memory)",
                              0),
            0u)
      << View.Status;
}

}  // namespace
}  // namespace orvo
