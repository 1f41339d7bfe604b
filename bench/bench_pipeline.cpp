// The whole chain on the default train (speed 7, 7 wagons, both channels), through the same
// controller and stage workers as the window, up to each stage in turn: frames per second (of
// one channel; both run side by side), bytes of video per second, and the process's peak memory.
// Then the default train saved and opened again, as PNG frames and as TIFF pages, over every
// core (pin the program with taskset to choose them), and one frame's PNG encoded and decoded on
// one thread.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "cli/runner.h"
#include "diameter/circle_workspace.h"
#include "pipeline/stage_factory.h"
#include "shell/working_folders.h"
#include "trainio/png_file.h"
#include "trainio/saved_train.h"

namespace orvo {
namespace {

constexpr int kDefaultFrames = 1310;

// The default train's run up to Until, its stage lines drawn into a string when StageLines.
void RunDefaultTrain(benchmark::State& State, TStage Until, bool StageLines) {
  static bool Folders = (InitWorkingFolders(), BuildCircleWorkspace(), true);
  benchmark::DoNotOptimize(Folders);
  TRunOptions Options;
  Options.Seed = 1;
  Options.Until = Until;
  TDefaultStageFactory Factory;
  for (auto _ : State) {
    std::stringstream Out, Err, Terminal;
    const TRunDisplay Display{StageLines ? &Terminal : nullptr, 80};
    if (RunPipeline(Options, Factory, Out, Err, Display) != kExitOk) {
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
}

void BM_Pipeline(benchmark::State& State) {
  RunDefaultTrain(State, static_cast<TStage>(State.range(0)), false);
  State.SetLabel(kStageNames[State.range(0)]);
}
BENCHMARK(BM_Pipeline)
    ->DenseRange(stEmul, stDiameter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole chain as on a terminal: every progress report recorded and the stage lines redrawn
// ten times a second. Beside BM_Pipeline/4 it is what showing the progress costs a run.
void BM_PipelineWithStageLines(benchmark::State& State) {
  RunDefaultTrain(State, stDiameter, true);
}
BENCHMARK(BM_PipelineWithStageLines)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace fs = std::filesystem;

// The default train saved once in each format into a folder of the temporary folder (removed at
// the program's end), and the controller that holds it.
struct TSavedDefaultTrain {
  TSavedDefaultTrain() : Controller(Factory, View) {
    Folder = fs::temp_directory_path() / ("orvo-bench-train-" + std::to_string(::getpid()));
    InitWorkingFolders();
    TRunOptions Options;
    Options.Seed = 5;
    Options.Until = stEmul;
    for (const TTrainFormat Format : {TTrainFormat::tfPng, TTrainFormat::tfTiff}) {
      Options.SaveTrainDir = Dir(Format).string();
      Options.TrainFormat = Format;
      std::stringstream Out, Err;
      RunPipeline(Options, Factory, Out, Err);
    }
    Controller.OpenTrain(LoadTrain(Dir(TTrainFormat::tfPng)));
  }
  ~TSavedDefaultTrain() { fs::remove_all(Folder); }
  fs::path Dir(TTrainFormat Format) const {
    return Folder / (Format == TTrainFormat::tfPng ? "png" : "tiff");
  }
  // The bytes of a saved train's files.
  static double Bytes(const fs::path& Dir) {
    double Sum = 0;
    for (const auto& E : fs::recursive_directory_iterator(Dir))
      if (E.is_regular_file()) Sum += static_cast<double>(E.file_size());
    return Sum;
  }
  fs::path Folder;
  TDefaultStageFactory Factory;
  TPipelineView View;
  TPipelineController Controller;
};

TSavedDefaultTrain& SavedDefaultTrain() {
  static TSavedDefaultTrain Train;
  return Train;
}

// The save of the default train (both channels, train.json, one syncfs, the swap and the old
// train's removal) into a folder that holds the previous iteration's train.
void BM_SaveTrain(benchmark::State& State) {
  TSavedDefaultTrain& T = SavedDefaultTrain();
  const auto Format = static_cast<TTrainFormat>(State.range(0));
  const fs::path Dir = T.Folder / "saved";
  for (auto _ : State) SaveTrain(Dir, T.Controller, Format);
  State.counters["file_MB"] = TSavedDefaultTrain::Bytes(Dir) / 1e6;
  State.counters["frames_per_second"] =
      benchmark::Counter(2 * kDefaultFrames, benchmark::Counter::kIsIterationInvariantRate);
  State.SetBytesProcessed(State.iterations() * 2 * kDefaultFrames *
                          static_cast<int64_t>(kFrameBytes));
  State.SetLabel(Format == TTrainFormat::tfPng ? "PNG" : "TIFF");
  fs::remove_all(Dir);
}
BENCHMARK(BM_SaveTrain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the default train: every frame read and checked into two fresh videos.
void BM_LoadTrain(benchmark::State& State) {
  TSavedDefaultTrain& T = SavedDefaultTrain();
  const auto Format = static_cast<TTrainFormat>(State.range(0));
  for (auto _ : State) benchmark::DoNotOptimize(LoadTrain(T.Dir(Format)));
  State.counters["file_MB"] = TSavedDefaultTrain::Bytes(T.Dir(Format)) / 1e6;
  State.counters["frames_per_second"] =
      benchmark::Counter(2 * kDefaultFrames, benchmark::Counter::kIsIterationInvariantRate);
  State.SetBytesProcessed(State.iterations() * 2 * kDefaultFrames *
                          static_cast<int64_t>(kFrameBytes));
  State.SetLabel(Format == TTrainFormat::tfPng ? "PNG" : "TIFF");
}
BENCHMARK(BM_LoadTrain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame's PNG on one thread, over the default train's frames in turn: encoded, and decoded
// by the one-pass decode (Arg 0) or by libpng alone (Arg 1).
void BM_EncodePng16Frame(benchmark::State& State) {
  const TVideo& Video = *SavedDefaultTrain().Controller.Task[0].Video;
  int i = 0;
  for (auto _ : State) {
    const uint16_t* Top = Video.GetPFrame(i)->data() + (kFrameHeight - 1) * kFrameWidth;
    benchmark::DoNotOptimize(EncodePng16(kFrameWidth, kFrameHeight, Top, -kFrameWidth));
    i = (i + 1) % Video.Count();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_EncodePng16Frame)->Unit(benchmark::kMicrosecond);

void BM_DecodePng16Frame(benchmark::State& State) {
  const TVideo& Video = *SavedDefaultTrain().Controller.Task[0].Video;
  std::vector<std::string> Files;
  for (int i = 0; i < Video.Count(); ++i)
    Files.push_back(EncodePng16(kFrameWidth, kFrameHeight, FrameSamples(*Video.GetPFrame(i))));
  std::vector<uint16_t> Samples(kFramePixels);
  size_t i = 0;
  for (auto _ : State) {
    if (State.range(0) == 0)
      benchmark::DoNotOptimize(
          DecodePng16Into(Files[i], kFrameWidth, kFrameHeight, Samples.data(), kFrameWidth));
    else
      benchmark::DoNotOptimize(DecodePngThroughLibpng(Files[i], "frame.png"));
    i = (i + 1) % Files.size();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
  State.SetLabel(State.range(0) == 0 ? "one pass" : "libpng");
}
BENCHMARK(BM_DecodePng16Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvo
