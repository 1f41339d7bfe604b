// The average-image stage (batched passes) against the plain stage, frame by frame: the same
// image, errors, progress reports and stop checks, whenever a stop request comes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shell/rounding.h"
#include "speed/avg_img_construct.h"
#include "speed/frame_statistics.h"
#include "speed_test_support.h"

namespace orvo {
namespace {

// What one run of the stage leaves and tells.
struct TStageRun {
  T320x240x16bit AVGImg{};
  std::vector<double> Errors;
  std::vector<int> Progress;
  int Checks = 0;  // stop checks asked
};

// A stop request that comes just before check number StopAt (1, 2, ...; 0: never).
struct TStopAt {
  int StopAt;
  int& Checks;
  bool operator()() const { return ++Checks >= StopAt && StopAt > 0; }
};

// The stage as the plain loops run it: per frame a check, the frame's operation, maybe a report.
std::unique_ptr<TStageRun> PlainStage(const TVideo& Video, int StopAt) {
  auto Run = std::make_unique<TStageRun>();
  const int N = Video.Count();
  const TStopAt Stopped{StopAt, Run->Checks};
  auto Report = [&](double Percent) { Run->Progress.push_back(RoundToInt(Percent)); };
  auto Counts = std::make_unique<T320x240Cardinal>(), Sums = std::make_unique<T320x240Cardinal>();
  auto SumSq = std::make_unique<T320x240Int64>();
  auto PlainMean = std::make_unique<T320x240Double>(), Mean = std::make_unique<T320x240Double>();
  auto Dev = std::make_unique<T320x240Double>();
  int M = 0;
  for (int i = 10; i <= N - 11 && !Stopped(); ++i) {
    AddFrameToSums(*Video.GetPFrame(i), *Sums, *SumSq);
    ++M;
    if (i % 100 == 0) Report((i + 1) * 50.0 / N);
  }
  SumsToMean(*Sums, *PlainMean, M);
  SumsToMeanAndStdDev(*Sums, *SumSq, *Mean, *Dev, M);
  Sums->fill(0);
  for (int i = 0; i < N && !Stopped(); ++i)
    AddBackgroundSamples(*Video.GetPFrame(i), *Mean, *Dev, *Counts, *Sums);
  BackgroundAverage(*Sums, *Counts, *PlainMean, *Mean);
  RoundImage(*Mean, Run->AVGImg);
  Run->Errors.assign(N, 0.0);
  for (int i = 0; i < N && !Stopped(); ++i) {
    Run->Errors[i] = ImageAbsError(*Video.GetPFrame(i), *Mean);
    if (i % 10 == 0) Report((i + 1) * 50.0 / N + 50);
  }
  return Run;
}

std::unique_ptr<TStageRun> FastStage(TTaskResults& Task, int StopAt, int Threads) {
  auto Run = std::make_unique<TStageRun>();
  ConstructAvgImg(Task, {TStopAt{StopAt, Run->Checks},
                         [&](int Percent) { Run->Progress.push_back(Percent); }, Threads});
  Run->AVGImg = Task.AVGImg;
  Run->Errors = Task.avgimgerrors;
  return Run;
}

// 130 frames of a train passing a background with per-frame noise, so that means, deviations
// and background samples differ from pixel to pixel.
std::vector<T320x240x16bit> NoisyTrain() {
  std::vector<T320x240x16bit> Frames = speed_test::TrainVideo(130, 7, 15, 400);
  std::mt19937 Rng(41);
  for (T320x240x16bit& F : Frames)
    for (int i = 0; i < kFramePixels; i += 1 + static_cast<int>(Rng() % 3))
      F[i] = static_cast<uint16_t>(F[i] + Rng() % 5);
  return Frames;
}

TEST(ConstructAvgImg, EqualsThePlainStageWheneverTheStopComes) {
  auto Task = speed_test::MakeTask(NoisyTrain());
  // Checks 1..110: first pass (frames 10..119, a report at 100); 111..240: second pass;
  // 241..370: third pass (reports every ten frames, errors computed 64 frames ahead). Stops
  // before the first frame, after one frame, inside a batch, at the check of a report's frame
  // and just after it, at the first check of a pass, at the first frame computed ahead, in every
  // pass; and none at all. On one thread and on several.
  for (int Threads : {1, 3})
    for (int StopAt : {0, 1, 2, 5, 90, 91, 92, 111, 115, 241, 245, 252, 305, 306}) {
      const auto Plain = PlainStage(*Task->Video, StopAt);
      const auto Fast = FastStage(*Task, StopAt, Threads);
      const std::string Case =
          "stop at check " + std::to_string(StopAt) + ", " + std::to_string(Threads) + " threads";
      EXPECT_TRUE(Fast->AVGImg == Plain->AVGImg) << Case;
      EXPECT_EQ(Fast->Errors, Plain->Errors) << Case;
      EXPECT_EQ(Fast->Progress, Plain->Progress) << Case;
      EXPECT_EQ(Fast->Checks, Plain->Checks) << Case;
    }
}

TEST(ConstructAvgImg, ProgressStaysWithinEachPassesShare) {
  // 1000 frames: the first pass reports at frames 100..900, the first at 5 %; the third pass
  // reports every ten frames, the first (frame 0) at 50 %.
  auto Task = speed_test::MakeTask(std::vector<T320x240x16bit>(1, T320x240x16bit{}));
  for (int f = 1; f < 1000; ++f) Task->Video->Add(Task->Video->Get(0));
  Task->FramesCount = 1000;
  std::vector<int> Progress;
  ConstructAvgImg(*Task, {{}, [&](int Percent) { Progress.push_back(Percent); }});
  ASSERT_EQ(Progress.size(), 9u + 100u);
  EXPECT_EQ(Progress[0], 5);
  EXPECT_EQ(Progress[9], 50);
  for (size_t k = 0; k < Progress.size(); ++k) {
    EXPECT_GE(Progress[k], k < 9 ? 0 : 50) << k;
    EXPECT_LE(Progress[k], k < 9 ? 50 : 100) << k;
    if (k > 0) {
      EXPECT_GE(Progress[k], Progress[k - 1]) << k;
    }
  }
}

}  // namespace
}  // namespace orvo
