/*
 * Checks a sweep from its command line to its results: list options become a grid of runs,
 * finished runs' rows are reduced to a heat map, and one comparison is written as a tab-separated
 * row and as JSON. The heat map and row tests use runs and comparisons filled in by hand, so each
 * expected figure can be traced to its input.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pipeline/compare_report.h"
#include "cli/heat_map.h"
#include "cli/run_options.h"
#include "cli/sweep.h"

namespace orvo {
namespace {

TEST(Sweep, ListsAndTheGridOfRuns) {
  EXPECT_EQ(ParseIntegerList("--speeds", "1-3,7", 1, 60), (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(ParseIntegerList("--speeds", "15", 1, 60), (std::vector<int>{15}));
  // Each entry breaks one rule: empty list, falling range, start below 1, empty item, not a
  // number, end above 60.
  for (const char* Bad : {"", "3-1", "0-2", "1,,2", "a", "1-61"})
    EXPECT_THROW(ParseIntegerList("--speeds", Bad, 1, 60), std::invalid_argument) << Bad;
  TRunOptions O = ParseRunOptions({"--sweep", "--speeds", "5-6", "--wagons-list", "1,20",
                                   "--seeds", "2"});
  EXPECT_TRUE(O.Sweep);
  std::vector<TSweepRun> Runs = SweepRuns(O);
  // 2 speeds × 2 wagon counts × 2 seeds; the seed changes fastest, so the second run differs from
  // the first by seed alone.
  ASSERT_EQ(Runs.size(), 8u);
  EXPECT_EQ(Runs[0].Speed, 5);
  EXPECT_EQ(Runs[0].Wagons, 1);
  EXPECT_EQ(Runs[1].Seed, 2u);
  EXPECT_EQ(Runs[7].Wagons, 20);
  TRunOptions D = ParseRunOptions({"--sweep"});
  EXPECT_EQ(D.Speeds.size(), 15u);
  EXPECT_EQ(D.WagonsList, (std::vector<int>{1, 7, 20}));
  EXPECT_GE(SweepParallelism(), 1);
}

TEST(Sweep, TheHeatMapHoldsTheShareOfRunsRecognisedOnBothChannels) {
  TRunOptions O = ParseRunOptions({"--speeds", "5-6", "--wagons-list", "1,2"});
  std::vector<TSweepRun> Runs = {{5, 1, 1, "5\t1\t1\tyes\tyes"}, {5, 1, 2, "5\t1\t2\tyes\tno"},
                                 {6, 1, 1, "6\t1\t1\tno\tno"},   {5, 2, 1, ""}};
  THeatMap Map = SweepHeatMap(O, Runs);
  ASSERT_EQ(Map.Share.size(), 2u);
  // Indexed by wagon count, then speed: of the two runs at speed 5 with 1 wagon, only seed 1 has
  // yes on both channels, hence 1/2.
  EXPECT_DOUBLE_EQ(Map.Share[0][0], 0.5);
  EXPECT_DOUBLE_EQ(Map.Share[0][1], 0.0);
  EXPECT_DOUBLE_EQ(Map.Share[1][0], 0.0);  // a run that wrote no row counts as not recognised
  EXPECT_LT(Map.Share[1][1], 0);           // no run at all
  int W = 0, H = 0;
  std::vector<uint8_t> Px = RenderHeatMap(Map, W, H);
  EXPECT_EQ(Px.size(), static_cast<size_t>(W) * H * 3);
  EXPECT_GT(W, 2 * 30);
  EXPECT_GT(H, 2 * 30);
}

TEST(Sweep, RowsAndComparisonJsonCarryEveryFigure) {
  TRunComparison R;
  R.Channel[0].IdealAxles = R.Channel[0].FoundAxles = 4;
  R.Channel[0].WagonsGenerated = R.Channel[0].WagonsCounted = 1;
  R.Channel[0].RecognitionRan = true;
  R.Channel[0].CountedWagonTypeIds = {0};
  R.Channel[0].GeneratedWagonType = 0;
  // Copied before the edits below, so the phantom axle stays on channel 1 alone and makes the
  // channels disagree.
  R.Channel[1] = R.Channel[0];
  R.Channel[1].PhantomAxles = 1;
  R.Channel[0].CountedWagonTypes = {"wagon"};
  EXPECT_EQ(SweepRow(7, 1, 3, R, 1.234), "7\t1\t3\tyes\tno\t0\t0\t0\t1\t1\t1\t0.00\t0.00\t1.23");
  const std::string Header = SweepHeader();
  // 13 tabs separate 14 columns, matching the 14 fields of the row above; a new column must go
  // into both.
  const size_t Columns = std::count(Header.begin(), Header.end(), '\t') + 1;
  EXPECT_EQ(Columns, 14u);
  const std::string J = JsonText(ComparisonJson(R));
  // Plain substring search: a key passes if either channel holds it.
  for (const char* Key : {"\"pairs\":[]", "\"phantoms\":[]", "\"misses\":[]", "\"ideal_axles\":4",
                          "\"wagon_types\":[\"wagon\"]", "\"fully_recognised\":true",
                          "\"phantom_axles\":1", "\"channels_agree\":false"})
    EXPECT_NE(J.find(Key), std::string::npos) << Key;
}

}  // namespace
}  // namespace orvo
