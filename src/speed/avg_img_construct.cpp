#include "speed/avg_img_construct.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "shell/rounding.h"
#include "shell/stage_messages.h"
#include "speed/frame_statistics.h"

namespace orvo {

namespace {

constexpr int kFramesLeftOut = 10;  // the first pass skips ten frames at each end

// The working buffers of one run (3,225,600 bytes), all cleared to zero.
struct TAvgBuffers {
  T320x240Cardinal Counts{};
  T320x240Cardinal Sums{};
  T320x240Int64 SumSq{};
  T320x240Double PlainMean{};
  T320x240Double Mean{};
  T320x240Double Dev{};
};

const T320x240x16bit& FrameOf(const TTaskResults& Task, int Index) {
  return *Task.Video->GetPFrame(Index);
}

void CheckVideo(const TTaskResults& Task) {
  if (Task.FramesCount < 0)
    throw std::invalid_argument("Average image: negative frame count " +
                                std::to_string(Task.FramesCount));
  if (Task.FramesCount > 0 && (!Task.Video || Task.Video->Count() < Task.FramesCount))
    throw std::invalid_argument("Average image: the video holds fewer than " +
                                std::to_string(Task.FramesCount) + " frames");
}

}  // namespace

TAVGImgConstruct::TAVGImgConstruct(PTaskResults Task) : TStageWorker(Task, kStageAvg) {
  Start();
}

TAVGImgConstruct::~TAVGImgConstruct() {
  WaitFor();
}

void TAVGImgConstruct::Execute() {
  CheckVideo(*Task);
  const int N = Task->FramesCount;
  const uint8_t Channel = Task->ChannelNum;
  Task->avgimgerrors.assign(static_cast<size_t>(N), 0.0);
  auto B = std::make_unique<TAvgBuffers>();

  // First pass: sums of the frames away from both ends.
  int M = 0;
  for (int i = kFramesLeftOut; i <= N - 1 - kFramesLeftOut && !Terminated(); ++i) {
    AddFrameToSums(FrameOf(*Task, i), B->Sums, B->SumSq);
    ++M;
    if (i % 100 == 0)
      ReportAvgProgress("", Channel, static_cast<uint8_t>(RoundToInt((i + 1) * 50.0 / N)),
                        Task->TrainNumber);
  }
  SumsToMean(B->Sums, B->PlainMean, M);
  SumsToMeanAndStdDev(B->Sums, B->SumSq, B->Mean, B->Dev, M);
  B->Sums.fill(0);

  // Second pass: the samples within one deviation of their pixel's mean.
  for (int i = 0; i < N && !Terminated(); ++i)
    AddBackgroundSamples(FrameOf(*Task, i), B->Mean, B->Dev, B->Counts, B->Sums);
  BackgroundAverage(B->Sums, B->Counts, B->PlainMean, B->Mean);
  RoundImage(B->Mean, Task->AVGImg);

  // Third pass: each frame's deviation from the unrounded average image.
  for (int i = 0; i < N && !Terminated(); ++i) {
    Task->avgimgerrors[i] = ImageAbsError(FrameOf(*Task, i), B->Mean);
    if (i % 10 == 0)
      ReportAvgProgress("", Channel, static_cast<uint8_t>(RoundToInt((i + 1) * 50.0 / N + 50)),
                        Task->TrainNumber);
  }
  ReportStageDone(kStageAvg, "Stop AVG", Channel, Task->TrainNumber);
}

}  // namespace orvo
