/*
 * Runs the body on the worker's own thread and forwards only changed percentages, then the
 * completion message.
 */
#include "shell/files_worker.h"

#include <stdexcept>

#include "shell/stage_messages.h"

namespace orvo {

TFilesWorker::TFilesWorker(TBody Body, bool Stoppable)
    : TStageWorker(nullptr, kTrainFiles), FBody(std::move(Body)), FStoppable(Stoppable) {
  // Started last, because the new thread reads the members set above.
  Start();
}

TFilesWorker::~TFilesWorker() {
  // Waits here because the body and the counters are destroyed before the base class.
  WaitFor();
}

void TFilesWorker::Execute() {
  ReportFilesProgress("", 0);
  FBody([this](int Done, int Total) {
    if (FStoppable && Terminated()) throw std::runtime_error(kFilesStoppedText);
    // 1 of 3 gives 33; a Total of 0 gives 0.
    const int Percent = Total > 0 ? static_cast<int>(100LL * Done / Total) : 0;
    if (Percent == FPercent) return;
    FPercent = Percent;
    ReportFilesProgress("", static_cast<uint8_t>(Percent));
  });
  ReportStageDone(kTrainFiles, "", 0, 0);
}

}  // namespace orvo
