// The recognition's per-frame passes, which the matching repeats several hundred times a run:
// the column sums of the wheel band (wide cache) and the analysis and judging of every frame
// with the single-frame profile method and the three-frame motion method; and the wagon
// counting of the default train's axle sequence (7 wagons) with the shipped catalogue; the whole
// matching of the default train, fast and plain.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "diagnostics/executable_path.h"
#include "emulator/virtual_train.h"
#include "recognition/frame_caches.h"
#include "recognition/general_parameters.h"
#include "recognition/matching.h"
#include "recognition/motion_table.h"
#include "recognition/wheel_candidates.h"
#include "recognition/wheel_line_signal.h"
#include "shell/working_folders.h"
#include "speed/avg_img_construct.h"
#include "speed/train_speed_calc.h"
#include "wagons/axle_sequence.h"

namespace orvo {
namespace {

constexpr int kFrames = 256;

// Bands of a wheel 60 columns wide passing right to left at 7 columns per frame.
TCache MovingWheelBands() {
  TCache Cache(kFrames);
  for (int f = 0; f < kFrames; ++f)
    for (int r = 0; r < kBandRows; ++r)
      for (int c = 0; c < kFrameWidth; ++c) {
        const int Centre = 320 + 30 - (7 * f) % 700;
        const bool Wheel = c > Centre - 30 && c < Centre + 30;
        Cache[f][r * kFrameWidth + c] = static_cast<uint16_t>(Wheel ? 120 + r : (c * 7 + r) % 5);
      }
  return Cache;
}

void BM_BuildWideCache(benchmark::State& State) {
  const TCache Cache = MovingWheelBands();
  TWideCache Wide(kFrames);
  const int Lines = static_cast<int>(State.range(0));
  for (auto _ : State) {
    BuildWideCache(Cache, Lines, Wide, 0, kFrames - 1, swlSum);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * kFrames);  // frames
  State.SetBytesProcessed(State.iterations() * kFrames * Lines * kFrameWidth *
                          static_cast<int64_t>(sizeof(uint16_t)));
}
BENCHMARK(BM_BuildWideCache)->Arg(5)->Arg(7)->Arg(14);

void RunAnalyzeFrames(benchmark::State& State, uint8_t MethodSlot) {
  const TCache Cache = MovingWheelBands();
  TWideCache Wide(kFrames);
  BuildWideCache(Cache, 7, Wide, 0, kFrames - 1, swlSum);
  TGeneralParameters P;
  InitGeneralParameters(50, 60, P);
  P.CurrentMethod = MethodSlot;
  P.General.Direction = -1;
  P.General.start = 1;
  P.General.stop = kFrames - 2;
  TAllKadrs Kadrs(kFrames);
  const int W = P.General.right - P.General.left + 1;
  for (auto _ : State) {
    AnalyzeFrames(P, Wide, Kadrs);
    benchmark::DoNotOptimize(Kadrs.data());
  }
  const int64_t Frames = P.General.stop - P.General.start + 1;
  const int64_t RowsRead = MethodSlot == 0 ? 3 : 1;  // the motion method reads three frames
  State.SetItemsProcessed(State.iterations() * Frames);
  State.SetBytesProcessed(State.iterations() * Frames * RowsRead * W *
                          static_cast<int64_t>(sizeof(uint32_t)));
}

void BM_AnalyzeFrames_Motion(benchmark::State& State) {
  RunAnalyzeFrames(State, 0);
}
void BM_AnalyzeFrames_Profile(benchmark::State& State) {
  RunAnalyzeFrames(State, 1);
}
BENCHMARK(BM_AnalyzeFrames_Motion);
BENCHMARK(BM_AnalyzeFrames_Profile);

// The three-frame analysis one frame at a time (the plain form) and four frames side by side.
void RunMotionAnalysis(benchmark::State& State, bool Lanes) {
  const TCache Cache = MovingWheelBands();
  TWideCache Wide(kFrames);
  BuildWideCache(Cache, 7, Wide, 0, kFrames - 1, swlSum);
  const int L = 82, R = 238;
  const double K = 1.0 / (R - L + 1);
  TLineAnalysis One, Four[kAnalysisLanes];
  for (auto _ : State) {
    for (int F = 1; F + kAnalysisLanes <= kFrames - 1; F += kAnalysisLanes) {
      if (Lanes) {
        AnalyzeFrameMotionLanes(Wide, F, Four, 1, kFrames - 2, L, R, K);
      } else {
        for (int k = 0; k < kAnalysisLanes; ++k) {
          AnalyzeFrameMotion(Wide, F + k, One, 1, kFrames - 2, L, R, K);
          benchmark::DoNotOptimize(One);
        }
      }
      benchmark::DoNotOptimize(Four);
    }
  }
  State.SetItemsProcessed(State.iterations() * (kFrames - 4));  // frames
}
void BM_AnalyzeFrameMotion_OneByOne(benchmark::State& State) {
  RunMotionAnalysis(State, false);
}
void BM_AnalyzeFrameMotion_Lanes(benchmark::State& State) {
  RunMotionAnalysis(State, true);
}
BENCHMARK(BM_AnalyzeFrameMotion_OneByOne);
BENCHMARK(BM_AnalyzeFrameMotion_Lanes);

void BM_WagCounter_DefaultTrain(benchmark::State& State) {
  auto Ideal = std::make_unique<TIdWagArray>();
  ReadWagonCatalogue(*Ideal, (RunningExecutablePath().parent_path() / "vag.dat").string());
  auto Search = std::make_unique<TSearch>();
  const double Gaps[4] = {120, 735, 120, 244};
  for (int i = 0; i < 28; ++i)
    Search->Append(TKadr{.kadr = 10 * i, .Delta = i < 27 ? Gaps[i % 4] : 0});
  TGeneralParameters P;
  InitGeneralParameters(50, 60, P);
  P.WagRecognizeParameters.WagRecognizeMethod = wrmAbsolute;
  for (auto _ : State) benchmark::DoNotOptimize(Search->WagCounter(CountingParameters(P), *Ideal));
  State.SetItemsProcessed(State.iterations() * Search->Count());  // axles
}
BENCHMARK(BM_WagCounter_DefaultTrain);

// The matching's inputs for channel 0 of the default train (speed 7, 7 wagons, seed 1) after
// its average-image and speed stages, prepared as the recognition driver prepares them.
struct TDefaultTrainMatch {
  TDefaultTrainMatch() {
    InitWorkingFolders(std::filesystem::temp_directory_path() / "orvo-bench-recognition");
    TTaskResults T;
    int TrainLength = 0;
    GenerateVirtualTrain(T.Video, T.Wheels, T.Constructive, dRight2Left, 7, 60, TrainLength, 50, 1,
                         7, 0);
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
  int n = 0;
  double Speed = 0;
  TGeneralParameters P;
  TCache Cache;
  TKadrInfoArray KI;
  std::unique_ptr<TIdWagArray> Ideal = std::make_unique<TIdWagArray>();
};

void RunMatchTrain(benchmark::State& State, bool Plain) {
  static const TDefaultTrainMatch In;
  bool ok = false;
  for (auto _ : State) {
    TGeneralParameters P = In.P;
    TAllKadrs AllKadrs;
    std::unique_ptr<TSearch> Search;
    std::vector<std::string> Log;
    TTrainMatcher M(P, In.Cache, In.n, In.Speed, In.KI, AllKadrs, Search, Log, *In.Ideal);
    M.PlainPath = Plain;
    ok = M.Match();
    benchmark::DoNotOptimize(Search.get());
  }
  if (!ok) State.SkipWithError("the default train was not recognised");
  State.SetItemsProcessed(State.iterations() * In.n);  // frames
  State.SetBytesProcessed(State.iterations() * In.n * static_cast<int64_t>(sizeof(TFrameCache)));
}

void BM_MatchTrain_DefaultTrain(benchmark::State& State) {
  RunMatchTrain(State, false);
}
void BM_MatchTrain_DefaultTrain_Plain(benchmark::State& State) {
  RunMatchTrain(State, true);
}
BENCHMARK(BM_MatchTrain_DefaultTrain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchTrain_DefaultTrain_Plain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvo
