#include "speed/train_speed_calc.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/rounding.h"
#include "shell/stage_messages.h"
#include "shell/work_sharing.h"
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

constexpr int kReportEvery = 100;  // a progress report after every hundredth frame

// The buffers of one run of the shift search: the bands of the frame pair searched, and the two
// prepared frames, made only for a pair whose bands are not both in bytes (cleared once: cells
// outside the prepared window stay zero).
struct TRunBuffers {
  std::unique_ptr<TSearchBand> Prev = std::make_unique<TSearchBand>();
  std::unique_ptr<TSearchBand> Cur = std::make_unique<TSearchBand>();
  std::unique_ptr<T320x240SmallInt> Prev16 = std::make_unique<T320x240SmallInt>();
  std::unique_ptr<T320x240SmallInt> Cur16 = std::make_unique<T320x240SmallInt>();
};

// Searches frames First..Last against their predecessors; Found[i - First] for frame i. Each
// frame's band is made once, straight from the frame, and serves both of its pairs.
void SearchRun(const TTaskResults& Task, int First, int Last, TRunBuffers& Run,
               TShiftSearch Found[]) {
  const int16_t RailLine = static_cast<int16_t>(Task.RailLine);
  const auto Frame = [&](int Index) -> const T320x240x16bit& {
    return *Task.Video->GetPFrame(Index);
  };
  PrepareSearchBand(Frame(First - 1), Task.AVGImg, RailLine, *Run.Prev);
  int32_t Likely = 0;  // the train keeps its speed from frame to frame
  for (int Index = First; Index <= Last; ++Index) {
    PrepareSearchBand(Frame(Index), Task.AVGImg, RailLine, *Run.Cur);
    if (BandsInBytes(*Run.Prev, *Run.Cur)) {
      Found[Index - First] = SearchBandShift(*Run.Prev, *Run.Cur, vkBest, Likely);
      Likely = Found[Index - First].Speed;
    } else {
      PrepareFrame(Frame(Index - 1), Task.AVGImg, *Run.Prev16);
      PrepareFrame(Frame(Index), Task.AVGImg, *Run.Cur16);
      Found[Index - First] = SearchFrameShift(*Run.Prev16, *Run.Cur16, RailLine);
    }
    std::swap(Run.Prev, Run.Cur);
  }
}

}  // namespace

// The shift search of frames 1..N-1, in batches that end at the frames that report progress:
// a batch's stop checks are asked first, in frame order, so the frames searched, the checks
// asked and the reports made are those of a loop frame by frame (a request that comes while a
// batch is searched is found by the next frame's check, at most one batch later). A batch's
// frames are shared out in runs over the stage's threads, each run preparing the band of the frame
// before its first itself; the results are then stored in frame order, MinErr carried from frame to
// frame as one search after the other leaves it.
void SearchFrameShifts(TTaskResults& Task, const TSpeedControl& Control) {
  const int N = Task.FramesCount;
  const int Threads = Control.Threads > 0 ? Control.Threads : CoresPerChannel();
  std::vector<TRunBuffers> Buffers(static_cast<size_t>(Threads));
  std::vector<TShiftSearch> Found(kReportEvery);
  int32_t MinErr = 0;
  for (int Begin = 1; Begin < N;) {
    const int End = std::min(N - 1, (Begin + kReportEvery - 1) / kReportEvery * kReportEvery);
    int Checked = Begin;
    while (Checked <= End && !(Control.Stopped && Control.Stopped())) ++Checked;
    const int Count = Checked - Begin;
    const int Runs = std::min(Count, 2 * Threads);
    ShareWork(Runs, Threads, [&](int Run, int Worker) {
      const int From = Begin + Count * Run / Runs, To = Begin + Count * (Run + 1) / Runs - 1;
      SearchRun(Task, From, To, Buffers[static_cast<size_t>(Worker)],
                Found.data() + (From - Begin));
    });
    for (int Index = Begin; Index < Checked; ++Index) {
      const TShiftSearch& F = Found[static_cast<size_t>(Index - Begin)];
      if (F.MinErrWritten) MinErr = F.MinErr;
      Task.speed[Index] = F.Speed;
      Task.errors[Index] = F.Err;
      Task.minerrors[Index] = MinErr;
      if (Index % kReportEvery == 0 && Control.Progress)
        Control.Progress(RoundToInt((Index + 1) * 100.0 / N));
    }
    if (Checked <= End) break;  // a stop request
    Begin = End + 1;
  }
}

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
  Task->speed.assign(static_cast<size_t>(N), 0);
  Task->errors.assign(static_cast<size_t>(N), 0);
  Task->minerrors.assign(static_cast<size_t>(N), 0);
  SearchFrameShifts(*Task, {[this] { return Terminated(); },
                            [Channel](int Percent) {
                              ReportSpeedProgress(kSpeedProgressText, Channel,
                                                  static_cast<uint8_t>(Percent), 0);
                            }});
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
