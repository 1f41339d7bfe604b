// Stand-in stage workers for the tests of the controller, the runner and the windows: every
// stage reports one progress step, waits at its gates (a stop request also releases them), fills
// its part of the task record with a few small frames and wheels and posts its completion
// message. A stage can be made to fail, to be missing from the factory, or to fail being made.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/pipeline_controller.h"

namespace orvo {

// The progress percentage a stand-in reports for a stage and channel.
constexpr int StandInPercent(TStage Stage, int Channel) {
  return 20 + 15 * Stage + Channel;
}

// Frames of the stand-in videos: the left one is longer than the right one.
constexpr int kStandInFrames[2] = {6, 4};

// The level of the top-left picture pixel of stand-in frame i (its index times 10).
constexpr int StandInFrameMark(int Index) {
  return 10 * Index;
}

// The stand-in diameter stage records a circle mark in every frame, centred on frame row 120,
// column 160; the stand-in factory draws a mark as that one sample set to 255.
constexpr int kStandInMarkRow = 120, kStandInMarkColumn = 160;
constexpr int kStandInDiameterMark = kStandInMarkRow * kFrameWidth + kStandInMarkColumn;

class TStandInGate {
 public:
  void Set(bool Open);
  // Whether a stop request opens the gate for the waiting stage (it does unless a test holds a
  // stage through the stop, to keep its worker alive as long as the test needs).
  void SetHeedsStop(bool Heeds);
  // Returns when the gate is open or, while the gate heeds it, a stop was requested.
  void Wait(std::stop_token Stop);

 private:
  std::mutex FLock;
  std::condition_variable_any FChanged;
  bool FOpen = true;
  bool FHeedsStop = true;
};

class TStandInFactory final : public TStageWorkerFactory {
 public:
  std::unique_ptr<TStageWorker> CreateEmulator(PTaskResults Task, int Speed, uint8_t Channel,
                                               int WagCount, int TrainLength,
                                               std::optional<uint32_t> Seed) override;
  std::unique_ptr<TStageWorker> CreateAverage(PTaskResults Task) override;
  std::unique_ptr<TStageWorker> CreateSpeed(PTaskResults Task) override;
  std::unique_ptr<TStageWorker> CreateRecognition(PTaskResults Task) override;
  std::unique_ptr<TStageWorker> CreateDiameter(PTaskResults Task) override;
  uint64_t VideoBytes(int Speed, int WagCount, int SpeedEnd) override { return Bytes; }
  void DrawCircleMarks(const std::vector<TCircleMark>& Marks, T320x240x16bit& Samples) override;

  // Every stage waits here, then at its own channel's and stage's gate.
  TStandInGate Gate;
  TStandInGate Hold[2][5];
  // The stage of a channel that throws instead of finishing.
  std::optional<std::pair<int, TStage>> FailAt;
  // The stage of a channel that ends with a negative result: a speed stage that measured no
  // motion, a recognition whose train was not accepted (result 4, no wheel written).
  std::optional<std::pair<int, TStage>> NegativeAt;
  // The stage whose worker cannot even be made (the factory throws).
  std::optional<TStage> ThrowOnCreate;
  // The stage the factory does not have (it returns no worker).
  std::optional<TStage> NotBuilt;
  uint64_t Bytes = 0;  // what VideoBytes answers
  // Called on the controller's thread before a stage's worker is made (stage, channel).
  std::function<void(TStage, int)> OnCreate;
  std::optional<uint32_t> SeedsGiven[2];  // the seeds of the last emulators made, by channel
  std::atomic<int> Created[5] = {};

  // "<channel> <stage>" of every stage body that ran, in order; recognition adds the number of
  // wheels it found in the list (" wheels=N").
  std::vector<std::string> Log() const;
  void Record(const std::string& Line);

 private:
  std::unique_ptr<TStageWorker> Make(PTaskResults Task, TStage Stage);
  mutable std::mutex FLogLock;
  std::vector<std::string> FLog;
};

}  // namespace orvo
