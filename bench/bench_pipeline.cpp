// The whole chain on the default train (speed 7, 7 wagons, both channels), through the same
// controller and stage workers as the window, up to each stage in turn: frames per second (of
// one channel; both run side by side), bytes of video per second, and the process's peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <sstream>

#include "cli/runner.h"
#include "pipeline/stage_factory.h"
#include "diameter/circle_workspace.h"
#include "shell/working_folders.h"

namespace orvo {
namespace {

constexpr int kDefaultFrames = 1310;

void BM_Pipeline(benchmark::State& State) {
  static bool Folders = (InitWorkingFolders(), BuildCircleWorkspace(), true);
  benchmark::DoNotOptimize(Folders);
  TRunOptions Options;
  Options.Seed = 1;
  Options.Until = static_cast<TStage>(State.range(0));
  TDefaultStageFactory Factory;
  for (auto _ : State) {
    std::stringstream Out, Err;
    if (RunPipeline(Options, Factory, Out, Err) != kExitOk) {
      State.SkipWithError(Err.str().c_str());
      return;
    }
  }
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  // The process's peak beside its target: 1.1 x the two videos + 64 MB (MiB throughout).
  const double Videos = 2.0 * kDefaultFrames * static_cast<double>(kFrameBytes) / (1 << 20);
  State.counters["peak_MB"] = static_cast<double>(Usage.ru_maxrss) / 1024.0;
  State.counters["videos_MB"] = Videos;
  State.counters["target_peak_MB"] = 1.1 * Videos + 64;
  State.counters["frames_per_second"] =
      benchmark::Counter(kDefaultFrames, benchmark::Counter::kIsIterationInvariantRate);
  State.SetBytesProcessed(State.iterations() * 2 * kDefaultFrames *
                          static_cast<int64_t>(kFrameBytes));
  State.SetLabel(kStageNames[State.range(0)]);
}
BENCHMARK(BM_Pipeline)->DenseRange(stEmul, stDiameter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo
