#include "shell/stage_messages.h"

#include <atomic>

namespace orvo {

namespace {

std::atomic<TMessageWindow*> GProgressWindow{nullptr};
std::atomic<TMessageWindow*> GMainWindow{nullptr};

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
  if (TMessageWindow* W = GProgressWindow.load())
    W->SendMessage(WM_STAGE_PROGRESS, MakeInfo(Stage, LogMessage, Channel, PercentComplete, TrainNum));
}

void PostProgress(const char* Stage, const std::string& LogMessage, uint8_t Channel,
                  uint8_t PercentComplete, int32_t TrainNum) {
  if (TMessageWindow* W = GProgressWindow.load())
    W->PostMessage(WM_STAGE_PROGRESS, MakeInfo(Stage, LogMessage, Channel, PercentComplete, TrainNum));
}

}  // namespace

int StageIndex(const std::string& ModuleName) {
  for (int i = 0; i < 5; ++i)
    if (ModuleName == kStageNames[i]) return i;
  return -1;
}

void SetProgressWindow(TMessageWindow* Window) { GProgressWindow.store(Window); }
void SetMainWindow(TMessageWindow* Window) { GMainWindow.store(Window); }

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
void ReportDiameterProgress(const std::string& LogMessage, uint8_t Channel,
                            uint8_t PercentComplete, int32_t TrainNum) {
  PostProgress(kStageDiameter, LogMessage, Channel, PercentComplete, TrainNum);
}

void ReportStageDone(const std::string& ModuleName, const std::string& LogMessage, uint8_t Channel,
                     int32_t TrainNum) {
  if (TMessageWindow* W = GMainWindow.load())
    W->PostMessage(WM_STAGE_DONE, MakeInfo(ModuleName, LogMessage, Channel, 100, TrainNum));
}

void ReportStageFailed(const std::string& ModuleName, const std::string& ErrorText,
                       uint8_t Channel, int32_t TrainNum) {
  if (TMessageWindow* W = GMainWindow.load())
    W->PostMessage(WM_STAGE_FAILED, MakeInfo(ModuleName, ErrorText, Channel, 0, TrainNum));
}

}  // namespace orvo
