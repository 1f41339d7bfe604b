#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "recognition/analysis_table.h"
#include "recognition/general_parameters.h"
#include "recognition/wheel_candidates.h"

namespace orvo {
namespace {

// A wheel band of warm stretches moving right over noise, with some frames at the top of the
// 16-bit range (the largest column sums) and some flat (equal extremes everywhere).
TCache MovingBumps(int Frames) {
  std::mt19937 Rng(11);
  TCache Cache(static_cast<size_t>(Frames));
  for (int f = 0; f < Frames; ++f)
    for (int r = 0; r < kBandRows; ++r)
      for (int c = 0; c < kFrameWidth; ++c) {
        uint16_t v = static_cast<uint16_t>(3000 + Rng() % 200);
        if (c > 60 + 4 * f && c < 110 + 4 * f) v += 2500;
        if (f % 7 == 3) v = static_cast<uint16_t>(65535 - Rng() % 3);
        if (f % 7 == 5) v = 900;
        Cache[f][r * kFrameWidth + c] = v;
      }
  return Cache;
}

bool SameBits(const TFrameAnalysis& a, const TFrameAnalysis& b) {
  return std::bit_cast<uint64_t>(a.Amplitude) == std::bit_cast<uint64_t>(b.Amplitude) &&
         std::bit_cast<uint64_t>(a.SKO) == std::bit_cast<uint64_t>(b.SKO) && a.MaxPos == b.MaxPos &&
         a.MinPos == b.MinPos;
}

// The analyses of a key the plain way: the column sums built from scratch, each frame analysed
// alone.
TFrameAnalyses PlainAnalyses(const TCache& Cache, const TAnalysisKey& Key) {
  const int n = static_cast<int>(Cache.size());
  TWideCache Wide(static_cast<size_t>(n));
  BuildWideCache(Cache, Key.LinesCount, Wide, 0, n - 1, Key.Squares ? swlSQRSum : swlSum);
  TFrameAnalyses Result(static_cast<size_t>(n));
  const double K = 1.0 / (Key.R - Key.L + 1);
  for (int F = Key.Start; F <= Key.Stop; ++F) {
    TLineAnalysis A;
    if (Key.Motion)
      AnalyzeFrameMotion(Wide, F, A, Key.Start, Key.Stop, Key.L, Key.R, K);
    else
      AnalyzeFrameProfile(Wide, F, A, Key.L, Key.R, K);
    Result[static_cast<size_t>(F)] = Compact(A);
  }
  return Result;
}

// Lines counts from none to the whole band in both sum modes, spans from one column to the
// whole frame, frame ranges of one frame, of a few and of all (not a multiple of the eight
// frames analysed side by side), some prepared on three threads and the rest made when asked.
TEST(AnalysisTable, EveryKeyHoldsTheSingleFrameAnalysesBitForBit) {
  constexpr int n = 37;
  const TCache Cache = MovingBumps(n);
  std::vector<TAnalysisKey> Keys;
  const std::pair<int, int> Spans[] = {{82, 238}, {0, 319}, {150, 150}, {76, 244}};
  const std::pair<int, int> Ranges[] = {{1, n - 2}, {0, n - 1}, {5, 9}, {3, 3}};
  for (int Lines : {0, 1, 5, 7, 14, 21})
    for (bool Squares : {false, true})
      for (const auto& [L, R] : Spans)
        for (bool Motion : {false, true})
          for (const auto& [Start, Stop] : Ranges)
            Keys.push_back({Lines, Squares, L, R, Motion, Start, Stop});
  TAnalysisTable Table(Cache);
  const uint64_t Before = DetectionPassesRun();
  Table.Prepare(std::vector(Keys.begin(), Keys.begin() + Keys.size() / 2), 3);
  EXPECT_EQ(Table.Count(), static_cast<int>(Keys.size() / 2));
  for (const TAnalysisKey& Key : Keys) {
    SCOPED_TRACE(::testing::Message()
                 << Key.LinesCount << (Key.Squares ? " squares " : " ") << Key.L << ".." << Key.R
                 << (Key.Motion ? " motion " : " ") << Key.Start << ".." << Key.Stop);
    const TFrameAnalyses& Made = Table.Get(Key);
    const TFrameAnalyses Plain = PlainAnalyses(Cache, Key);
    ASSERT_EQ(Made.size(), Plain.size());
    for (int F = Key.Start; F <= Key.Stop; ++F) ASSERT_TRUE(SameBits(Made[F], Plain[F])) << F;
  }
  EXPECT_EQ(Table.Count(), static_cast<int>(Keys.size()));
  EXPECT_EQ(DetectionPassesRun() - Before, Keys.size());  // each key analysed once

  // Judging frames from the table gives AnalyzeFrames' records.
  TGeneralParameters P;
  InitGeneralParameters(50, 60, P);
  P.General.Direction = 1;
  P.General.start = 1;
  P.General.stop = n - 2;
  TWideCache Wide(n);
  BuildWideCache(Cache, 7, Wide, 0, n - 1, swlSum);
  for (uint8_t m : {0, 1, 2}) {  // codes 8, 0, 8
    SCOPED_TRACE(static_cast<int>(m));
    P.CurrentMethod = m;
    TAllKadrs Plain(n), Judged(n);
    AnalyzeFrames(P, Wide, Plain);
    JudgeFrames(P, Table.Get({7, false, 82, 238, P.Methods[m].method == 8, 1, n - 2}), Judged);
    for (int F = 0; F < n; ++F)
      ASSERT_TRUE(Plain[F].It == Judged[F].It && Plain[F].Xcenter == Judged[F].Xcenter &&
                  Plain[F].WidthSig == Judged[F].WidthSig && Plain[F].kw1 == Judged[F].kw1 &&
                  Plain[F].kw2 == Judged[F].kw2 && Plain[F].kw3 == Judged[F].kw3 &&
                  Plain[F].kw4 == Judged[F].kw4)
          << F;
  }
}

TEST(AnalysisTable, RequestsTheColumnSumsOrTheAnalysesRefuseAreRefusedAlike) {
  const TCache Cache = MovingBumps(12);
  TAnalysisTable Table(Cache);
  struct TCase {
    TAnalysisKey Key;
    const char* Text;
  } Cases[] = {
      {{22, false, 82, 238, true, 1, 10}, "Lines count 22 exceeds the wheel band of 21 rows"},
      {{7, false, 82, 238, true, 1, 12}, "Frames 1..12 are outside the caches of 12 frames"},
      {{7, false, 82, 238, false, -1, 5}, "Frames -1..5 are outside the caches of 12 frames"},
      {{7, false, 200, 100, true, 1, 10}, "Wheel-line span 200..100 is not a span"},
      {{7, false, 82, 320, false, 1, 10}, "Wheel-line span 82..320 is not a span"},
  };
  for (const TCase& C : Cases) {
    try {
      Table.Get(C.Key);
      ADD_FAILURE() << "no error for " << C.Text;
    } catch (const std::out_of_range& E) {
      EXPECT_EQ(std::string(E.what()).rfind(C.Text, 0), 0u) << E.what();
    }
  }
  EXPECT_EQ(Table.Count(), 0);
  // A stop request leaves the keys unmade (they are made when asked for).
  std::stop_source Stopped;
  Stopped.request_stop();
  const TAnalysisKey Key{7, false, 82, 238, true, 1, 10};
  Table.Prepare({Key}, 2, Stopped.get_token());
  EXPECT_EQ(Table.Count(), 0);
  EXPECT_EQ(Table.Get(Key).size(), 12u);
  EXPECT_EQ(Table.Count(), 1);
  // An empty range analyses nothing and checks nothing.
  EXPECT_NO_THROW(Table.Prepare({{22, false, 200, 100, true, 5, 4}}, 2));
  EXPECT_EQ(Table.Count(), 2);
}

}  // namespace
}  // namespace orvo
