#include "speed/avg_img_construct.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/rounding.h"
#include "shell/stage_messages.h"
#include "shell/work_sharing.h"
#include "speed/frame_statistics.h"
#include "speed/frame_statistics_fast.h"

namespace orvo {

namespace {

constexpr int kFramesLeftOut = 10;             // the first pass skips ten frames at each end
constexpr int kFirstPassReport = 100;          // progress every 100 frames in the first pass
constexpr int kThirdPassReport = 10;           // and every 10 in the third
constexpr int kAheadFrames = 4 * kFrameBatch;  // third-pass errors computed ahead of their checks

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

// The runner's answers, as the passes ask them: Stopped() before every frame, and the threads
// the passes share their work out over.
class TPassControl {
 public:
  TPassControl(const TAvgImgControl& Control, int N)
      : FControl(Control),
        FN(N),
        FThreads(Control.Threads > 0 ? Control.Threads : CoresPerChannel()) {}
  bool Stopped() const { return FControl.Stopped && FControl.Stopped(); }
  void Progress(double Percent) const {
    if (FControl.Progress) FControl.Progress(RoundToInt(Percent));
  }
  int N() const { return FN; }
  int Threads() const { return FThreads; }

  // The stop checks of frames First..Last in their order, up to the first that finds a request:
  // the last frame before it (First - 1 when the first check finds one).
  int CheckedUpTo(int First, int Last) const {
    int i = First;
    while (i <= Last && !Stopped()) ++i;
    return i - 1;
  }

 private:
  const TAvgImgControl& FControl;
  int FN;
  int FThreads;
};

using TStripeJob =
    std::function<void(const T320x240x16bit* const Frames[], int Count, TPixelStripe Stripe)>;

// Frames First..Last through Job, in batches that end at the frames that report progress
// (multiples of ReportEvery) or at Last. A batch's stop checks are asked, in frame order, before
// its frames are worked on, so the frames taken, the checks asked and the reports made are those
// of a loop frame by frame; a request that comes while a batch is worked on is found by the next
// frame's check, at most one batch later. Each batch's frames go through Job stripe by stripe,
// the stripes shared out over the pass's threads (every stripe sees the frames in their order).
// Returns the number of frames taken.
int StripedPass(const TTaskResults& Task, const TPassControl& Control, int First, int Last,
                int ReportEvery, const std::function<void(int Frame)>& Report,
                const TStripeJob& Job) {
  std::vector<const T320x240x16bit*> Frames;
  Frames.reserve(static_cast<size_t>(ReportEvery));
  int Taken = 0;
  for (int Begin = First; Begin <= Last;) {
    const int End = std::min(Last, (Begin + ReportEvery - 1) / ReportEvery * ReportEvery);
    const int Checked = Control.CheckedUpTo(Begin, End);
    Frames.clear();
    for (int i = Begin; i <= Checked; ++i) Frames.push_back(Task.Video->GetPFrame(i));
    const int Count = static_cast<int>(Frames.size());
    if (Count > 0)
      ShareWork(kStripeCount, Control.Threads(),
                [&](int Stripe, int) { Job(Frames.data(), Count, FrameStripe(Stripe)); });
    Taken += Count;
    for (int i = Begin; i <= Checked; ++i)
      if (i % ReportEvery == 0) Report(i);
    if (Checked < End) break;  // a stop request
    Begin = End + 1;
  }
  return Taken;
}

// First pass: sums of the frames away from both ends, their mean and deviation.
void FirstPass(const TTaskResults& Task, const TPassControl& Control, TAvgBuffers& B) {
  const int N = Control.N();
  const int M = StripedPass(
      Task, Control, kFramesLeftOut, N - 1 - kFramesLeftOut, kFirstPassReport,
      [&](int i) { Control.Progress((i + 1) * 50.0 / N); },
      [&](const T320x240x16bit* const Frames[], int Count, TPixelStripe Stripe) {
        AddFramesToSums(Frames, Count, Stripe, B.Sums, B.SumSq);
      });
  SumsToMean(B.Sums, B.PlainMean, M);
  SumsToMeanAndStdDev(B.Sums, B.SumSq, B.Mean, B.Dev, M);
  B.Sums.fill(0);
}

// Second pass: the samples within one deviation of their pixel's mean (tested as a range of
// samples per pixel), then the background average (the plain mean where a pixel collected none).
// It reports no progress; its batches are as long as the first pass's.
void SecondPass(const TTaskResults& Task, const TPassControl& Control, TAvgBuffers& B) {
  BackgroundRange(B.Mean, B.Dev, B.Low, B.High);
  StripedPass(
      Task, Control, 0, Control.N() - 1, kFirstPassReport, [](int) {},
      [&](const T320x240x16bit* const Frames[], int Count, TPixelStripe Stripe) {
        AddBackgroundRanges(Frames, Count, Stripe, B.Low, B.High, B.Counts, B.Sums);
      });
  BackgroundAverage(B.Sums, B.Counts, B.PlainMean, B.Mean);
}

// Third pass: each frame's deviation from the unrounded average image. The errors of up to
// kAheadFrames frames are computed together, groups of kFrameBatch frames shared out over the
// threads, when the first of them is due; each frame's error is stored only after the check
// before that frame, so a stop request keeps the errors of every later frame at 0 and the
// reports come after the same frames as in a loop frame by frame (the errors computed ahead of
// a stop are dropped).
void ThirdPass(TTaskResults& Task, const TPassControl& Control, const T320x240Double& Avg) {
  const int N = Control.N();
  std::vector<double> Errors(kAheadFrames);
  int AheadFirst = 0, AheadCount = 0;
  for (int i = 0; i < N && !Control.Stopped(); ++i) {
    if (i == AheadFirst + AheadCount) {
      AheadFirst = i;
      AheadCount = std::min(kAheadFrames, N - i);
      const int Groups = (AheadCount + kFrameBatch - 1) / kFrameBatch;
      ShareWork(Groups, Control.Threads(), [&](int Group, int) {
        const int From = Group * kFrameBatch;
        const int Count = std::min(kFrameBatch, AheadCount - From);
        const T320x240x16bit* Frames[kFrameBatch];
        for (int k = 0; k < Count; ++k) Frames[k] = Task.Video->GetPFrame(AheadFirst + From + k);
        ImageAbsErrors(Frames, Count, Avg, Errors.data() + From);
      });
    }
    Task.avgimgerrors[i] = Errors[i - AheadFirst];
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
