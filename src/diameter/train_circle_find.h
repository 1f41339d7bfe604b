// TTrainCircleFind: the diameter stage of a channel. For every recognised wheel it searches the
// wheel circle in the wheel's frame minus the average image, writes position, radius and the
// wheel and axle-box temperatures back into the wheel record, and records the found circle as a
// mark in the task record (drawn when the frame is shown; the frames' samples stay as they are).
// It works on its channel's task record, which it does not own.
#pragma once

#include "shell/center_wheel_in.h"
#include "shell/stage_worker.h"
#include "shell/task_results.h"

namespace orvo {

// The search window of a run: FirstLine = RailLine, MinDiameter = Diameter, MaxDiameter =
// Round(1.4 * Diameter). A nominal diameter outside the prepared 40..120 is refused.
TCenterWheelIn DiameterSearchWindow(const TTaskResults& Task);

class TTrainCircleFind final : public TStageWorker {
 public:
  // Starts the stage at once; the owner frees the worker after "DIAMETER FIND" arrives.
  explicit TTrainCircleFind(PTaskResults Task);
  ~TTrainCircleFind() override;

 private:
  void Execute() override;
};

}  // namespace orvo
