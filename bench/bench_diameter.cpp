// The diameter stage: the start-up build of the circle search workspace, one circle search on
// one rail row (fast path and the plain candidate-by-candidate search), the seven-row search of
// one wheel, and the whole per-wheel work of the worker (difference image, search, temperatures,
// the recorded mark). Bytes are those of the frame a wheel is measured in. Beside them the precise
// measurement of a wheel, in one frame and pooled over the frames around it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../tests/diameter/diameter_test_support.h"
#include "diameter/circle_search.h"
#include "diameter/circle_workspace.h"
#include "diameter/precise_circle.h"
#include "diameter/wheel_sampling.h"
#include "emulator/virtual_train.h"
#include "speed/avg_img_construct.h"
#include "speed/frame_statistics.h"

namespace orvo {
namespace {

constexpr TCenterWheelIn kWindow{50, 60, 84};  // the workbench's rail line and diameters
constexpr int64_t kCandidates = 145 * 25;      // columns 88..232, diameters 60..84

// A thermal frame of a wheel of diameter 70 on the rail line over a noisy background, and that
// background as the average image.
struct TWheelFrames {
  TWheelFrames()
      : Frame(std::make_unique<T320x240x16bit>()), Avg(std::make_unique<T320x240x16bit>()) {
    testing::FillNoise(*Avg, 11, 30);
    *Frame = *Avg;
    testing::FillNoise(*Frame, 12, 6);
    for (int i = 0; i < kFramePixels; ++i) (*Frame)[i] = uint16_t((*Frame)[i] + (*Avg)[i]);
    testing::PaintDisc(*Frame, 150, 52 + 35, 35, 140);
  }
  std::unique_ptr<T320x240x16bit> Frame, Avg;
};

const TWheelFrames& Wheel() {
  static const TWheelFrames Frames;
  return Frames;
}

void BM_BuildCircleWorkspace(benchmark::State& State) {
  for (auto _ : State) {
    auto W = std::make_unique<TCircleWorkspace>();
    W->Build();
    benchmark::DoNotOptimize(W.get());
  }
}
BENCHMARK(BM_BuildCircleWorkspace)->Unit(benchmark::kMillisecond);

// One rail row: the fast search and the plain one it is tested against.
using TRowSearch = TCircleResult (*)(const TCircleWorkspace&, const T320x240x16bit&,
                                     const TCenterWheelIn&);
void BM_OneRow(benchmark::State& State, TRowSearch Search) {
  const TCircleWorkspace& W = testing::SharedWorkspace();
  auto Diff = std::make_unique<T320x240x16bit>();
  FrameAbsDifference(*Diff, *Wheel().Frame, *Wheel().Avg);
  for (auto _ : State) benchmark::DoNotOptimize(Search(W, *Diff, kWindow));
  State.SetItemsProcessed(State.iterations() * kCandidates);
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK_CAPTURE(BM_OneRow, FindCircle, static_cast<TRowSearch>(&FindCircle))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OneRow, PlainFindCircle, &testing::PlainFindCircle)
    ->Unit(benchmark::kMicrosecond);

// Per wheel: the seven rows around the rail line.
void BM_FindCircleAround(benchmark::State& State) {
  const TCircleWorkspace& W = testing::SharedWorkspace();
  auto Diff = std::make_unique<T320x240x16bit>();
  FrameAbsDifference(*Diff, *Wheel().Frame, *Wheel().Avg);
  for (auto _ : State) {
    TCenterWheelIn Window = kWindow;
    benchmark::DoNotOptimize(FindCircleAround(W, *Diff, Window));
  }
  State.SetItemsProcessed(State.iterations() * 7 * kCandidates);
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
  State.counters["target_us"] = 500;
}
BENCHMARK(BM_FindCircleAround)->Unit(benchmark::kMicrosecond);

// Per wheel, everything the worker does: difference image of the stored frame, search, axle box,
// wheel temperature and the mark it records (the frame itself is only read).
void BM_DiameterWheel(benchmark::State& State) {
  const TCircleWorkspace& W = testing::SharedWorkspace();
  const T320x240x16bit& Stored = *Wheel().Frame;
  auto Diff = std::make_unique<T320x240x16bit>();
  std::vector<TCircleMark> Marks;
  Marks.reserve(64);
  for (auto _ : State) {
    FrameAbsDifference(*Diff, Stored, *Wheel().Avg);
    TCenterWheelIn Window = kWindow;
    const TCircleResult Found = FindCircleAround(W, *Diff, Window);
    const double Yc = 239 - Found.Y, R = Found.D * 0.5;
    benchmark::DoNotOptimize(AxleBoxTemperature(Stored, Found.X, Yc, R));
    benchmark::DoNotOptimize(WheelTemperature(Stored, Found.X, Yc, R));
    if (Marks.size() == Marks.capacity()) Marks.clear();
    Marks.push_back({0, Found.X, Yc, R, true});
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
}

// Showing a frame of a recognised wheel: the copy of its samples, its marks drawn over it and
// the grey mapping, beside the plain mapping of a frame without marks.
void BM_ShowFrameWithMarks(benchmark::State& State) {
  const TCircleWorkspace& W = testing::SharedWorkspace();
  TVideo Video;
  Video.Add(*Wheel().Frame);
  const std::vector<TCircleMark> Marks = {{0, 150, 87, 35, true}};
  const bool WithMarks = State.range(0) != 0;
  for (auto _ : State)
    benchmark::DoNotOptimize(
        (WithMarks
             ? Video.DrawFrame(0, [&](T320x240x16bit& F) { DrawCircleMarks(W.Outline, Marks, F); })
             : Video.DrawFrame(0))
            .data());
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_ShowFrameWithMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_DiameterWheel)->Unit(benchmark::kMicrosecond);

// The precise measurement on the default virtual train (speed 7, 7 wagons): one wheel in one
// frame (edge scans, circle fit, temperature samples), and one whole wheel pooled over the
// frames around it, beside the ring search of one wheel above.
struct TPreciseTrain {
  TPreciseTrain() {
    Task.RailLine = 50;
    Task.Diameter = 60;
    GenerateVirtualTrain({.Seed = 1}, Task);
    Task.FramesCount = Task.Video->Count();
    ConstructAvgImg(Task, {});
    Travel.resize(static_cast<size_t>(Task.FramesCount));
    for (int k = 0; k < Task.FramesCount; ++k) Travel[static_cast<size_t>(k)] = -7 * k;
    // The first wheel in the frame where it stands nearest the middle column, as recognised.
    Wheel = Task.Wheels->Get(0);
    Wheel.Frame = RoundToInt((Wheel.X - 160) / 7);
    Wheel.X -= 7.0 * Wheel.Frame;
  }
  TTaskResults Task;
  TLongIntArray Travel;
  TWheelData Wheel;
};

const TPreciseTrain& PreciseTrain() {
  static const TPreciseTrain Train;
  return Train;
}

// Per wheel on the default train: the seven-row search in the difference image of every ideal
// wheel's frame nearest the middle column (28 wheels); items are wheels, so the time per wheel
// is 1 / items_per_second.
void BM_FindCircleAroundDefaultTrain(benchmark::State& State) {
  const TPreciseTrain& T = PreciseTrain();
  const TCircleWorkspace& W = testing::SharedWorkspace();
  std::vector<T320x240x16bit> Differences;
  auto Frame = std::make_unique<T320x240x16bit>();
  for (int i = 0; i < T.Task.Wheels->Count(); ++i) {
    const int k = RoundToInt((T.Task.Wheels->Get(i).X - 160) / 7);
    if (k < 0 || k >= T.Task.Video->Count()) continue;
    T.Task.Video->Get(k, *Frame);
    FrameAbsDifference(Differences.emplace_back(), *Frame, T.Task.AVGImg);
  }
  for (auto _ : State)
    for (const T320x240x16bit& Diff : Differences) {
      TCenterWheelIn Window = kWindow;
      benchmark::DoNotOptimize(FindCircleAround(W, Diff, Window));
    }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Differences.size()));
  State.counters["target_us"] = 500;
}
BENCHMARK(BM_FindCircleAroundDefaultTrain)->Unit(benchmark::kMillisecond);

void BM_PreciseOneFrame(benchmark::State& State) {
  const TPreciseTrain& T = PreciseTrain();
  const TPreciseWindow Window = PreciseSearchWindow(T.Task);
  const T320x240x16bit& Frame = *T.Task.Video->GetPFrame(T.Wheel.Frame);
  std::vector<uint16_t> Tread, Box;
  for (auto _ : State) {
    TWheelCircle C;
    benchmark::DoNotOptimize(FindWheelEdges(Frame, T.Task.AVGImg, T.Wheel.X, Window, C));
    Tread.clear();
    Box.clear();
    CollectWheelSamples(Frame, C, Tread, Box);
    benchmark::DoNotOptimize(SampleMedian(Tread) + SampleMedian(Box));
  }
}
BENCHMARK(BM_PreciseOneFrame)->Unit(benchmark::kMicrosecond);

void BM_PreciseWheelPooled(benchmark::State& State) {
  const TPreciseTrain& T = PreciseTrain();
  const TCircleWorkspace& W = testing::SharedWorkspace();
  const TPreciseWindow Window = PreciseSearchWindow(T.Task);
  int Frames = 0;
  for (auto _ : State) {
    const TPreciseResult R =
        MeasureWheelPrecise(W, *T.Task.Video, T.Task.AVGImg, T.Travel, T.Wheel, Window);
    Frames = R.Frames;
    benchmark::DoNotOptimize(R);
  }
  State.counters["frames"] = Frames;
}
BENCHMARK(BM_PreciseWheelPooled)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvo
