// Stage messages: the small records a worker sends to the windows. Progress goes to the
// progress window, the end of a stage (done, failed, or done with a negative result) to the main
// window. Ownership of a record passes with the message; the receiver frees it. The two windows
// are registered once, on the GUI thread, before any worker exists.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace orvo {

// How a stage ended. A failed stage ends its channel's chain; a negative result (a train not
// accepted, no motion measured) ends the stage in order and the chain goes on, but it is never
// shown or counted as a success. A stage whose worker was asked to stop (the window closed, the
// runner got a signal) is stopped, whatever it reported: it may have ended early, so nothing it
// left counts, and it is no failure of the stage either.
enum TStageOutcome : uint8_t { soDone = 0, soFailed = 1, soNegative = 2, soStopped = 3 };

// "done", "failed", "negative" or "stopped".
const char* StageOutcomeName(TStageOutcome Outcome);

struct TTrainMassageInfo {
  std::string ModuleName;  // one of the five stage names
  // Free text of the sender; for a failure the error text, for a negative result its reason.
  std::string LogMessage;
  uint8_t PercentComplete = 0;
  uint8_t Channel = 0;
  int32_t TrainNum = 0;
  TStageOutcome Outcome = soDone;  // completion messages only
};
using PTrainMassageInfo = std::unique_ptr<TTrainMassageInfo>;

constexpr unsigned WM_USER = 0x400;
constexpr unsigned WM_STAGE_PROGRESS = WM_USER + 0x65;  // to the progress window
constexpr unsigned WM_STAGE_DONE = WM_USER + 0x66;      // to the main window, with the outcome

inline constexpr const char* kStageEmul = "EMUL";
inline constexpr const char* kStageAvg = "AVG IMAGE";
inline constexpr const char* kStageSpeed = "CALC SPEED";
inline constexpr const char* kStageRecognize = "TRAIN RECOGNIZE";
inline constexpr const char* kStageDiameter = "DIAMETER FIND";
inline constexpr const char* kStageNames[5] = {kStageEmul, kStageAvg, kStageSpeed, kStageRecognize,
                                               kStageDiameter};
// Saving and opening a train (not a stage: it has no task record and no outcome kept per
// channel); its progress goes to the progress window's "files" bar, its end to the main window.
inline constexpr const char* kTrainFiles = "TRAIN FILES";
// Reasons of the negative results, as the stages report them.
inline constexpr const char* kNoMotionText = "no motion measured";
// The reason of a train that was not accepted, e.g. "no accepted axle sequence (result 4)".
std::string NotRecognisedText(int Result);

// Index 0..4 of a stage name, -1 when it is none of them (compared exactly).
int StageIndex(const std::string& ModuleName);

// A window that receives stage messages on its own thread.
class TMessageWindow {
 public:
  virtual ~TMessageWindow() = default;
  // Returns after the receiver has handled the message (on the receiver's thread), or when Stop
  // is requested before that: a stopping worker never waits for a receiver that is joining it.
  virtual void SendMessage(unsigned Msg, PTrainMassageInfo Info, std::stop_token Stop = {}) = 0;
  // Queues the message and returns at once; queued messages are handled in posting order.
  virtual void PostMessage(unsigned Msg, PTrainMassageInfo Info) = 0;
};

void SetProgressWindow(TMessageWindow* Window);
void SetMainWindow(TMessageWindow* Window);

// The stop request of the worker running on this thread: the blocking progress senders give up
// waiting once it is requested. Set by the worker base for the stage body's duration.
void SetSenderStopToken(std::stop_token Stop);

// Progress senders: the first three block until the progress window has shown the message (or
// the worker is asked to stop), the last two post it.
void ReportEmulProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                        int32_t TrainNum);
void ReportAvgProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                       int32_t TrainNum);
void ReportSpeedProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                         int32_t TrainNum);
void ReportRecognizeProgress(const std::string& LogMessage, uint8_t Channel,
                             uint8_t PercentComplete, int32_t TrainNum);
void ReportDiameterProgress(const std::string& LogMessage, uint8_t Channel, uint8_t PercentComplete,
                            int32_t TrainNum);

// Posts the progress of a save or an opening ("TRAIN FILES", channel 0).
void ReportFilesProgress(const std::string& LogMessage, uint8_t PercentComplete);

// Posts the end of a stage (PercentComplete 100) with its outcome to the main window.
void ReportStageDone(const std::string& ModuleName, const std::string& LogMessage, uint8_t Channel,
                     int32_t TrainNum, TStageOutcome Outcome = soDone);
// Posts the end of a failed stage, with the error text as LogMessage, to the main window.
void ReportStageFailed(const std::string& ModuleName, const std::string& ErrorText, uint8_t Channel,
                       int32_t TrainNum);

}  // namespace orvo
