// The speed stages on one channel of the default train (speed 7, 7 wagons, seed 1), each beside
// the memory floor measured in the same run (one read pass over the channel's video): the whole
// average-image stage and the speed stage's search over the whole video (on 1, 2 and 4 threads),
// the shift search per frame pair in its best case (exact match at shift 7), in its worst case
// for a search in order (no exact match: all 91 shifts candidates) and on a band where its bounds
// skip no shift, then the per-frame operations and the speed cleaning.
// "floor_ratio" is the time over the floor it is held against (see each benchmark).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "emulator/virtual_train.h"
#include "shell/working_folders.h"
#include "speed/avg_img_construct.h"
#include "speed/frame_shift.h"
#include "speed/frame_statistics.h"
#include "speed/frame_statistics_fast.h"
#include "speed/speed_clean.h"
#include "speed/train_speed_calc.h"

namespace orvo {
namespace {

using TClock = std::chrono::steady_clock;

constexpr int16_t kRailLine = 50;
constexpr int kShifts = 2 * kMaxFrameShift + 1;
constexpr int64_t kComparedCells = (kComparedLastRow - kRailLine + 1) * kComparedColumns;

double SecondsSince(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

// One channel of the default train, painted once, with its average image.
TTaskResults& DefaultTrain() {
  static TTaskResults* Task = [] {
    auto* T = new TTaskResults;
    GenerateVirtualTrain({.RailLine = kRailLine, .Seed = 1}, *T);
    T->FramesCount = T->Video->Count();
    T->RailLine = kRailLine;
    ConstructAvgImg(*T, {});
    return T;
  }();
  return *Task;
}

// The memory floor: one read pass over the channel's video, every 64-bit word of every frame
// added up.
uint64_t ReadPass(const TVideo& Video) {
  uint64_t Sum = 0;
  for (int f = 0; f < Video.Count(); ++f) {
    const auto* Words = reinterpret_cast<const uint64_t*>(Video.GetPFrame(f)->data());
    for (size_t i = 0; i < kFrameBytes / sizeof(uint64_t); ++i) Sum += Words[i];
  }
  return Sum;
}

// The fastest of a few read passes over the default train, in seconds.
double ReadPassSeconds() {
  const TVideo& Video = *DefaultTrain().Video;
  double Best = 1e9;
  for (int Rep = 0; Rep < 5; ++Rep) {
    const auto Start = TClock::now();
    benchmark::DoNotOptimize(ReadPass(Video));
    Best = std::min(Best, SecondsSince(Start));
  }
  return Best;
}

void BM_ReadPassDefaultTrain(benchmark::State& State) {
  const TVideo& Video = *DefaultTrain().Video;
  for (auto _ : State) benchmark::DoNotOptimize(ReadPass(Video));
  State.SetBytesProcessed(State.iterations() * Video.Count() * static_cast<int64_t>(kFrameBytes));
  State.SetItemsProcessed(State.iterations() * Video.Count());  // frames per second
}
BENCHMARK(BM_ReadPassDefaultTrain)->Unit(benchmark::kMillisecond);

// The whole average-image stage, its three passes as the worker runs them (no progress), on 1, 2
// and 4 threads. floor_ratio: its time over three read passes (target: at most 3).
void BM_AvgImageStageDefaultTrain(benchmark::State& State) {
  TTaskResults& Task = DefaultTrain();
  const double Floor = ReadPassSeconds();
  const int Threads = static_cast<int>(State.range(0));
  double Seconds = 0;
  for (auto _ : State) {
    const auto Start = TClock::now();
    ConstructAvgImg(Task, {{}, {}, Threads});
    Seconds += SecondsSince(Start);
    benchmark::DoNotOptimize(Task.avgimgerrors.data());
  }
  const int64_t Frames = Task.FramesCount;
  State.SetBytesProcessed(State.iterations() * 3 * Frames * static_cast<int64_t>(kFrameBytes));
  State.SetItemsProcessed(State.iterations() * Frames);
  State.counters["read_pass_ms"] = Floor * 1e3;
  State.counters["floor_ratio"] = Seconds / State.iterations() / (3 * Floor);
  State.counters["target_ratio"] = 3;
}
BENCHMARK(BM_AvgImageStageDefaultTrain)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The speed stage's shift search over the whole default train (PrepareFrame and FindFrameShift
// for every frame, no progress), on 1, 2 and 4 threads. floor_ratio: its time over one read
// pass.
void BM_SpeedSearchDefaultTrain(benchmark::State& State) {
  TTaskResults& Task = DefaultTrain();
  const double Floor = ReadPassSeconds();
  const int Threads = static_cast<int>(State.range(0));
  Task.speed.assign(static_cast<size_t>(Task.FramesCount), 0);
  Task.errors.assign(static_cast<size_t>(Task.FramesCount), 0);
  Task.minerrors.assign(static_cast<size_t>(Task.FramesCount), 0);
  double Seconds = 0;
  for (auto _ : State) {
    const auto Start = TClock::now();
    SearchFrameShifts(Task, {{}, {}, Threads});
    Seconds += SecondsSince(Start);
    benchmark::DoNotOptimize(Task.speed.data());
  }
  State.SetBytesProcessed(State.iterations() * Task.FramesCount *
                          static_cast<int64_t>(kFrameBytes));
  State.SetItemsProcessed(State.iterations() * Task.FramesCount);
  State.counters["read_pass_ms"] = Floor * 1e3;
  State.counters["floor_ratio"] = Seconds / State.iterations() / Floor;
}
BENCHMARK(BM_SpeedSearchDefaultTrain)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Two prepared frames, as the speed worker holds them.
struct TPreparedPair {
  std::unique_ptr<T320x240SmallInt> Prev = std::make_unique<T320x240SmallInt>();
  std::unique_ptr<T320x240SmallInt> Cur = std::make_unique<T320x240SmallInt>();
};

// Best case: a pair of the default train whose search ends at its exact match at shift +7
// (the train moves 7 columns a frame toward lower columns): 15 shift errors.
const TPreparedPair& DefaultTrainPairAtSpeed7() {
  static const TPreparedPair* Pair = [] {
    const TTaskResults& Task = DefaultTrain();
    auto* P = new TPreparedPair;
    for (int i = Task.FramesCount / 2; i < Task.FramesCount; ++i) {
      PrepareFrame(*Task.Video->GetPFrame(i - 1), Task.AVGImg, *P->Prev);
      PrepareFrame(*Task.Video->GetPFrame(i), Task.AVGImg, *P->Cur);
      int32_t Err = 0, MinErr = -1;
      if (FindFrameShift(*P->Prev, *P->Cur, Err, MinErr, kRailLine) == -7 && Err > 0 &&
          MinErr == -1)
        return P;
    }
    throw std::logic_error("the default train has no exact match at shift 7");
  }();
  return *Pair;
}

// Worst case of a search in order: textured frames where Cur is Prev moved 7 columns plus noise,
// so that no shift matches exactly and every one of the 91 shifts is a candidate (the column-sum
// bounds let the search skip those far from the match). Levels below Levels; above 255 the
// search runs on 16-bit cells instead of bytes.
TPreparedPair NoisyPair(int Levels) {
  TPreparedPair F;
  std::mt19937 Rng(7);
  for (int r = kPreparedFirstRow; r <= kPreparedLastRow; ++r)
    for (int c = kPreparedFirstColumn; c <= kPreparedLastColumn; ++c)
      (*F.Prev)[r * kFrameWidth + c] = static_cast<int16_t>(Rng() % Levels);
  for (int r = kPreparedFirstRow; r <= kPreparedLastRow; ++r)
    for (int c = kPreparedFirstColumn; c <= kPreparedLastColumn; ++c) {
      const int From = std::clamp(c + 7, kPreparedFirstColumn, kPreparedLastColumn);
      (*F.Cur)[r * kFrameWidth + c] =
          static_cast<int16_t>((*F.Prev)[r * kFrameWidth + From] + Rng() % 3);
    }
  return F;
}

// floor_ratio: the time of one search over the read of one frame in the read pass (targets:
// at most 3 in the best case, at most 15 in the worst).
void RunShiftSearch(benchmark::State& State, const TPreparedPair& F, int64_t ShiftsPerFrame,
                    double Target) {
  const double FrameRead = ReadPassSeconds() / DefaultTrain().FramesCount;
  int32_t Err = 0, MinErr = 0;
  const auto Start = TClock::now();
  for (auto _ : State) {
    benchmark::DoNotOptimize(FindFrameShift(*F.Prev, *F.Cur, Err, MinErr, kRailLine));
    benchmark::ClobberMemory();
  }
  const double Seconds = SecondsSince(Start);
  // Both frames' compared cells are read once per shift searched (ShiftsPerFrame: as if no
  // shift were skipped).
  State.SetBytesProcessed(State.iterations() * ShiftsPerFrame * kComparedCells * 2 *
                          static_cast<int64_t>(sizeof(int16_t)));
  State.SetItemsProcessed(State.iterations());
  State.counters["frame_read_us"] = FrameRead * 1e6;
  State.counters["floor_ratio"] = Seconds / State.iterations() / FrameRead;
  State.counters["target_ratio"] = Target;
}

void BM_FindFrameShift_BestCaseShift7(benchmark::State& State) {
  RunShiftSearch(State, DefaultTrainPairAtSpeed7(), 15, 3);
}
BENCHMARK(BM_FindFrameShift_BestCaseShift7);

void BM_FindFrameShift_WorstCase(benchmark::State& State) {
  RunShiftSearch(State, NoisyPair(200), kShifts, 15);
}
BENCHMARK(BM_FindFrameShift_WorstCase);

// Cells above 255 (levels up to 4000): the search on 16-bit cells.
void BM_FindFrameShift_WorstCase16bit(benchmark::State& State) {
  RunShiftSearch(State, NoisyPair(4000), kShifts, 15);
}
BENCHMARK(BM_FindFrameShift_WorstCase16bit);

// The search's column-sum bounds skip no shift: every compared column of Prev holds the same
// levels (1..4000) in another row order, so all column sums are equal, and Cur is Prev moved 7
// columns with one level added on even rows and taken away on odd ones (column sums kept). Every
// bound lies below the smallest error: all 91 shifts are computed on 16-bit cells.
TPreparedPair EqualColumnsPair() {
  TPreparedPair F;
  constexpr int kRows = kComparedLastRow - kRailLine + 1;
  std::mt19937 Rng(9);
  int Levels[kRows];
  for (int& v : Levels) v = 1 + static_cast<int>(Rng() % 4000);
  for (int r = kRailLine; r <= kComparedLastRow; ++r)
    for (int c = kPreparedFirstColumn; c <= kPreparedLastColumn; ++c)
      (*F.Prev)[r * kFrameWidth + c] = static_cast<int16_t>(Levels[(r + 7 * c) % kRows]);
  for (int r = kRailLine; r <= kComparedLastRow; ++r)
    for (int c = kPreparedFirstColumn; c <= kPreparedLastColumn; ++c) {
      const int From = std::clamp(c + 7, kPreparedFirstColumn, kPreparedLastColumn);
      (*F.Cur)[r * kFrameWidth + c] =
          static_cast<int16_t>((*F.Prev)[r * kFrameWidth + From] + (r % 2 ? -1 : 1));
    }
  return F;
}

void BM_FindFrameShift_WorstCase16bitNothingSkipped(benchmark::State& State) {
  RunShiftSearch(State, EqualColumnsPair(), kShifts, 15);
}
BENCHMARK(BM_FindFrameShift_WorstCase16bitNothingSkipped);

// Per-frame operations on random buffers that stay in the cache.
struct TFrames {
  T320x240x16bit Frame{}, Avg{}, Low{}, High{};
  T320x240Cardinal Sums{}, Counts{};
  T320x240Int64 SumSq{};
  T320x240Double Mean{}, Dev{};
  T320x240SmallInt Prepared{};
  std::unique_ptr<T320x240x16bit> Batch[kFrameBatch];  // frames for the batched errors
  const T320x240x16bit* BatchFrames[kFrameBatch];
  TFrames() {
    std::mt19937 Rng(11);
    for (int i = 0; i < kFramePixels; ++i) {
      Frame[i] = static_cast<uint16_t>(Rng() % 256);
      Avg[i] = static_cast<uint16_t>(Rng() % 64);
      Mean[i] = 20 + Rng() % 10000 / 100.0;
      Dev[i] = Rng() % 6000 / 100.0;
    }
    Sums.fill(100 * 120);  // a hundred frames of level 120 with some spread
    SumSq.fill(100 * 120 * 130);
    BackgroundRange(Mean, Dev, Low, High);
    for (int k = 0; k < kFrameBatch; ++k) {
      Batch[k] = std::make_unique<T320x240x16bit>();
      for (uint16_t& v : *Batch[k]) v = static_cast<uint16_t>(Rng() % 256);
      BatchFrames[k] = Batch[k].get();
    }
  }
};

// Runs Op on one set of the buffers, call after call; items are frames, PerCall a call.
template <class TOp>
void RunOnBuffers(benchmark::State& State, int PerCall, TOp Op) {
  auto F = std::make_unique<TFrames>();
  for (auto _ : State) {
    Op(*F);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * PerCall);
}

void BM_PrepareFrame(benchmark::State& State) {
  RunOnBuffers(State, 1, [](TFrames& F) { PrepareFrame(F.Frame, F.Avg, F.Prepared); });
  State.SetBytesProcessed(State.iterations() * 3 * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_PrepareFrame);

// Average image, first pass: the batch's frames (eight copies of one frame, in the cache) into
// the sums and sums of squares, stripe after stripe as one thread of the stage runs them.
void BM_AvgFirstPass_AddFramesToSums(benchmark::State& State) {
  RunOnBuffers(State, kFrameBatch, [](TFrames& F) {
    for (int k = 0; k < kStripeCount; ++k)
      AddFramesToSums(F.BatchFrames, kFrameBatch, FrameStripe(k), F.Sums, F.SumSq);
  });
}
BENCHMARK(BM_AvgFirstPass_AddFramesToSums);

// Between the passes, once per video: mean and deviation of every pixel, and the background
// range of every pixel.
void BM_AvgMeanAndStdDev(benchmark::State& State) {
  RunOnBuffers(State, 1,
               [](TFrames& F) { SumsToMeanAndStdDev(F.Sums, F.SumSq, F.Mean, F.Dev, 100); });
}
BENCHMARK(BM_AvgMeanAndStdDev);

void BM_AvgBackgroundRange(benchmark::State& State) {
  RunOnBuffers(State, 1, [](TFrames& F) { BackgroundRange(F.Mean, F.Dev, F.Low, F.High); });
}
BENCHMARK(BM_AvgBackgroundRange);

// Second pass: the background samples of one frame in the plain form, and of a batch of frames
// in the range form, stripe after stripe (the stage's form).
void BM_AvgSecondPass_AddBackgroundSamples(benchmark::State& State) {
  RunOnBuffers(State, 1,
               [](TFrames& F) { AddBackgroundSamples(F.Frame, F.Mean, F.Dev, F.Counts, F.Sums); });
}
BENCHMARK(BM_AvgSecondPass_AddBackgroundSamples);

void BM_AvgSecondPass_AddBackgroundRanges(benchmark::State& State) {
  RunOnBuffers(State, kFrameBatch, [](TFrames& F) {
    for (int k = 0; k < kStripeCount; ++k)
      AddBackgroundRanges(F.BatchFrames, kFrameBatch, FrameStripe(k), F.Low, F.High, F.Counts,
                          F.Sums);
  });
}
BENCHMARK(BM_AvgSecondPass_AddBackgroundRanges);

// Third pass: one frame's deviation from the average image (plain chain), and sixteen frames'
// chains side by side with each kernel the processor runs.
void BM_AvgThirdPass_ImageAbsError(benchmark::State& State) {
  RunOnBuffers(State, 1,
               [](TFrames& F) { benchmark::DoNotOptimize(ImageAbsError(F.Frame, F.Mean)); });
}
BENCHMARK(BM_AvgThirdPass_ImageAbsError);

void BM_AvgThirdPass_ImageAbsErrors16(benchmark::State& State) {
  const auto Kernel = static_cast<TVectorKernel>(State.range(0));
  if (!VectorKernelAvailable(Kernel)) return State.SkipWithError("kernel not available here");
  RunOnBuffers(State, kFrameBatch, [Kernel](TFrames& F) {
    double Errors[kFrameBatch];
    ImageAbsErrors(F.BatchFrames, kFrameBatch, F.Mean, Errors, Kernel);
    benchmark::DoNotOptimize(Errors);
  });
}
BENCHMARK(BM_AvgThirdPass_ImageAbsErrors16)
    ->ArgName("kernel")
    ->Arg(vkBaseline)
    ->Arg(vkAvx2)
    ->Arg(vkAvx512);

// A raw profile like the default train's: empty frames, then speed 7 with wrong matches,
// zero speeds and short spikes, then empty frames again.
TKadrInfoArray RawTable(int N) {
  std::mt19937 Rng(13);
  TKadrInfoArray T;
  T.ki.resize(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    const bool Train = i >= 40 && i < N - 40;
    double Delta = Train ? 7 : 0;
    if (Train && Rng() % 20 == 0) Delta = Rng() % 2 ? 0 : Rng() % 40;
    T.ki[i] = TKadrInfo{
        Delta, true, 20000.0 + Rng() % 5000, 15000.0 + Rng() % 3000, Train ? 2.0e6 : 1.0e5, 0, i};
  }
  T.realcount = N;
  return T;
}

void RunCleaning(benchmark::State& State, bool WriteDebug) {
  const std::filesystem::path Root =
      std::filesystem::temp_directory_path() / ("orvo-bench-speed-" + std::to_string(::getpid()));
  InitWorkingFolders(Root);
  const int N = 1310;
  const TKadrInfoArray Raw = RawTable(N);
  double Average = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TKadrInfoArray T = Raw;
    State.ResumeTiming();
    CleanSpeedTable(T, WriteDebug, VideoFileName(0), Average);
    benchmark::DoNotOptimize(T.ki.data());
  }
  State.SetItemsProcessed(State.iterations() * N);  // frames per second
  std::filesystem::remove_all(Root);
}

// Platform file 1 is written always.
void BM_CleanSpeed1310(benchmark::State& State) {
  RunCleaning(State, false);
}
BENCHMARK(BM_CleanSpeed1310)->Unit(benchmark::kMicrosecond);

// As the speed worker runs it: all six debug files.
void BM_CleanSpeed1310_DebugFiles(benchmark::State& State) {
  RunCleaning(State, true);
}
BENCHMARK(BM_CleanSpeed1310_DebugFiles)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvo
