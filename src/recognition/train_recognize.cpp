#include "recognition/train_recognize.h"

#include <exception>
#include <string>

#include "diagnostics/global_error_manager.h"
#include "recognition/recognition_driver.h"
#include "shell/stage_messages.h"
#include "shell/working_folders.h"

namespace orvo {

TTrainRecognize::TTrainRecognize(PTaskResults Task, bool Debug, bool Logging)
    : TStageWorker(Task, kStageRecognize), FDebug(Debug), FLogging(Logging) {
  Start();
}

TTrainRecognize::~TTrainRecognize() {
  WaitFor();
}

void TTrainRecognize::Execute() {
  std::string Done = kRecognizeDoneText;
  try {
    // Result 4 (no accepted sequence) ends the stage as usual.
    RecognizeTrain(Task, ExeFolder, FDebug, FLogging, StopToken());
  } catch (const std::exception& E) {
    // The controller starts the next stage only on the completion message: the failure is
    // logged and shown, and the stage still ends.
    Done = kRecognizeFailurePrefix + std::string(E.what());
    GlobalLog(Done, etError);
  }
  ReportRecognizeProgress("", Task->ChannelNum, 100, 0);
  ReportStageDone(kStageRecognize, Done, Task->ChannelNum, Task->TrainNumber);
}

}  // namespace orvo
