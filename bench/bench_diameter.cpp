// The diameter stage: the start-up build of the circle search workspace, one circle search on
// one rail row (fast path and the plain candidate-by-candidate search), the seven-row search of
// one wheel, and the whole per-wheel work of the worker (difference image, search, temperatures,
// marks). Bytes are those of the frame a wheel is measured in.
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/diameter/diameter_test_support.h"
#include "diameter/circle_search.h"
#include "diameter/circle_workspace.h"
#include "diameter/wheel_sampling.h"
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

// Per wheel, everything the worker does: frame copy, difference image, search, axle box, wheel
// temperature with its marks, the drawn circle.
void BM_DiameterWheel(benchmark::State& State) {
  const TCircleWorkspace& W = testing::SharedWorkspace();
  auto Stored = std::make_unique<T320x240x16bit>();
  auto Copy = std::make_unique<T320x240x16bit>();
  auto Diff = std::make_unique<T320x240x16bit>();
  for (auto _ : State) {
    State.PauseTiming();
    *Stored = *Wheel().Frame;  // a fresh, unmarked frame each time
    State.ResumeTiming();
    *Copy = *Stored;
    FrameAbsDifference(*Diff, *Copy, *Wheel().Avg);
    TCenterWheelIn Window = kWindow;
    const TCircleResult Found = FindCircleAround(W, *Diff, Window);
    const double Yc = 239 - Found.Y, R = Found.D * 0.5;
    benchmark::DoNotOptimize(AxleBoxTemperature(*Copy, Found.X, Yc, R));
    benchmark::DoNotOptimize(WheelTemperature(*Stored, Found.X, Yc, R));
    DrawCircle(W.Outline, *Stored, Found.X, Yc, R);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_DiameterWheel)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvo
