// The virtual train on the default request (speed 7, 7 wagons): painting one frame (canvas,
// frame, appended to a video), the canvas painting alone, the whole generation of one channel's
// 1310 frames beside one write pass over the same bytes with the freeing of the video, and the
// generation seen through a camera with every effect. Each figure with a target prints it beside.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "emulator/virtual_train.h"

namespace orvo {
namespace {

constexpr int kSpeed = 7;
constexpr int kWagCount = 7;
constexpr int kRailLine = 50;
constexpr int kDiameter = 60;

struct TDefaultTrain {
  TWheelList Wheels;
  TConstructiveList Constructive;
  int Frames = 0;
};

const TDefaultTrain& DefaultTrain() {
  static const TDefaultTrain* Train = [] {
    auto* T = new TDefaultTrain;
    TTrainRandom Random(0);
    const int Length = LayOutVirtualTrain(T->Wheels, T->Constructive, dRight2Left, kWagCount,
                                          kDiameter, kRailLine, Random);
    T->Frames = VirtualTrainFrameCount(dRight2Left, kWagCount, kSpeed);
    benchmark::DoNotOptimize(Length);
    return T;
  }();
  return *Train;
}

// One frame after another through the train's passage; the video is emptied (untimed) after
// each passage so that memory stays at one channel's video.
void BM_PaintTrainFrame(benchmark::State& State) {
  const TDefaultTrain& T = DefaultTrain();
  TVideo Video;
  int k = 0;
  for (auto _ : State) {
    PaintTrainFrame(Video, T.Wheels, T.Constructive, -kSpeed * k);
    if (++k == T.Frames) {
      State.PauseTiming();
      Video.Clear();
      k = 0;
      State.ResumeTiming();
    }
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_PaintTrainFrame);

void BM_PaintTrainCanvas(benchmark::State& State) {
  const TDefaultTrain& T = DefaultTrain();
  auto Canvas = std::make_unique<TGreyCanvas>();
  int k = 0;
  for (auto _ : State) {
    PaintTrainCanvas(*Canvas, T.Wheels, T.Constructive, -kSpeed * k);
    benchmark::DoNotOptimize(Canvas->Row(0));
    benchmark::ClobberMemory();
    if (++k == T.Frames) k = 0;
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFramePixels));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_PaintTrainCanvas);

// The memory floor of a generation: one write pass over the same bytes into fresh memory,
// allocated the way a video holds its frames (one block). Median of five, in milliseconds.
double WritePassMilliseconds(int Frames) {
  std::vector<double> Times;
  for (int i = 0; i < 5; ++i) {
    const auto Start = std::chrono::steady_clock::now();
    {
      TVideo Video;
      Video.Reserve(Frames);
      for (int k = 0; k < Frames; ++k) Video.AddFrame()->fill(static_cast<uint16_t>(k));
      benchmark::ClobberMemory();
      Times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
              .count());
    }
  }
  std::sort(Times.begin(), Times.end());
  return Times[Times.size() / 2];
}

// The whole generation of one channel beside the write pass over the same bytes (target: at
// most 2x), and the freeing of the video it made (target: at most 10 ms), timed apart.
void BM_GenerateVirtualTrain(benchmark::State& State) {
  const double Floor = WritePassMilliseconds(DefaultTrain().Frames);
  TVirtualTrain Train;
  std::unique_ptr<TVideo>& Video = Train.Video;
  int64_t Frames = 0;
  std::vector<double> Teardown, Generation;
  for (auto _ : State) {
    State.PauseTiming();
    const auto Start = std::chrono::steady_clock::now();
    Video.reset();
    Teardown.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
            .count());
    State.ResumeTiming();
    const auto Begin = std::chrono::steady_clock::now();
    GenerateVirtualTrain({dRight2Left, kWagCount, kDiameter, kRailLine, 0, kSpeed}, Train);
    Generation.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Begin)
            .count());
    Frames += Video->Count();
  }
  const auto Start = std::chrono::steady_clock::now();
  Video.reset();
  Teardown.push_back(
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
  std::sort(Teardown.begin(), Teardown.end());
  std::sort(Generation.begin(), Generation.end());
  State.SetBytesProcessed(Frames * static_cast<int64_t>(kFrameBytes));
  State.SetItemsProcessed(Frames);
  State.counters["frames"] = static_cast<double>(DefaultTrain().Frames);
  State.counters["write_pass_ms"] = Floor;
  State.counters["x_write_pass"] = Generation[Generation.size() / 2] / Floor;
  State.counters["target_x"] = 2;
  State.counters["teardown_ms"] = Teardown[Teardown.size() / 2];
  State.counters["target_teardown_ms"] = 10;
}
BENCHMARK(BM_GenerateVirtualTrain)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same generation seen through a camera with every effect on (noise 8, fixed pattern 2,
// blur 1 px, lag 2 frames, uneven heat 10, a rail of 2 rows) and braking from 9 to 5 pixels a
// frame (1310 frames as well). Target: at most 3 x the clean generation above. Each iteration
// also generates the clean train (untimed) just before, so that the ratio is taken pair by
// pair on a machine whose speed drifts; x_clean is the median of the pairs' ratios.
void BM_GenerateVirtualTrainEveryEffect(benchmark::State& State) {
  TSceneOptions Scene;
  Scene.Noise = 8;
  Scene.FixedPattern = 2;
  Scene.Blur = 1;
  Scene.Smear = 2;
  Scene.UnevenHeat = 10;
  Scene.RailRows = 2;
  Scene.RailLevel = 60;
  Scene.SpeedEnd = 5;
  TVirtualTrain Train;
  std::unique_ptr<TVideo>& Video = Train.Video;
  int64_t Frames = 0;
  std::vector<double> Effect, Clean, Ratio;
  auto Milliseconds = [](auto Since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Since)
        .count();
  };
  for (auto _ : State) {
    State.PauseTiming();
    Video.reset();
    auto Start = std::chrono::steady_clock::now();
    GenerateVirtualTrain({dRight2Left, kWagCount, kDiameter, kRailLine, 0, kSpeed}, Train);
    Clean.push_back(Milliseconds(Start));
    Video.reset();
    State.ResumeTiming();
    Start = std::chrono::steady_clock::now();
    GenerateVirtualTrain({dRight2Left, kWagCount, kDiameter, kRailLine, 0, 9, 0, Scene}, Train);
    Effect.push_back(Milliseconds(Start));
    Ratio.push_back(Effect.back() / Clean.back());
    Frames += Video->Count();
  }
  auto Median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  State.SetBytesProcessed(Frames * static_cast<int64_t>(kFrameBytes));
  State.SetItemsProcessed(Frames);
  State.counters["frames"] = static_cast<double>(Video ? Video->Count() : 0);
  State.counters["clean_ms"] = Median(Clean);
  State.counters["effects_ms"] = Median(Effect);
  State.counters["x_clean"] = Median(Ratio);
  State.counters["target_x"] = 3;
}
BENCHMARK(BM_GenerateVirtualTrainEveryEffect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo
