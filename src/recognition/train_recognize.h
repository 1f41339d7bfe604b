// TTrainRecognize: the "TRAIN RECOGNIZE" stage of a channel. It runs the recognition driver on
// its channel's task record (which it does not own), then reports the end of the stage. A
// failure that leaves the driver (a missing or broken wagon catalogue) is written to the event
// log and carried in the completion message, so the channel's chain still ends in order.
#pragma once

#include "shell/stage_messages.h"

#include "shell/stage_worker.h"
#include "shell/task_results.h"

namespace orvo {

// The completion text of the stage, and the start of the completion text of a run whose driver
// failed: kRecognizeFailurePrefix followed by the error text.
inline constexpr const char* kRecognizeDoneText = "Stop train recognize";

class TTrainRecognize final : public TStageWorker {
 public:
  // Starts the stage at once; the owner frees the worker after "TRAIN RECOGNIZE" arrives.
  // Debug and Logging are the driver's switches (the window leaves both off).
  explicit TTrainRecognize(PTaskResults Task, bool Debug = false, bool Logging = false);
  ~TTrainRecognize() override;

 private:
  void Execute() override;
  const bool FDebug;
  const bool FLogging;
};

}  // namespace orvo
