// Stand-in workers for the window tests: every stage reports one progress step, waits at a gate
// the test opens (a stop request also releases it), fills its part of the task record with a few
// small frames and wheels and posts its completion message. One stage can be made to fail.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "shell/pipeline_controller.h"

namespace orvo {

// The progress percentage a stand-in reports for a stage and channel.
constexpr int StandInPercent(TStage Stage, int Channel) {
  return 20 + 15 * Stage + Channel;
}

// Frames of the stand-in videos: the left one is longer than the right one.
constexpr int kStandInFrames[2] = {6, 4};

class TStandInGate {
 public:
  void Set(bool Open);
  // Returns when the gate is open or a stop was requested.
  void Wait(std::stop_token Stop);

 private:
  std::mutex FLock;
  std::condition_variable_any FChanged;
  bool FOpen = true;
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

  TStandInGate Gate;
  // The stage of a channel that throws instead of finishing.
  std::optional<std::pair<int, TStage>> FailAt;
  // The stage whose worker cannot even be created (the factory throws).
  std::optional<TStage> ThrowOnCreate;
  std::atomic<int> Created[5] = {};

 private:
  std::unique_ptr<TStageWorker> Make(PTaskResults Task, TStage Stage);
};

}  // namespace orvo
