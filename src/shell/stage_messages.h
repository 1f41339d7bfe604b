// Stage messages: the small records a worker sends to the windows. Progress goes to the
// progress window, the end (or the failure) of a stage to the main window. Ownership of a record
// passes with the message; the receiver frees it. The two windows are registered once, on the
// GUI thread, before any worker exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvo {

struct TTrainMassageInfo {
  std::string ModuleName;  // one of the five stage names
  std::string LogMessage;  // free text of the sender; for a failure, the error text
  uint8_t PercentComplete = 0;
  uint8_t Channel = 0;
  int32_t TrainNum = 0;
};
using PTrainMassageInfo = std::unique_ptr<TTrainMassageInfo>;

constexpr unsigned WM_USER = 0x400;
constexpr unsigned WM_STAGE_PROGRESS = WM_USER + 0x65;  // to the progress window
constexpr unsigned WM_STAGE_DONE = WM_USER + 0x66;      // to the main window
// A stage that failed: posted to the main window instead of its completion message, so that
// the window can tell the user which channel and stage stopped and why.
constexpr unsigned WM_STAGE_FAILED = WM_USER + 0x67;

inline constexpr const char* kStageEmul = "EMUL";
inline constexpr const char* kStageAvg = "AVG IMAGE";
inline constexpr const char* kStageSpeed = "CALC SPEED";
inline constexpr const char* kStageRecognize = "TRAIN RECOGNIZE";
inline constexpr const char* kStageDiameter = "DIAMETER FIND";
inline constexpr const char* kStageNames[5] = {kStageEmul, kStageAvg, kStageSpeed, kStageRecognize,
                                              kStageDiameter};
// A recognition run that failed still ends its stage (the diameter stage then measures what
// there is); its completion text is this prefix followed by the error, for the status line.
inline constexpr const char* kRecognizeFailurePrefix = "Train recognition failed: ";

// Index 0..4 of a stage name, -1 when it is none of them (compared exactly).
int StageIndex(const std::string& ModuleName);

// A window that receives stage messages on its own thread.
class TMessageWindow {
 public:
  virtual ~TMessageWindow() = default;
  // Returns after the receiver has handled the message (on the receiver's thread).
  virtual void SendMessage(unsigned Msg, PTrainMassageInfo Info) = 0;
  // Queues the message and returns at once; queued messages are handled in posting order.
  virtual void PostMessage(unsigned Msg, PTrainMassageInfo Info) = 0;
};

void SetProgressWindow(TMessageWindow* Window);
void SetMainWindow(TMessageWindow* Window);

// Progress senders: the first three block until the progress window has shown the message,
// the last two post it.
void ReportEmulProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                        int32_t TrainNum);
void ReportAvgProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                       int32_t TrainNum);
void ReportSpeedProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                         int32_t TrainNum);
void ReportRecognizeProgress(const std::string& LogMessage, uint8_t Channel,
                             uint8_t PercentComplete, int32_t TrainNum);
void ReportDiameterProgress(const std::string& LogMessage, uint8_t Channel,
                            uint8_t PercentComplete, int32_t TrainNum);

// Posts the end of a stage (PercentComplete 100) to the main window.
void ReportStageDone(const std::string& ModuleName, const std::string& LogMessage, uint8_t Channel,
                     int32_t TrainNum);
// Posts the failure of a stage, with the error text as LogMessage, to the main window.
void ReportStageFailed(const std::string& ModuleName, const std::string& ErrorText,
                       uint8_t Channel, int32_t TrainNum);

}  // namespace orvo
