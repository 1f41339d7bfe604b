// TAVGImgConstruct: the average-image stage of a channel. From the whole video it builds the
// background image (AVGImg, rounded) and every frame's total absolute deviation from it
// (avgimgerrors). It reads and writes only its channel's task record, which it does not own;
// its statistics buffers live for one run of the stage.
#pragma once

#include "shell/stage_worker.h"
#include "shell/task_results.h"

namespace orvo {

class TAVGImgConstruct final : public TStageWorker {
 public:
  // Starts the stage at once; the owner frees the worker after "AVG IMAGE" arrives.
  explicit TAVGImgConstruct(PTaskResults Task);
  ~TAVGImgConstruct() override;

 private:
  void Execute() override;
};

}  // namespace orvo
