// TTrainSpeedCalc: the speed stage of a channel. It measures the shift between every pair of
// consecutive frames against the average image, stores the raw speeds and match errors per
// frame, then cleans the profile into the cumulative travel and the average speed. It reads and
// writes only its channel's task record, which it does not own.
#pragma once

#include <functional>

#include "shell/stage_worker.h"
#include "shell/task_results.h"

namespace orvo {

// What the shift search asks of its runner: whether a stop was requested (asked before every
// frame, in frame order), where the progress percentages go (after every hundredth frame), and
// how many threads it may share its work out over (0: CoresPerChannel()).
struct TSpeedControl {
  std::function<bool()> Stopped;
  std::function<void(int Percent)> Progress;
  int Threads = 0;
};

// The shift search of the stage without its thread: speed, errors and minerrors of frames
// 1..FramesCount-1 (the arrays hold FramesCount elements; frames after a stop keep theirs).
void SearchFrameShifts(TTaskResults& Task, const TSpeedControl& Control);

class TTrainSpeedCalc final : public TStageWorker {
 public:
  // Starts the stage at once; the owner frees the worker after "CALC SPEED" arrives.
  explicit TTrainSpeedCalc(PTaskResults Task);
  ~TTrainSpeedCalc() override;

 private:
  void Execute() override;
};

}  // namespace orvo
