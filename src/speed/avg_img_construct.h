// TAVGImgConstruct: the average-image stage of a channel. From the whole video it builds the
// background image (AVGImg, rounded) and every frame's total absolute deviation from it
// (avgimgerrors). It reads and writes only its channel's task record, which it does not own;
// its statistics buffers live for one run of the stage.
#pragma once

#include <functional>

#include "shell/stage_worker.h"
#include "shell/task_results.h"

namespace orvo {

// What the stage's passes ask of their runner: whether a stop was requested (asked before every
// frame of each pass, in frame order), where the progress percentages go, and how many threads
// the passes may share their work out over (0: CoresPerChannel()).
struct TAvgImgControl {
  std::function<bool()> Stopped;
  std::function<void(int Percent)> Progress;
  int Threads = 0;
};

// The stage body without its thread: the three passes over Task's video, AVGImg and
// avgimgerrors written. Empty members of Control mean "never stopped" and "no progress".
// Throws std::invalid_argument when the video holds fewer than FramesCount frames.
void ConstructAvgImg(TTaskResults& Task, const TAvgImgControl& Control);

class TAVGImgConstruct final : public TStageWorker {
 public:
  // Starts the stage at once; the owner frees the worker after "AVG IMAGE" arrives.
  explicit TAVGImgConstruct(PTaskResults Task);
  ~TAVGImgConstruct() override;

 private:
  void Execute() override;
};

}  // namespace orvo
