/*
 * Runs one channel's recognition as a stage worker, turning the driver's result code into a done
 * or failed message.
 */
#include "recognition/train_recognize.h"

#include <exception>
#include <string>

#include "recognition/recognition_driver.h"
#include "shell/stage_messages.h"
#include "shell/working_folders.h"

namespace orvo {

TTrainRecognize::TTrainRecognize(PTaskResults Task, bool Debug, bool Logging)
    : TStageWorker(Task, kStageRecognize), FDebug(Debug), FLogging(Logging) {
  // Comes last, since Execute reads both flags.
  Start();
}

TTrainRecognize::~TTrainRecognize() {
  // Waits while the flags Execute reads still exist.
  WaitFor();
}

void TTrainRecognize::Execute() {
  // An error leaving the driver ends the stage as failed (the worker base reports it).
  const uint8_t Result = RecognizeTrain(Task, ExeFolder, FDebug, FLogging, StopToken());
  ReportRecognizeProgress("", Task->ChannelNum, 100, 0);
  // Tested before Result: a stopped matching also returns kRecognizeRejected, which would
  // otherwise be reported as a finished, unrecognised train.
  if (Terminated())
    ReportStageFailed(kStageRecognize, kRecognizeStoppedText, Task->ChannelNum, Task->TrainNumber);
  else if (Result == kRecognizeAccepted)
    ReportStageDone(kStageRecognize, kRecognizeDoneText, Task->ChannelNum, Task->TrainNumber);
  else
    ReportStageDone(kStageRecognize, NotRecognisedText(Result), Task->ChannelNum, Task->TrainNumber,
                    soNegative);
}

}  // namespace orvo
