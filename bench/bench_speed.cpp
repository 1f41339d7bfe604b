// The speed stages per frame: the shift search between two prepared frames (full search and an
// exact match at speed 7), the preparation of a frame, the three passes of the average image,
// and the speed cleaning of a 1310-frame table (one channel of the default train).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>

#include "shell/working_folders.h"
#include "speed/frame_shift.h"
#include "speed/frame_statistics.h"
#include "speed/speed_clean.h"

namespace orvo {
namespace {

constexpr int16_t kRailLine = 50;
constexpr int kShifts = 2 * kMaxFrameShift + 1;
constexpr int64_t kComparedCells = (kComparedLastRow - kRailLine + 1) * kComparedColumns;

// Prepared frames of a textured train: Cur is Prev moved Move columns, plus noise when Noisy
// (then no shift matches exactly and the search runs through all 91 shifts). Levels below
// Levels; above 255 the search runs on 16-bit cells instead of bytes.
struct TPreparedPair {
  std::unique_ptr<T320x240SmallInt> Prev = std::make_unique<T320x240SmallInt>();
  std::unique_ptr<T320x240SmallInt> Cur = std::make_unique<T320x240SmallInt>();
  TPreparedPair(int Move, bool Noisy, int Levels = 200) {
    std::mt19937 Rng(7);
    for (int r = kPreparedFirstRow; r <= kPreparedLastRow; ++r)
      for (int c = kPreparedFirstColumn; c <= kPreparedLastColumn; ++c)
        (*Prev)[r * kFrameWidth + c] = static_cast<int16_t>(Rng() % Levels);
    for (int r = kPreparedFirstRow; r <= kPreparedLastRow; ++r)
      for (int c = kPreparedFirstColumn; c <= kPreparedLastColumn; ++c) {
        const int From = std::clamp(c - Move, kPreparedFirstColumn, kPreparedLastColumn);
        (*Cur)[r * kFrameWidth + c] =
            static_cast<int16_t>((*Prev)[r * kFrameWidth + From] + (Noisy ? Rng() % 3 : 0));
      }
  }
};

void RunShiftSearch(benchmark::State& State, const TPreparedPair& F, int64_t ShiftsPerFrame) {
  int32_t Err = 0, MinErr = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(FindFrameShift(*F.Prev, *F.Cur, Err, MinErr, kRailLine));
    benchmark::ClobberMemory();
  }
  // Both frames' compared cells are read once per shift.
  State.SetBytesProcessed(State.iterations() * ShiftsPerFrame * kComparedCells * 2 *
                          static_cast<int64_t>(sizeof(int16_t)));
  State.SetItemsProcessed(State.iterations());
}

void BM_FindFrameShift_FullSearch(benchmark::State& State) {
  const TPreparedPair F(7, true);
  RunShiftSearch(State, F, kShifts);
}
BENCHMARK(BM_FindFrameShift_FullSearch);

// Cells above 255 (levels up to 4000): the search on 16-bit cells.
void BM_FindFrameShift_FullSearch16bit(benchmark::State& State) {
  const TPreparedPair F(7, true, 4000);
  RunShiftSearch(State, F, kShifts);
}
BENCHMARK(BM_FindFrameShift_FullSearch16bit);

// The exact match at speed 7 ends the search after 14 shifts (0, -1, +1, ..., -7).
void BM_FindFrameShift_ExactSpeed7(benchmark::State& State) {
  const TPreparedPair F(7, false);
  RunShiftSearch(State, F, 14);
}
BENCHMARK(BM_FindFrameShift_ExactSpeed7);

struct TFrames {
  T320x240x16bit Frame{}, Avg{};
  T320x240Cardinal Sums{}, Counts{};
  T320x240Int64 SumSq{};
  T320x240Double Mean{}, Dev{};
  T320x240SmallInt Prepared{};
  TFrames() {
    std::mt19937 Rng(11);
    for (int i = 0; i < kFramePixels; ++i) {
      Frame[i] = static_cast<uint16_t>(Rng() % 256);
      Avg[i] = static_cast<uint16_t>(Rng() % 64);
      Mean[i] = 20 + Rng() % 100;
      Dev[i] = Rng() % 60;
    }
  }
};

void BM_PrepareFrame(benchmark::State& State) {
  auto F = std::make_unique<TFrames>();
  for (auto _ : State) {
    PrepareFrame(F->Frame, F->Avg, F->Prepared);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * 3 * static_cast<int64_t>(kFrameBytes));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_PrepareFrame);

// Average image, first pass: one frame into the sums and sums of squares.
void BM_AvgFirstPass_AddFrameToSums(benchmark::State& State) {
  auto F = std::make_unique<TFrames>();
  for (auto _ : State) {
    AddFrameToSums(F->Frame, F->Sums, F->SumSq);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * kFramePixels * (2 + 2 * 4 + 2 * 8));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_AvgFirstPass_AddFrameToSums);

// Between the passes, once per video: mean and deviation of every pixel.
void BM_AvgMeanAndStdDev(benchmark::State& State) {
  auto F = std::make_unique<TFrames>();
  F->Sums.fill(100 * 120);
  F->SumSq.fill(100 * 120 * 130);
  for (auto _ : State) {
    SumsToMeanAndStdDev(F->Sums, F->SumSq, F->Mean, F->Dev, 100);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_AvgMeanAndStdDev);

// Second pass: the background samples of one frame.
void BM_AvgSecondPass_AddBackgroundSamples(benchmark::State& State) {
  auto F = std::make_unique<TFrames>();
  for (auto _ : State) {
    AddBackgroundSamples(F->Frame, F->Mean, F->Dev, F->Counts, F->Sums);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * kFramePixels * (2 + 2 * 8 + 2 * 2 * 4));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_AvgSecondPass_AddBackgroundSamples);

// Third pass: one frame's deviation from the average image.
void BM_AvgThirdPass_ImageAbsError(benchmark::State& State) {
  auto F = std::make_unique<TFrames>();
  for (auto _ : State) benchmark::DoNotOptimize(ImageAbsError(F->Frame, F->Mean));
  State.SetBytesProcessed(State.iterations() * kFramePixels * (2 + 8));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_AvgThirdPass_ImageAbsError);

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
