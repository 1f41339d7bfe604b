// TTrainSpeedCalc: the speed stage of a channel. It measures the shift between every pair of
// consecutive frames against the average image, stores the raw speeds and match errors per
// frame, then cleans the profile into the cumulative travel and the average speed. It reads and
// writes only its channel's task record, which it does not own.
#pragma once

#include "shell/stage_worker.h"
#include "shell/task_results.h"

namespace orvo {

class TTrainSpeedCalc final : public TStageWorker {
 public:
  // Starts the stage at once; the owner frees the worker after "CALC SPEED" arrives.
  explicit TTrainSpeedCalc(PTaskResults Task);
  ~TTrainSpeedCalc() override;

 private:
  void Execute() override;
};

}  // namespace orvo
