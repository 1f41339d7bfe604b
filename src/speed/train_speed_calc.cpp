#include "speed/train_speed_calc.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "shell/rounding.h"
#include "shell/stage_messages.h"
#include "speed/frame_shift.h"
#include "speed/speed_clean.h"

namespace orvo {

namespace {

constexpr const char* kSpeedProgressText = "Speed frame";

void CheckVideo(const TTaskResults& Task) {
  if (Task.FramesCount < 1)
    throw std::invalid_argument("Speed: the video must hold at least one frame (frame count " +
                                std::to_string(Task.FramesCount) + ")");
  if (!Task.Video || Task.Video->Count() < Task.FramesCount)
    throw std::invalid_argument("Speed: the video holds fewer than " +
                                std::to_string(Task.FramesCount) + " frames");
}

}  // namespace

TTrainSpeedCalc::TTrainSpeedCalc(PTaskResults Task) : TStageWorker(Task, kStageSpeed) {
  Start();
}

TTrainSpeedCalc::~TTrainSpeedCalc() {
  WaitFor();
}

void TTrainSpeedCalc::Execute() {
  CheckVideo(*Task);
  const int N = Task->FramesCount;
  const uint8_t Channel = Task->ChannelNum;
  const int16_t RailLine = static_cast<int16_t>(Task->RailLine);
  Task->speed.assign(static_cast<size_t>(N), 0);
  Task->errors.assign(static_cast<size_t>(N), 0);
  Task->minerrors.assign(static_cast<size_t>(N), 0);

  // Both prepared frames start all zero: cells outside the prepared window stay zero.
  auto Prev = std::make_unique<T320x240SmallInt>();
  auto Cur = std::make_unique<T320x240SmallInt>();
  int32_t Err = 0, MinErr = 0;
  PrepareFrame(*Task->Video->GetPFrame(0), Task->AVGImg, *Prev);
  for (int Index = 1; Index < N && !Terminated(); ++Index) {
    PrepareFrame(*Task->Video->GetPFrame(Index), Task->AVGImg, *Cur);
    Task->speed[Index] = FindFrameShift(*Prev, *Cur, Err, MinErr, RailLine);
    Task->errors[Index] = Err;
    Task->minerrors[Index] = MinErr;
    std::swap(Prev, Cur);
    if (Index % 100 == 0)
      ReportSpeedProgress(kSpeedProgressText, Channel,
                          static_cast<uint8_t>(RoundToInt((Index + 1) * 100.0 / N)), 0);
  }
  // The cleaning leaves the average speed alone when it cannot clean (too few frames): no value
  // of an earlier train may stand in for it.
  Task->AverageSpeed = 0;
  CleanSpeed(Task, true, Task->Video->FileName, Task->AverageSpeed);
  ReportSpeedProgress(kSpeedProgressText, Channel, 100, 0);
  // A train whose shift search found no motion (its speed lies beyond the searched shifts, or
  // the video is too short to clean) ends the stage with a negative result: the chain goes on,
  // but the speed is not shown as measured.
  if (Task->AverageSpeed == 0)
    ReportStageDone(kStageSpeed, kNoMotionText, Channel, Task->TrainNumber, soNegative);
  else
    ReportStageDone(kStageSpeed, "Stop speed calc", Channel, Task->TrainNumber);
}

}  // namespace orvo
