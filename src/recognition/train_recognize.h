// TTrainRecognize: the "TRAIN RECOGNIZE" stage of a channel. It runs the recognition driver on
// its channel's task record (which it does not own), then reports the end of the stage: done
// when the train was accepted, a negative result with its reason when it was not (the chain
// goes on to the diameters). A failure that leaves the driver (a missing or broken wagon
// catalogue) ends the stage as failed, with the error's text.
#pragma once

#include "shell/stage_messages.h"

#include "shell/stage_worker.h"
#include "shell/task_results.h"

namespace orvo {

// The completion text of a stage whose train was accepted.
inline constexpr const char* kRecognizeDoneText = "Stop train recognize";
// The failure text of a run ended by a stop request.
inline constexpr const char* kRecognizeStoppedText = "stopped before the end of the matching";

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
