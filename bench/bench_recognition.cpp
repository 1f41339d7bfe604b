// The recognition on the default train (speed 7, 7 wagons, seed 1, channel 0, after its
// average-image and speed stages): the column sums of the wheel band (wide cache) and the
// analysis and judging of every frame, the unit of work the matching repeats for every
// combination; the three-frame analysis one frame at a time and eight side by side; the wagon
// counting of the default train's 28 axles and of a 60-wagon train's 240 (calls per second);
// the whole matching in order and shared over threads, fast and plain; and RecognizeTrain per
// channel, on the default train and on one whose third axle is broken up so that the
// refinement runs, with the detection passes it ran. Each figure with a target prints it beside
// (target_*).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <filesystem>

#include "diagnostics/executable_path.h"
#include "emulator/virtual_train.h"
#include "recognition/analysis_table.h"
#include "recognition/frame_caches.h"
#include "recognition/general_parameters.h"
#include "recognition/matching.h"
#include "recognition/motion_table.h"
#include "recognition/recognition_driver.h"
#include "recognition/wheel_candidates.h"
#include "recognition/wheel_line_signal.h"
#include "shell/working_folders.h"
#include "speed/avg_img_construct.h"
#include "speed/train_speed_calc.h"
#include "wagons/axle_sequence.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// The default train after its average-image and speed stages, and the matching's inputs as the
// recognition driver prepares them.
struct TDefaultTrain {
  TDefaultTrain() {
    const fs::path Root = fs::temp_directory_path() / "orvo-bench-recognition";
    InitWorkingFolders(Root);
    fs::copy_file(RunningExecutablePath().parent_path() / "vag.dat", Root / "vag.dat",
                  fs::copy_options::overwrite_existing);
    GenerateVirtualTrain({.Seed = 1}, T);
    T.FramesCount = T.Video->Count();
    T.RailLine = 50;
    T.Diameter = 60;
    T.Video->FileName = VideoFileName(0);
    { TAVGImgConstruct Average(&T); }  // no windows: the workers report to nobody
    { TTrainSpeedCalc Speed(&T); }
    n = T.FramesCount;
    Speed = 0 - T.AverageSpeed;
    InitGeneralParameters(50, 60, P);
    P.General.Direction = Speed < 0 ? 1 : -1;
    ReadWagonCatalogue(*Ideal, (RunningExecutablePath().parent_path() / "vag.dat").string());
    BuildKadrInfo(T, KI);
    BuildFrameCache(T, Cache);
  }
  TTaskResults T;
  int n = 0;
  double Speed = 0;
  TGeneralParameters P;
  TCache Cache;
  TKadrInfoArray KI;
  std::unique_ptr<TIdWagArray> Ideal = std::make_unique<TIdWagArray>();
};

TDefaultTrain& DefaultTrain() {
  static TDefaultTrain* Train = new TDefaultTrain;
  return *Train;
}

// The wheel bands of every frame copied out of the video into fresh memory, as every
// recognition run starts; per frame.
void BM_BuildFrameCache_DefaultTrain(benchmark::State& State) {
  const TDefaultTrain& In = DefaultTrain();
  for (auto _ : State) {
    TCache Cache;
    BuildFrameCache(In.T, Cache);
    benchmark::DoNotOptimize(Cache.data());
  }
  State.SetItemsProcessed(State.iterations() * In.n);  // frames
  State.SetBytesProcessed(State.iterations() * In.n * static_cast<int64_t>(sizeof(TFrameCache)));
}
BENCHMARK(BM_BuildFrameCache_DefaultTrain)->Unit(benchmark::kMillisecond);

// The lines counts of the matching with the default diameter: 5, 7 (scount) and 14.
void BM_BuildWideCache_DefaultTrain(benchmark::State& State) {
  const TDefaultTrain& In = DefaultTrain();
  TWideCache Wide(In.n);
  const int Lines = static_cast<int>(State.range(0));
  for (auto _ : State) {
    BuildWideCache(In.Cache, Lines, Wide, 0, In.n - 1, swlSum);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * In.n);  // frames
  State.SetBytesProcessed(State.iterations() * In.n * Lines * kFrameWidth *
                          static_cast<int64_t>(sizeof(uint16_t)));
}
BENCHMARK(BM_BuildWideCache_DefaultTrain)->ArgName("lines")->Arg(5)->Arg(7)->Arg(14);

// The column sums of 7 lines and one detection over frames 1..n-2 with first-pass method k
// (0: the three-frame motion method, 1: the single-frame profile method), per frame.
void RunWideCacheAndAnalysis(benchmark::State& State, int FirstMethod) {
  const TDefaultTrain& In = DefaultTrain();
  TWideCache Wide(In.n);
  TGeneralParameters P = In.P;
  P.CurrentMethod = 0;
  P.Methods[0].method = P.FirstMethod[FirstMethod].method;
  P.Methods[0].const1 = P.FirstMethod[FirstMethod].const1;
  P.Methods[0].const2 = P.FirstMethod[FirstMethod].const2;
  P.General.start = 1;
  P.General.stop = In.n - 2;
  TAllKadrs Kadrs(In.n);
  for (auto _ : State) {
    BuildWideCache(In.Cache, 7, Wide, 0, In.n - 1, swlSum);
    AnalyzeFrames(P, Wide, Kadrs);
    benchmark::DoNotOptimize(Kadrs.data());
  }
  State.SetItemsProcessed(State.iterations() * In.n);  // frames
}
void BM_WideCacheAndAnalyzeFrames_Motion(benchmark::State& State) {
  RunWideCacheAndAnalysis(State, 0);
}
void BM_WideCacheAndAnalyzeFrames_Profile(benchmark::State& State) {
  RunWideCacheAndAnalysis(State, 1);
}
BENCHMARK(BM_WideCacheAndAnalyzeFrames_Motion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WideCacheAndAnalyzeFrames_Profile)->Unit(benchmark::kMicrosecond);

// The three-frame analysis of the default train one frame at a time (the plain form) and eight
// frames side by side.
void RunMotionAnalysis(benchmark::State& State, bool Lanes) {
  const TDefaultTrain& In = DefaultTrain();
  TWideCache Wide(In.n);
  BuildWideCache(In.Cache, 7, Wide, 0, In.n - 1, swlSum);
  const int L = In.P.General.left, R = In.P.General.right, Stop = In.n - 2;
  const double K = 1.0 / (R - L + 1);
  TLineAnalysis One, Four[kAnalysisLanes];
  int64_t Frames = 0;
  for (auto _ : State) {
    for (int F = 1; F + kAnalysisLanes - 1 <= Stop; F += kAnalysisLanes) {
      if (Lanes) {
        AnalyzeFrameMotionLanes(Wide, F, Four, 1, Stop, L, R, K);
        benchmark::DoNotOptimize(Four);
      } else {
        for (int k = 0; k < kAnalysisLanes; ++k) {
          AnalyzeFrameMotion(Wide, F + k, One, 1, Stop, L, R, K);
          benchmark::DoNotOptimize(One);
        }
      }
      Frames += kAnalysisLanes;
    }
  }
  State.SetItemsProcessed(Frames);
}
void BM_AnalyzeFrameMotion_OneByOne(benchmark::State& State) {
  RunMotionAnalysis(State, false);
}
void BM_AnalyzeFrameMotion_Lanes(benchmark::State& State) {
  RunMotionAnalysis(State, true);
}
BENCHMARK(BM_AnalyzeFrameMotion_OneByOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalyzeFrameMotion_Lanes)->Unit(benchmark::kMicrosecond);

// The analysis table of the candidate search of the default train (every lines count, span
// and kind of analysis the search asks for: 100 analyses of every frame), made on 1 and 2
// threads; per frame.
void BM_PrepareAnalyses_DefaultTrain(benchmark::State& State) {
  const TDefaultTrain& In = DefaultTrain();
  TGeneralParameters P = In.P;
  TAllKadrs AllKadrs;
  std::unique_ptr<TSearch> Search;
  std::vector<std::string> Log;
  const TTrainMatcher M(P, In.Cache, In.n, In.Speed, In.KI, AllKadrs, Search, Log, *In.Ideal);
  const std::vector<TAnalysisKey> Keys = M.SearchAnalysisKeys();
  for (auto _ : State) {
    TAnalysisTable Table(In.Cache);
    Table.Prepare(Keys, static_cast<int>(State.range(0)));
    benchmark::DoNotOptimize(&Table);
  }
  State.SetItemsProcessed(State.iterations() * In.n);  // frames
  State.counters["analyses"] = static_cast<double>(Keys.size());
}
BENCHMARK(BM_PrepareAnalyses_DefaultTrain)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The axle sequence of a train of W virtual wagons (axle gaps 120, 735, 120 pixels, 244 between
// wagons) counted with the shipped catalogue: calls per second.
void BM_WagCounter(benchmark::State& State) {
  const TDefaultTrain& In = DefaultTrain();
  const int Axles = 4 * static_cast<int>(State.range(0));
  auto Search = std::make_unique<TSearch>();
  const double Gaps[4] = {120, 735, 120, 244};
  for (int i = 0; i < Axles; ++i)
    Search->Append(TKadr{.kadr = 10 * i, .Delta = i < Axles - 1 ? Gaps[i % 4] : 0});
  TGeneralParameters P = In.P;
  P.WagRecognizeParameters.WagRecognizeMethod = wrmAbsolute;
  bool ok = false;
  for (auto _ : State)
    benchmark::DoNotOptimize(ok = Search->WagCounter(CountingParameters(P), *In.Ideal));
  if (!ok) State.SkipWithError("the train was not accepted");
  State.SetItemsProcessed(State.iterations());  // calls
  State.counters["axles"] = Axles;
}
BENCHMARK(BM_WagCounter)->ArgName("wagons")->Arg(7)->Arg(60);

// The whole matching of the default train: Threads 1 in order on one thread, 2 what a channel
// gets of 4 cores, 0 the cores this machine leaves a channel; the plain path (every combination
// evaluated, every column sum from scratch) in order.
void RunMatchTrain(benchmark::State& State, bool Plain) {
  const TDefaultTrain& In = DefaultTrain();
  bool ok = false;
  for (auto _ : State) {
    TGeneralParameters P = In.P;
    TAllKadrs AllKadrs;
    std::unique_ptr<TSearch> Search;
    std::vector<std::string> Log;
    TTrainMatcher M(P, In.Cache, In.n, In.Speed, In.KI, AllKadrs, Search, Log, *In.Ideal);
    M.PlainPath = Plain;
    M.Threads = static_cast<int>(State.range(0));
    ok = M.Match();
    benchmark::DoNotOptimize(Search.get());
  }
  if (!ok) State.SkipWithError("the default train was not recognised");
  State.SetItemsProcessed(State.iterations() * In.n);  // frames
}
void BM_MatchTrain_DefaultTrain(benchmark::State& State) {
  RunMatchTrain(State, false);
}
void BM_MatchTrain_DefaultTrain_Plain(benchmark::State& State) {
  RunMatchTrain(State, true);
}
BENCHMARK(BM_MatchTrain_DefaultTrain)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MatchTrain_DefaultTrain_Plain)
    ->ArgName("threads")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The calling thread (and the threads it starts) kept on the first Cores processors it may run
// on while the object lives; 0 leaves them all.
class TCoresLimit {
 public:
  explicit TCoresLimit(int Cores) {
    sched_getaffinity(0, sizeof FKept, &FKept);
    if (Cores <= 0) return;
    cpu_set_t Set;
    CPU_ZERO(&Set);
    for (int c = 0, Taken = 0; c < CPU_SETSIZE && Taken < Cores; ++c)
      if (CPU_ISSET(c, &FKept)) CPU_SET(c, &Set), ++Taken;
    sched_setaffinity(0, sizeof Set, &Set);
  }
  ~TCoresLimit() { sched_setaffinity(0, sizeof FKept, &FKept); }

 private:
  cpu_set_t FKept;
};

// RecognizeTrain of one channel as the worker runs it (catalogue read, motion table, caches,
// matching, wheels written), with the threads its processors leave a channel: cores 2 gives it
// one thread, 4 two (a channel's share of a 4-core machine running both channels), 0 all
// processors of this machine. Damaged: the wheel band of frames 158..162 cold, so that no
// combination of the candidate search is accepted and the refinement runs. detections:
// detection passes (analysis of every frame) a run.
void RunRecognizeTrain(benchmark::State& State, bool Damaged) {
  const TCoresLimit Cores(static_cast<int>(State.range(0)));
  TDefaultTrain& In = DefaultTrain();
  TTaskResults& T = In.T;
  std::vector<T320x240x16bit> Kept;
  if (Damaged)
    for (int f = 158; f <= 162; ++f) {
      Kept.push_back(*T.Video->GetPFrame(f));
      std::fill_n(T.Video->GetPFrame(f)->begin() + T.RailLine * kFrameWidth,
                  kBandRows * kFrameWidth, uint16_t{0});
    }
  const uint64_t Before = DetectionPassesRun();
  uint8_t Result = 0;
  for (auto _ : State) {
    T.Wheels = std::make_unique<TWheelList>();
    Result = RecognizeTrain(&T, "", false);
  }
  const double Detections =
      static_cast<double>(DetectionPassesRun() - Before) / static_cast<double>(State.iterations());
  for (int f = 158; f <= 162 && Damaged; ++f) *T.Video->GetPFrame(f) = Kept[size_t(f - 158)];
  if (!Damaged && Result != kRecognizeAccepted) State.SkipWithError("the train was not recognised");
  State.counters["result"] = Result;
  State.counters["detections"] = Detections;
  State.counters["wheels"] = T.Wheels->Count();
  if (!Damaged) State.counters["target_ms"] = 100;
}
void BM_RecognizeTrain_DefaultTrain(benchmark::State& State) {
  RunRecognizeTrain(State, false);
}
void BM_RecognizeTrain_RefinementForced(benchmark::State& State) {
  RunRecognizeTrain(State, true);
}
BENCHMARK(BM_RecognizeTrain_DefaultTrain)
    ->ArgName("cores")
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RecognizeTrain_RefinementForced)
    ->ArgName("cores")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace orvo
