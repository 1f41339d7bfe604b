#include "speed/avg_img_construct.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "shell/rounding.h"
#include "shell/stage_messages.h"
#include "speed/frame_statistics.h"
#include "speed/frame_statistics_fast.h"

namespace orvo {

namespace {

constexpr int kFramesLeftOut = 10;     // the first pass skips ten frames at each end
constexpr int kFirstPassReport = 100;  // progress every 100 frames in the first pass
constexpr int kThirdPassReport = 10;   // and every 10 in the third

// The working buffers of one run, all cleared to zero: the statistics buffers (3,072,000
// bytes) and the background range of every pixel.
struct TAvgBuffers {
  T320x240Cardinal Counts{};
  T320x240Cardinal Sums{};
  T320x240Int64 SumSq{};
  T320x240Double PlainMean{};
  T320x240Double Mean{};
  T320x240Double Dev{};
  T320x240x16bit Low{};
  T320x240x16bit High{};
};

void CheckVideo(const TTaskResults& Task) {
  if (Task.FramesCount < 0)
    throw std::invalid_argument("Average image: negative frame count " +
                                std::to_string(Task.FramesCount));
  if (Task.FramesCount > 0 && (!Task.Video || Task.Video->Count() < Task.FramesCount))
    throw std::invalid_argument("Average image: the video holds fewer than " +
                                std::to_string(Task.FramesCount) + " frames");
}

// The runner's answers, as the passes ask them: Stopped() before every frame.
class TPassControl {
 public:
  TPassControl(const TAvgImgControl& Control, int N) : FControl(Control), FN(N) {}
  bool Stopped() const { return FControl.Stopped && FControl.Stopped(); }
  void Progress(double Percent) const {
    if (FControl.Progress) FControl.Progress(RoundToInt(Percent));
  }
  int N() const { return FN; }

 private:
  const TAvgImgControl& FControl;
  int FN;
};

// First pass: sums of the frames away from both ends, their mean and deviation.
void FirstPass(const TTaskResults& Task, const TPassControl& Control, TAvgBuffers& B) {
  const int N = Control.N();
  int M = 0;
  for (int i = kFramesLeftOut; i <= N - 1 - kFramesLeftOut && !Control.Stopped(); ++i) {
    AddFrameToSums(*Task.Video->GetPFrame(i), B.Sums, B.SumSq, vkBest);
    ++M;
    if (i % kFirstPassReport == 0) Control.Progress((i + 1) * 50.0 / N);
  }
  SumsToMean(B.Sums, B.PlainMean, M);
  SumsToMeanAndStdDev(B.Sums, B.SumSq, B.Mean, B.Dev, M);
  B.Sums.fill(0);
}

// Second pass: the samples within one deviation of their pixel's mean (tested as a range of
// samples per pixel), then the background average (the plain mean where a pixel collected none).
void SecondPass(const TTaskResults& Task, const TPassControl& Control, TAvgBuffers& B) {
  BackgroundRange(B.Mean, B.Dev, B.Low, B.High);
  for (int i = 0; i < Control.N() && !Control.Stopped(); ++i)
    AddBackgroundRange(*Task.Video->GetPFrame(i), B.Low, B.High, B.Counts, B.Sums);
  BackgroundAverage(B.Sums, B.Counts, B.PlainMean, B.Mean);
}

// Third pass: each frame's deviation from the unrounded average image. The errors of up to
// kFrameBatch frames are computed together when the first of them is due; each frame's error is
// stored only after the check before that frame, so a stop request keeps the errors of every
// later frame at 0 and the reports come after the same frames as in a loop frame by frame (the
// errors computed ahead of a stop are dropped).
void ThirdPass(TTaskResults& Task, const TPassControl& Control, const T320x240Double& Avg) {
  const int N = Control.N();
  double Errors[kFrameBatch];
  int BatchFirst = 0, BatchCount = 0;
  for (int i = 0; i < N && !Control.Stopped(); ++i) {
    if (i == BatchFirst + BatchCount) {
      BatchFirst = i;
      BatchCount = std::min(kFrameBatch, N - i);
      const T320x240x16bit* Frames[kFrameBatch];
      for (int k = 0; k < BatchCount; ++k) Frames[k] = Task.Video->GetPFrame(i + k);
      ImageAbsErrors(Frames, BatchCount, Avg, Errors);
    }
    Task.avgimgerrors[i] = Errors[i - BatchFirst];
    if (i % kThirdPassReport == 0) Control.Progress((i + 1) * 50.0 / N + 50);
  }
}

}  // namespace

void ConstructAvgImg(TTaskResults& Task, const TAvgImgControl& Control) {
  CheckVideo(Task);
  const TPassControl Pass(Control, Task.FramesCount);
  Task.avgimgerrors.assign(static_cast<size_t>(Task.FramesCount), 0.0);
  auto B = std::make_unique<TAvgBuffers>();
  FirstPass(Task, Pass, *B);
  SecondPass(Task, Pass, *B);
  RoundImage(B->Mean, Task.AVGImg);
  ThirdPass(Task, Pass, B->Mean);
}

TAVGImgConstruct::TAVGImgConstruct(PTaskResults Task) : TStageWorker(Task, kStageAvg) {
  Start();
}

TAVGImgConstruct::~TAVGImgConstruct() {
  WaitFor();
}

void TAVGImgConstruct::Execute() {
  const uint8_t Channel = Task->ChannelNum;
  const int32_t TrainNumber = Task->TrainNumber;
  ConstructAvgImg(*Task, {[this] { return Terminated(); },
                          [&](int Percent) {
                            ReportAvgProgress("", Channel, static_cast<uint8_t>(Percent),
                                              TrainNumber);
                          }});
  ReportStageDone(kStageAvg, "Stop AVG", Channel, TrainNumber);
}

}  // namespace orvo
