// The controller's tests' shared pieces: a view that records what it is told, and a controller
// over the stand-in stages whose messages the test hands it from a queue of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "shell/message_queue.h"
#include "shell/pipeline_controller.h"
#include "support/stand_in_stages.h"

namespace orvo::testing {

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
      if (std::count(Started.begin(), Started.end(), std::pair{Ends[i].Channel, Ends[i].Stage}) !=
          1)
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
    PumpUntil([&] {
      return Controller.StageSucceeded(0, stEmul) && Controller.StageSucceeded(1, stEmul);
    });
  }
  void WaitForFiles() {
    PumpUntil([&] { return !Controller.FilesBusy(); });
  }

  TStandInFactory Factory;
  TRecordingView View;
  TMessageQueueWindow Queue;
  TPipelineController Controller;
};

}  // namespace orvo::testing
