// The factory of the real stage workers, shared by the window program and the headless runner:
// it is the one place that knows every stage class.
#pragma once

#include "shell/pipeline_controller.h"

namespace orvo {

class TDefaultStageFactory : public TStageWorkerFactory {
 public:
  std::unique_ptr<TStageWorker> CreateEmulator(PTaskResults Task, int Speed, uint8_t Channel,
                                               int WagCount, int TrainLength,
                                               std::optional<uint32_t> Seed) override;
  std::unique_ptr<TStageWorker> CreateAverage(PTaskResults Task) override;
  std::unique_ptr<TStageWorker> CreateSpeed(PTaskResults Task) override;
  std::unique_ptr<TStageWorker> CreateRecognition(PTaskResults Task) override;
  std::unique_ptr<TStageWorker> CreateDiameter(PTaskResults Task) override;
  uint64_t VideoBytes(int Speed, int WagCount, int SpeedEnd) override;
  uint32_t DefaultSeed() override;  // from the time of day
  // With the outline table of the program-wide circle workspace, as the diameter stage drew.
  void DrawCircleMarks(const std::vector<TCircleMark>& Marks, T320x240x16bit& Samples) override;

  // The recognition driver's switches for the workers made from now on: its debug files and
  // its run log with the inter-axle report. Both off, as in the window.
  bool RecognitionDebug = false;
  bool RecognitionLogging = false;
};

}  // namespace orvo
