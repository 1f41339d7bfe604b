#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "speed/frame_shift.h"
#include "speed/train_speed_calc.h"
#include "speed_test_support.h"

namespace orvo {
namespace {

// The plain form of the shift error and of the search, against which the fast ones are held.
int32_t ReferenceShiftError(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int s,
                            int RailLine) {
  int64_t Sum = 0;
  for (int r = RailLine; r <= 238; ++r)
    for (int c = 53; c <= 265; ++c)
      Sum += std::abs(int64_t{Prev[r * 320 + c + s]} - int64_t{Cur[r * 320 + c]});
  return static_cast<int32_t>(static_cast<uint32_t>(Sum));  // a 32-bit signed accumulator
}

int32_t ReferenceFindFrameShift(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur,
                                int32_t& Err, int32_t& MinErr, int RailLine) {
  int32_t E[91] = {};
  Err = ReferenceShiftError(Prev, Cur, 0, RailLine);
  if (Err == 0) return 0;
  E[45] = Err;
  for (int k = 1; k <= 45; ++k) {
    for (int s : {-k, k}) {
      E[45 + s] = ReferenceShiftError(Prev, Cur, s, RailLine);
      if (E[45 + s] == 0) return -s;
    }
  }
  int Best = 0;
  MinErr = E[45];
  for (int s = -45; s <= 45; ++s)
    if (E[45 + s] < MinErr) MinErr = E[45 + s], Best = s;
  Err = MinErr;
  return (Best == -45 || Best == 45) ? 0 : -Best;
}

struct TPair {
  std::unique_ptr<T320x240SmallInt> Prev = std::make_unique<T320x240SmallInt>();
  std::unique_ptr<T320x240SmallInt> Cur = std::make_unique<T320x240SmallInt>();
  int16_t& P(int r, int c) { return (*Prev)[r * 320 + c]; }
  int16_t& C(int r, int c) { return (*Cur)[r * 320 + c]; }
};

struct TSearch {
  int32_t Speed, Err, MinErr;
};
TSearch Search(TPair& F, int16_t RailLine, int32_t MinErrBefore = 777) {
  TSearch S{0, -1, MinErrBefore};
  S.Speed = FindFrameShift(*F.Prev, *F.Cur, S.Err, S.MinErr, RailLine);
  return S;
}

// Spikes on the top compared row (238) only: with RailLine 238 every shift error is a sum of a
// few spike terms, so each search case is built exactly. Cur has one spike of height A at
// column 150; Prev spikes at the given columns with the given heights.
constexpr int16_t A = 1000;
TPair Spikes(std::initializer_list<std::pair<int, int16_t>> PrevSpikes) {
  TPair F;
  F.C(238, 150) = A;
  for (auto [Column, Height] : PrevSpikes) F.P(238, Column) = Height;
  return F;
}

TEST(FindFrameShift, SearchOrderTieBreaksAndEdgeRule) {
  struct TCase {
    const char* What;
    TPair F;
    TSearch Expected;
  } Cases[] = {
      // Content moved 7 columns to the right: the zero error at shift -7 ends the search;
      // Err is the error at shift 0, MinErr keeps its value.
      {"moved +7, early stop", Spikes({{143, A}}), {7, 2 * A, 777}},
      {"moved -7, early stop", Spikes({{157, A}}), {-7, 2 * A, 777}},
      // Equal minima at shifts -3 and +2: the lower shift (speed 3) wins.
      {"tie -3 / +2", Spikes({{147, A}, {152, A}}), {3, A, A}},
      // Equal minima at shifts 0 and -5: shift 0 wins.
      {"tie 0 / -5", Spikes({{150, A}, {145, A}}), {0, A, A}},
      // A minimum on the edge of the range gives speed 0; Err and MinErr hold it.
      {"edge +45", Spikes({{195, A - 1}}), {0, 1, 1}},
      {"edge -45", Spikes({{105, A - 1}}), {0, 1, 1}},
      {"no edge at +44", Spikes({{194, A - 1}}), {-44, 1, 1}},
  };
  for (TCase& C : Cases) {
    const TSearch S = Search(C.F, 238);
    EXPECT_EQ(S.Speed, C.Expected.Speed) << C.What;
    EXPECT_EQ(S.Err, C.Expected.Err) << C.What;
    EXPECT_EQ(S.MinErr, C.Expected.MinErr) << C.What;
  }
}

TEST(FindFrameShift, IdenticalFramesAndAnEmptyBandStopAtOnce) {
  TPair F;
  std::mt19937 Rng(5);
  for (int r = 1; r <= 238; ++r)
    for (int c = 8; c <= 310; ++c) F.P(r, c) = F.C(r, c) = static_cast<int16_t>(Rng() % 300);
  TSearch S = Search(F, 50, 12345);
  EXPECT_EQ(S.Speed, 0);
  EXPECT_EQ(S.Err, 0);
  EXPECT_EQ(S.MinErr, 12345);  // not written

  F.C(100, 100) += 1;  // no longer identical, but RailLine 239 compares no row at all
  S = Search(F, 239, 12345);
  EXPECT_EQ(S.Speed, 0);
  EXPECT_EQ(S.Err, 0);
  EXPECT_EQ(S.MinErr, 12345);
  EXPECT_EQ(ShiftError(*F.Prev, *F.Cur, 13, 239), 0);
}

TEST(FindFrameShift, CellsAreSignedAndTheSumKeepsThirtyTwoBits) {
  TPair F;
  F.Prev->fill(32767);
  F.Cur->fill(-32768);
  // 189 rows * 213 columns * 65535 = 2,638,242,495, held in a signed 32-bit sum.
  EXPECT_EQ(ShiftError(*F.Prev, *F.Cur, 0, 50), int32_t(2638242495u - 4294967296u));
  EXPECT_EQ(ShiftError(*F.Prev, *F.Cur, -45, 50), -1656724801);
  F.Cur->fill(-1);  // a cell of 65535 read back as -1: distance 32768 per cell
  EXPECT_EQ(ShiftError(*F.Prev, *F.Cur, 45, 238), 213 * 32768);
}

TEST(FindFrameShift, RefusesARailLineBelowTheFrame) {
  TPair F;
  int32_t Err = 0, MinErr = 0;
  EXPECT_THROW(FindFrameShift(*F.Prev, *F.Cur, Err, MinErr, -1), std::out_of_range);
  EXPECT_THROW(ShiftError(*F.Prev, *F.Cur, 46, 50), std::out_of_range);
}

// Random prepared frames, some as noisy translations, some over the whole 16-bit range, some of
// non-negative levels up to 32765, some of byte levels with a single cell beyond them (256, or a
// negative read-back), on rail lines up to the top compared row and above it (no row compared:
// every error 0): every kernel's search must agree with the plain one bit for bit, shift by shift.
TEST(FindFrameShift, FastSearchEqualsThePlainOneOnRandomFrames) {
  std::mt19937 Rng(20240611);
  const int RailLines[] = {0, 1, 50, 137, 238, 239, 240, 32767};
  for (int Trial = 0; Trial < 16; ++Trial) {
    TPair F;
    const bool Wide = Trial % 3 == 0;
    const bool Levels15 = Trial % 3 == 2 && Trial < 10;
    const int Move = static_cast<int>(Rng() % 61) - 30;
    for (int r = 1; r <= 238; ++r)
      for (int c = 8; c <= 310; ++c) {
        F.P(r, c) = Wide       ? static_cast<int16_t>(Rng())
                    : Levels15 ? static_cast<int16_t>(Rng() % 32766)
                               : static_cast<int16_t>(Rng() % 250);
      }
    for (int r = 1; r <= 238; ++r)
      for (int c = 8; c <= 310; ++c) {
        const int From = c - Move;
        const int16_t Base = From >= 8 && From <= 310 ? F.P(r, From) : 0;
        F.C(r, c) = static_cast<int16_t>(Base + (Trial % 2 ? 0 : static_cast<int>(Rng() % 3)));
      }
    const int RailLine = RailLines[Trial % 8];
    if (Trial >= 10) {  // one cell outside 0..255 in the compared band of either frame
      const int Low = std::clamp(RailLine, 1, 238);
      const int r = Low + static_cast<int>(Rng() % (239 - Low));
      const int c = 53 + static_cast<int>(Rng() % 213);
      (Trial % 2 ? F.P(r, c) : F.C(r, c)) = Trial < 12 ? 256 : -3;
    }
    int32_t Expected[91];
    for (int s = -45; s <= 45; ++s)
      Expected[s + 45] = ReferenceShiftError(*F.Prev, *F.Cur, s, RailLine);
    int32_t RefErr = 3, RefMinErr = 4;
    const int32_t RefSpeed = ReferenceFindFrameShift(*F.Prev, *F.Cur, RefErr, RefMinErr, RailLine);
    for (TVectorKernel Kernel : speed_test::AvailableKernels()) {
      for (int s = -45; s <= 45; s += (Trial % 2 ? 1 : 11))
        ASSERT_EQ(ShiftError(*F.Prev, *F.Cur, s, RailLine, Kernel), Expected[s + 45])
            << "trial " << Trial << " shift " << s << " kernel " << Kernel;
      int32_t Table[91];
      ShiftErrorTable(*F.Prev, *F.Cur, RailLine, Table, Kernel);
      for (int s = -45; s <= 45; ++s)
        ASSERT_EQ(Table[s + 45], Expected[s + 45])
            << "trial " << Trial << " shift " << s << " kernel " << Kernel;
      int32_t Err = 3, MinErr = 4;
      const int32_t Speed = FindFrameShift(*F.Prev, *F.Cur, Err, MinErr, RailLine, Kernel);
      EXPECT_EQ(Speed, RefSpeed) << "trial " << Trial << " kernel " << Kernel;
      EXPECT_EQ(Err, RefErr);
      EXPECT_EQ(MinErr, RefMinErr);
      if (RailLine > 238) {
        EXPECT_EQ(Speed, 0);
        EXPECT_EQ(Err, 0);
        EXPECT_EQ(MinErr, 4);  // not written
      }
      if (!Wide && RailLine < 238 && Trial < 10) {
        EXPECT_EQ(Speed, Move) << "trial " << Trial;
      }
    }
  }
}

// A level 1..Max of a fixed table of 189 levels, taken in the order (r + 7c) mod 189: each
// column of rows 50..238 holds every level of the table once.
int16_t PermutedLevel(int r, int c, int Max) {
  static const std::vector<int> Table = [] {
    std::mt19937 Rng(9);
    std::vector<int> T(189);
    for (int& v : T) v = static_cast<int>(Rng() % 0x7FFF);
    return T;
  }();
  return static_cast<int16_t>(1 + Table[(r + 7 * c) % 189] % Max);
}

// Bands where the search's column-sum bounds decide which shifts it skips: several exact matches
// (the first in the order 0, -1, +1, ... wins, whichever the bounds put first), equal minima
// near the true shift, bounds that are all equal (nothing skipped) or all zero, 16-bit levels
// with and without a negative cell (no bounds then), and bands whose columns all sum alike:
// every kernel's search gives the plain one's speed, Err and MinErr.
TEST(FindFrameShift, TheBoundedSearchEndsAsTheFullOne) {
  struct TCase {
    const char* What;
    int16_t (*Level)(int r, int c, std::mt19937& Rng);
    int Move;
    bool RowParityNoise = false;  // the noise: +1 on even rows, -1 on odd ones
    int NoiseLevels = 2;          // else 0..NoiseLevels-1
  } Cases[] = {
      {"period 6: exact matches at +-6, +-12, ...",
       [](int, int c, std::mt19937&) { return static_cast<int16_t>(c % 6 * 40); }, 0},
      {"period 4 moved by 1: matches at -1, +3, -5, ...",
       [](int r, int c, std::mt19937&) { return static_cast<int16_t>((c + r) % 4 * 900); }, 1},
      {"period 5 with noise: equal-looking minima",
       [](int, int c, std::mt19937& Rng) { return static_cast<int16_t>(c % 5 * 7 + Rng() % 2); },
       2},
      {"slow 16-bit ramps under strong noise: many near minima",
       [](int r, int c, std::mt19937&) { return static_cast<int16_t>(c % 40 * 50 + r % 7 * 20); },
       3, false, 900},
      {"every column the same sum: no shift skipped",
       [](int r, int c, std::mt19937&) { return static_cast<int16_t>((r + c) % 2 * 3000); }, 3},
      {"constant band: every bound zero, every error zero",
       [](int, int, std::mt19937&) { return int16_t{77}; }, 0},
      {"16-bit texture moved by 9",
       [](int, int, std::mt19937& Rng) { return static_cast<int16_t>(Rng() % 30000); }, 9},
      {"a negative cell: searched without bounds",
       [](int r, int c, std::mt19937& Rng) {
         return static_cast<int16_t>(r == 100 && c == 150 ? -5 : Rng() % 4000);
       },
       -4},
      // Every column holds the same levels in another row order (all column sums equal, the
      // pattern repeating every 27 columns), Cur moved with the noise keeping the column sums:
      // the column bounds skip nothing, the row-group bounds and the early ends decide.
      {"equal columns, 16-bit levels",
       [](int r, int c, std::mt19937&) { return PermutedLevel(r, c, 4000); }, 7, true},
      {"equal columns, byte levels",
       [](int r, int c, std::mt19937&) { return PermutedLevel(r, c, 250); }, -12, true},
  };
  std::mt19937 Rng(97);
  for (const TCase& C : Cases) {
    for (bool Noise : {false, true}) {
      TPair F;
      for (int r = 1; r <= 238; ++r)
        for (int c = 8; c <= 310; ++c) F.P(r, c) = C.Level(r, c, Rng);
      for (int r = 1; r <= 238; ++r)
        for (int c = 8; c <= 310; ++c) {
          const int From = std::clamp(c - C.Move, 8, 310);
          const int Added = !Noise             ? 0
                            : C.RowParityNoise ? (r % 2 ? -1 : 1)
                                               : static_cast<int>(Rng() % C.NoiseLevels);
          F.C(r, c) = static_cast<int16_t>(F.P(r, From) + Added);
        }
      int32_t RefErr = 5, RefMinErr = 6;
      const int32_t RefSpeed = ReferenceFindFrameShift(*F.Prev, *F.Cur, RefErr, RefMinErr, 50);
      for (TVectorKernel Kernel : speed_test::AvailableKernels()) {
        int32_t Err = 5, MinErr = 6;
        const int32_t Speed = FindFrameShift(*F.Prev, *F.Cur, Err, MinErr, 50, Kernel);
        const std::string Case =
            std::string(C.What) + (Noise ? ", noise" : "") + ", kernel " + std::to_string(Kernel);
        EXPECT_EQ(Speed, RefSpeed) << Case;
        EXPECT_EQ(Err, RefErr) << Case;
        EXPECT_EQ(MinErr, RefMinErr) << Case;
      }
    }
  }
}

TEST(PrepareFrame, WritesOnlyTheWindowAndStoresSixteenBits) {
  auto Frame = std::make_unique<T320x240x16bit>();
  auto Avg = std::make_unique<T320x240x16bit>();
  auto Out = std::make_unique<T320x240SmallInt>();
  std::mt19937 Rng(3);
  for (auto& v : *Frame) v = static_cast<uint16_t>(Rng() % 1000);
  for (auto& v : *Avg) v = static_cast<uint16_t>(Rng() % 1000);
  for (int i = 0; i < 320 * 60; ++i) (*Frame)[i] = static_cast<uint16_t>(Rng());  // full range
  (*Frame)[5 * 320 + 20] = 65535, (*Avg)[5 * 320 + 20] = 0;    // 65535 reads back -1
  (*Frame)[6 * 320 + 20] = 40000, (*Avg)[6 * 320 + 20] = 0;    // 40000 reads back -25536
  (*Frame)[7 * 320 + 20] = 0, (*Avg)[7 * 320 + 20] = 32768;    // 32768 reads back -32768
  (*Frame)[8 * 320 + 20] = 100, (*Avg)[8 * 320 + 20] = 32867;  // 32767 stays positive
  for (TVectorKernel Kernel : speed_test::AvailableKernels()) {
    Out->fill(7);
    PrepareFrame(*Frame, *Avg, *Out, Kernel);
    for (int r = 0; r < 240; ++r)
      for (int c = 0; c < 320; ++c) {
        const int i = r * 320 + c;
        if (r >= 1 && r <= 238 && c >= 8 && c <= 310)
          ASSERT_EQ(uint16_t((*Out)[i]), std::abs(int((*Frame)[i]) - int((*Avg)[i])))
              << r << " " << c << " kernel " << Kernel;
        else
          ASSERT_EQ((*Out)[i], 7) << r << " " << c << " kernel " << Kernel;
      }
    EXPECT_EQ((*Out)[5 * 320 + 20], -1);
    EXPECT_EQ((*Out)[6 * 320 + 20], -25536);
    EXPECT_EQ((*Out)[7 * 320 + 20], -32768);
    EXPECT_EQ((*Out)[8 * 320 + 20], 32767);
  }
}

// The band the speed stage makes straight from a frame is the band of its prepared frame: the
// same bytes and column sums, in bytes exactly when every cell of the band's rows and of the
// prepared window's columns is (a cell beyond them does not count), and the search on two bands
// gives the search on the two prepared frames, on every rail line and with every kernel.
TEST(SearchBand, IsThePreparedFramesBandAndSearchesAsIt) {
  std::mt19937 Rng(61);
  auto Frame0 = std::make_unique<T320x240x16bit>(), Frame1 = std::make_unique<T320x240x16bit>();
  auto Avg = std::make_unique<T320x240x16bit>();
  for (int i = 0; i < kFramePixels; ++i) {
    (*Frame0)[i] = static_cast<uint16_t>(40 + Rng() % 200);
    (*Avg)[i] = static_cast<uint16_t>(Rng() % 60);
  }
  for (int i = 0; i < kFramePixels; ++i)
    (*Frame1)[i] = static_cast<uint16_t>((*Frame0)[i - (i % 320 >= 5 ? 5 : 0)] + Rng() % 2);
  struct TCell {
    const char* What;
    int Row, Column;
    uint16_t Level;
    bool Bytes;
  } Cells[] = {
      {"all in bytes", 100, 100, 200, true},
      {"256 in the band", 238, 8, 256 + 60, false},
      {"beyond 32767 in the band", 120, 310, 40000, false},
      {"high in column 311", 100, 311, 5000, true},
      {"high in row 239", 239, 100, 5000, true},
  };
  for (const TCell& Cell : Cells) {
    for (int16_t RailLine : {0, 1, 50, 238, 239}) {
      auto Frame = std::make_unique<T320x240x16bit>(*Frame1);
      (*Frame)[Cell.Row * 320 + Cell.Column] = Cell.Level;
      auto Prev16 = std::make_unique<T320x240SmallInt>(),
           Cur16 = std::make_unique<T320x240SmallInt>();
      PrepareFrame(*Frame0, *Avg, *Prev16);
      PrepareFrame(*Frame, *Avg, *Cur16);
      const TShiftSearch Expected = SearchFrameShift(*Prev16, *Cur16, RailLine, vkBaseline);
      for (TVectorKernel Kernel : speed_test::AvailableKernels()) {
        const std::string Case = std::string(Cell.What) + ", rail line " +
                                 std::to_string(RailLine) + ", kernel " + std::to_string(Kernel);
        auto Prev = std::make_unique<TSearchBand>(), Cur = std::make_unique<TSearchBand>();
        Cur->Byte.fill(99);  // what lies outside the band is never read
        PrepareSearchBand(*Frame0, *Avg, RailLine, *Prev, Kernel);
        PrepareSearchBand(*Frame, *Avg, RailLine, *Cur, Kernel);
        ASSERT_TRUE(Prev->Bytes) << Case;
        ASSERT_EQ(Cur->Bytes, Cell.Bytes || RailLine > Cell.Row) << Case;
        if (Cur->Bytes) {
          for (int x = 0; x < 303; ++x) {
            int Sum = 0;
            for (int r = RailLine; r <= 238; ++r) {
              const int i = r * 320 + 8 + x;
              ASSERT_EQ(Cur->Byte[i], (*Cur16)[i]) << Case << " row " << r << " column " << 8 + x;
              Sum += (*Cur16)[i];
            }
            ASSERT_EQ(Cur->Sums[x], Sum) << Case << " column " << 8 + x;
          }
          const TShiftSearch Found = SearchBandShift(*Prev, *Cur, Kernel);
          EXPECT_EQ(Found.Speed, Expected.Speed) << Case;
          EXPECT_EQ(Found.Err, Expected.Err) << Case;
          EXPECT_EQ(Found.MinErrWritten, Expected.MinErrWritten) << Case;
          EXPECT_EQ(Found.MinErr, Expected.MinErr) << Case;
        } else {
          EXPECT_THROW(SearchBandShift(*Prev, *Cur, Kernel), std::invalid_argument) << Case;
        }
      }
    }
  }
  auto A = std::make_unique<TSearchBand>(), B = std::make_unique<TSearchBand>();
  PrepareSearchBand(*Frame0, *Avg, 50, *A);
  PrepareSearchBand(*Frame1, *Avg, 51, *B);
  EXPECT_FALSE(BandsInBytes(*A, *B));  // made for other rail lines
  EXPECT_THROW(SearchBandShift(*A, *B), std::invalid_argument);
  EXPECT_THROW(PrepareSearchBand(*Frame0, *Avg, -1, *A), std::out_of_range);
}

// The likely speed the stage passes (the previous pair's) changes nothing found: with several
// exact matches (a pattern of period 7 moved by 3: matches at speeds 3, -4, 10, -11, ...) the
// first in the search order wins whichever is tried first; without one, the minimum.
TEST(SearchBand, ALikelySpeedChangesNothingFound) {
  auto Avg = std::make_unique<T320x240x16bit>();
  for (bool Noise : {false, true}) {
    std::mt19937 Rng(71);
    auto Frame0 = std::make_unique<T320x240x16bit>(), Frame1 = std::make_unique<T320x240x16bit>();
    for (int r = 0; r < 240; ++r)
      for (int c = 0; c < 320; ++c) {
        (*Frame0)[r * 320 + c] = static_cast<uint16_t>((c % 7) * 30 + r % 3);
        (*Frame1)[r * 320 + c] =
            static_cast<uint16_t>(((c + 7 - 3) % 7) * 30 + r % 3 + (Noise ? Rng() % 2 : 0));
      }
    auto Prev = std::make_unique<TSearchBand>(), Cur = std::make_unique<TSearchBand>();
    PrepareSearchBand(*Frame0, *Avg, 50, *Prev);
    PrepareSearchBand(*Frame1, *Avg, 50, *Cur);
    const TShiftSearch Expected = SearchBandShift(*Prev, *Cur, vkBaseline, 0);
    if (!Noise) {
      EXPECT_EQ(Expected.Speed, 3);
    }
    for (TVectorKernel Kernel : speed_test::AvailableKernels())
      for (int32_t Likely : {-45, -11, -4, -3, 0, 1, 3, 10, 45, 60}) {
        const TShiftSearch Found = SearchBandShift(*Prev, *Cur, Kernel, Likely);
        const std::string Case = std::string(Noise ? "noise" : "exact") + ", likely " +
                                 std::to_string(Likely) + ", kernel " + std::to_string(Kernel);
        EXPECT_EQ(Found.Speed, Expected.Speed) << Case;
        EXPECT_EQ(Found.Err, Expected.Err) << Case;
        EXPECT_EQ(Found.MinErrWritten, Expected.MinErrWritten) << Case;
        EXPECT_EQ(Found.MinErr, Expected.MinErr) << Case;
      }
  }
}

// The stage's search over a whole video, shared out over threads in runs, against the plain loop
// frame by frame: the same speeds, errors and minerrors (MinErr carried over the frames whose
// search ended on an exact match), checks and reports, wherever the stop request comes. Every
// third frame has noise added, so that its search runs through all shifts; some levels exceed
// 255, so that those pairs are searched on 16-bit cells.
TEST(SearchFrameShifts, EqualsThePlainLoopWheneverTheStopComes) {
  std::vector<T320x240x16bit> Frames = speed_test::TrainVideo(230, 7, 15, 400);
  const T320x240x16bit Background = Frames[0];  // the train enters at frame 15
  std::mt19937 Rng(43);
  for (size_t f = 0; f < Frames.size(); f += 3)
    for (int i = 0; i < kFramePixels; i += 1 + static_cast<int>(Rng() % 4))
      Frames[f][i] = static_cast<uint16_t>(Frames[f][i] + Rng() % (f % 2 ? 5 : 900));
  auto Task = speed_test::MakeTask(Frames);
  Task->AVGImg = Background;
  const int N = Task->FramesCount;

  struct TRun {
    std::vector<int32_t> Speed, Errors, MinErrors;
    std::vector<int> Progress;
    int Checks = 0;
  };
  // Stops before the first frame, inside a batch, at the check of a report's frame and just after
  // it; and none at all.
  for (int StopAt : {0, 1, 2, 57, 100, 101, 102, 229}) {
    TRun Plain;
    Plain.Speed.assign(N, 0), Plain.Errors.assign(N, 0), Plain.MinErrors.assign(N, 0);
    {
      T320x240SmallInt Prev{}, Cur{};
      int32_t Err = 0, MinErr = 0;
      PrepareFrame(Frames[0], Task->AVGImg, Prev);
      for (int i = 1; i < N && !(++Plain.Checks >= StopAt && StopAt > 0); ++i) {
        PrepareFrame(Frames[i], Task->AVGImg, Cur);
        Plain.Speed[i] = FindFrameShift(Prev, Cur, Err, MinErr, 50);
        Plain.Errors[i] = Err;
        Plain.MinErrors[i] = MinErr;
        std::swap(Prev, Cur);
        if (i % 100 == 0) Plain.Progress.push_back(static_cast<int>((i + 1) * 100.0 / N + 0.5));
      }
    }
    for (int Threads : {1, 3}) {
      TRun Fast;
      Task->speed.assign(N, 0), Task->errors.assign(N, 0), Task->minerrors.assign(N, 0);
      SearchFrameShifts(*Task, {[&] { return ++Fast.Checks >= StopAt && StopAt > 0; },
                                [&](int Percent) { Fast.Progress.push_back(Percent); }, Threads});
      const std::string Case =
          "stop at check " + std::to_string(StopAt) + ", " + std::to_string(Threads) + " threads";
      EXPECT_EQ(Task->speed, Plain.Speed) << Case;
      EXPECT_EQ(Task->errors, Plain.Errors) << Case;
      EXPECT_EQ(Task->minerrors, Plain.MinErrors) << Case;
      EXPECT_EQ(Fast.Progress, Plain.Progress) << Case;
      EXPECT_EQ(Fast.Checks, Plain.Checks) << Case;
    }
  }
  // The video searches both ways: full searches that write MinErr and exact matches that keep it.
  int Full = 0;
  for (int i = 2; i < N; ++i) Full += Task->minerrors[i] != Task->minerrors[i - 1];
  EXPECT_GT(Full, 10);
  EXPECT_GT(std::count(Task->speed.begin(), Task->speed.end(), 7), 10);
}

}  // namespace
}  // namespace orvo
