// Saving and opening a train on a thread of its own, so that the window keeps turning while
// thousands of frame files are written or read. The worker runs its body once, turns the body's
// "Done of Total" reports (from the body's own helper threads too, one report at a time) into
// progress messages of "TRAIN FILES" (posted, one per percent) and
// ends with that name's completion message to the main window, as a stage worker does. A
// stoppable body (an opening) asked to stop gives up at its next report; the others (a save,
// which must be put in place whole) run to their end. The controller owns the worker and reads what
// the body left only after the completion message.
#pragma once

#include <functional>

#include "shell/stage_worker.h"

namespace orvo {

// How far the body has come: Done of Total steps.
using TFilesProgress = std::function<void(int Done, int Total)>;

// The error a stopped save or opening ends with.
inline constexpr const char* kFilesStoppedText = "stopped before all files were done";

class TFilesWorker final : public TStageWorker {
 public:
  using TBody = std::function<void(const TFilesProgress& Progress)>;
  TFilesWorker(TBody Body, bool Stoppable);
  ~TFilesWorker() override;

 protected:
  void Execute() override;

 private:
  TBody FBody;
  bool FStoppable;
  int FPercent = -1;  // the last percentage reported
};

}  // namespace orvo
