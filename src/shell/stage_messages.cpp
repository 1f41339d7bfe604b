/*
 * Carries the workers' reports to two registered windows: progress goes to one, the end of a stage
 * to the other. Each report builds a fresh record and hands its ownership to the window's call.
 * Emulation, averaging and speed progress is sent with the thread's stop token, while progress of
 * the later stages and of the file work, and the completions, are posted without one. While no
 * window is registered, the reports meant for it are dropped.
 */
#include "shell/stage_messages.h"

#include <atomic>

namespace orvo {

namespace {

std::atomic<TMessageWindow*> GProgressWindow{nullptr};
std::atomic<TMessageWindow*> GMainWindow{nullptr};
// One token per thread: SetSenderStopToken has to run on the worker's own thread, before its first
// send. A thread that never set one passes an empty token, through which no stop can be requested.
thread_local std::stop_token GSenderStop;

PTrainMassageInfo MakeInfo(const std::string& ModuleName, const std::string& LogMessage,
                           uint8_t Channel, uint8_t PercentComplete, int32_t TrainNum) {
  auto Info = std::make_unique<TTrainMassageInfo>();
  Info->ModuleName = ModuleName;
  Info->LogMessage = LogMessage;
  Info->PercentComplete = PercentComplete;
  Info->Channel = Channel;
  Info->TrainNum = TrainNum;
  return Info;
}

void SendProgress(const char* Stage, const std::string& LogMessage, uint8_t Channel,
                  uint8_t PercentComplete, int32_t TrainNum) {
  // Loads the pointer once, so the null test and the call see the same window even if another
  // thread replaces it in between.
  if (TMessageWindow* W = GProgressWindow.load())
    W->SendMessage(WM_STAGE_PROGRESS,
                   MakeInfo(Stage, LogMessage, Channel, PercentComplete, TrainNum), GSenderStop);
}

void PostProgress(const char* Stage, const std::string& LogMessage, uint8_t Channel,
                  uint8_t PercentComplete, int32_t TrainNum) {
  if (TMessageWindow* W = GProgressWindow.load())
    W->PostMessage(WM_STAGE_PROGRESS,
                   MakeInfo(Stage, LogMessage, Channel, PercentComplete, TrainNum));
}

}  // namespace

const char* StageOutcomeName(TStageOutcome Outcome) {
  switch (Outcome) {
    case soDone:
      return "done";
    case soFailed:
      return "failed";
    case soStopped:
      return "stopped";
    case soNegative:
      // Leaves the switch for the return below, which also covers a value outside the enum.
      break;
  }
  return "negative";
}

std::string NotRecognisedText(int Result) {
  return "no accepted axle sequence (result " + std::to_string(Result) + ")";
}

int StageIndex(const std::string& ModuleName) {
  for (int i = 0; i < 5; ++i)
    if (ModuleName == kStageNames[i]) return i;
  // For a name that matches none of the five; check for it before using the result as an index.
  return -1;
}

void SetProgressWindow(TMessageWindow* Window) {
  GProgressWindow.store(Window);
}
void SetMainWindow(TMessageWindow* Window) {
  GMainWindow.store(Window);
}
void SetSenderStopToken(std::stop_token Stop) {
  GSenderStop = std::move(Stop);
}

void ReportEmulProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                        int32_t TrainNum) {
  SendProgress(kStageEmul, LogMessage, Channel, PercentComplete, TrainNum);
}
void ReportAvgProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                       int32_t TrainNum) {
  SendProgress(kStageAvg, LogMessage, Channel, PercentComplete, TrainNum);
}
void ReportSpeedProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                         int32_t TrainNum) {
  SendProgress(kStageSpeed, LogMessage, Channel, PercentComplete, TrainNum);
}
void ReportRecognizeProgress(const std::string& LogMessage, uint8_t Channel,
                             uint8_t PercentComplete, int32_t TrainNum) {
  PostProgress(kStageRecognize, LogMessage, Channel, PercentComplete, TrainNum);
}
void ReportDiameterProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                            int32_t TrainNum) {
  PostProgress(kStageDiameter, LogMessage, Channel, PercentComplete, TrainNum);
}

void ReportFilesProgress(const std::string& LogMessage, uint8_t PercentComplete) {
  PostProgress(kTrainFiles, LogMessage, 0, PercentComplete, 0);
}

void ReportStageDone(const std::string& ModuleName, const std::string& LogMessage, uint8_t Channel,
                     int32_t TrainNum, TStageOutcome Outcome) {
  if (TMessageWindow* W = GMainWindow.load()) {
    // The 100 is passed for every outcome, a failure included, so a receiver has to go by Outcome,
    // not by the percentage. Outcome is set before the move, which leaves Info empty.
    PTrainMassageInfo Info = MakeInfo(ModuleName, LogMessage, Channel, 100, TrainNum);
    Info->Outcome = Outcome;
    W->PostMessage(WM_STAGE_DONE, std::move(Info));
  }
}

void ReportStageFailed(const std::string& ModuleName, const std::string& ErrorText, uint8_t Channel,
                       int32_t TrainNum) {
  ReportStageDone(ModuleName, ErrorText, Channel, TrainNum, soFailed);
}

}  // namespace orvo
