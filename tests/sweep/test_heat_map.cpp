#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/compare_report.h"
#include "pipeline/run_options.h"
#include "pipeline/sweep_rows.h"
#include "shell/text_format.h"
#include "sweep/heat_map.h"
#include "sweep/sweep.h"

namespace orvo {
namespace {

struct TRowFigures {
  const char* Status = "ok";
  bool Full = true;
  // faults, detected, not_judged, false_alarms; "-" where the run raised no alarms
  const char* Faults = "-";
  const char* Detected = "-";
  const char* NotJudged = "-";
  const char* FalseAlarms = "-";
};

// The run's complete row of sweep.tsv with these figures, every other column "-".
std::string Row(const TSweepRun& R, const TRowFigures& X) {
  std::vector<std::string> F(RowFields(SweepHeader()).size(), "-");
  F[SweepColumn("speed")] = std::to_string(R.Speed);
  F[SweepColumn("wagons")] = std::to_string(R.Wagons);
  F[SweepColumn("seed")] = std::to_string(R.Seed);
  F[SweepColumn("recognised_L")] = F[SweepColumn("recognised_R")] = X.Full ? "yes" : "no";
  F[SweepColumn("faults")] = X.Faults;
  F[SweepColumn("detected")] = X.Detected;
  F[SweepColumn("not_judged")] = X.NotJudged;
  F[SweepColumn("false_alarms")] = X.FalseAlarms;
  F[SweepColumn("status")] = X.Status;
  std::string Text;
  for (size_t i = 0; i < F.size(); ++i) Text += (i ? "\t" : "") + F[i];
  return Text;
}

// The heat map of a sweep's command line whose every run ended with the same figures.
THeatMap MapOf(const std::vector<std::string>& Args, const TRowFigures& X = {}) {
  std::vector<TSweepRun> Runs = SweepRuns(ParseRunOptions(Args));
  for (TSweepRun& R : Runs) R.Row = Row(R, X);
  return SweepHeatMap(Runs);
}

TEST(HeatMap, TheTitleSaysWhatEachCellPools) {
  const struct {
    std::vector<std::string> Args;
    const char *Title, *Pooling;
  } Cases[] = {
      {{"--speeds", "3,7", "--wagons-list", "1,7", "--seeds", "7000-7019"},
       "Sweep of 80 runs: speeds 3, 7 px/frame \u00d7 1, 7 wagons \u00d7 20 seeds",
       "Each cell pools 20 seeds (7000-7019)"},
      {{"--speeds", "7", "--wagons-list", "1"},
       "Sweep of 1 run: speeds 7 px/frame \u00d7 1 wagon \u00d7 1 seed",
       "Each cell is one run: seed 1"},
      {{"--speeds", "7,12", "--wagons-list", "1,7", "--noise-list", "0,4", "--hot-box", "R:2:20",
        "--fault-delta-list", "20,40", "--seeds", "2"},
       "Sweep of 32 runs: speeds 7, 12 px/frame \u00d7 noise sigma 0, 4 levels \u00d7 2 seeds",
       "Each cell pools 2 wagon counts (1, 7), 2 fault sizes (20, 40 levels) and 2 seeds (1, 2)"},
      {{"--speeds", "7", "--wagons-list", "7", "--blur-list", "0,1.5", "--seeds", "3,17"},
       "Sweep of 4 runs: speeds 7 px/frame \u00d7 blur sigma 0, 1.5 px \u00d7 2 seeds",
       "Each cell pools 2 seeds (3, 17); every run: 7 wagons"},
      {{"--speeds", "7", "--wagons-list", "1", "--seeds", "4294967295-4294967295"},
       "Sweep of 1 run: speeds 7 px/frame \u00d7 1 wagon \u00d7 1 seed",
       "Each cell is one run: seed 4294967295"},
      {{"--speeds", "7", "--wagons-list", "1", "--seeds", "3,17,40-45,50,60,70,80,90,100"},
       "Sweep of 14 runs: speeds 7 px/frame \u00d7 1 wagon \u00d7 14 seeds",
       "Each cell pools 14 seeds (3, 17, 40-45, \u2026, 100)"},
      // The grid's own speeds and rows are named whole.
      {{"--speeds", "1-15,20,25,30,35,38,40,45,50,60", "--wagons-list", "1"},
       "Sweep of 24 runs: speeds 1-15, 20, 25, 30, 35, 38, 40, 45, 50, 60 px/frame \u00d7 1 "
       "wagon \u00d7 1 seed",
       "Each cell is one run: seed 1"},
  };
  for (const auto& C : Cases) {
    std::vector<std::string> Args = {"--sweep"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const THeatMap Map = MapOf(Args);
    EXPECT_EQ(HeatMapTitle(Map), C.Title);
    EXPECT_EQ(HeatMapPooling(Map), C.Pooling);
  }
}

// Each cell gives its sample: the runs fully recognised of those that ended ok, the faults
// detected of those injected; nothing scored is no rate.
TEST(HeatMap, CellsGiveTheirSampleAndTheFaultsDetected) {
  std::vector<TSweepRun> Runs = SweepRuns(
      ParseRunOptions({"--sweep", "--speeds", "1-4", "--wagons-list", "1", "--seeds", "3"}));
  const TRowFigures Figures[4][3] = {
      // speed 1: faults scored on every run; one fault not judged, one false alarm
      {{"ok", true, "2", "2", "0", "0"},
       {"ok", false, "2", "1", "1", "1"},
       {"ok", true, "1", "1", "0", "0"}},
      // speed 2: no run raised alarms (its wheels were not measured)
      {{"not recognised", false}, {"not recognised", false}, {"failed: x", false}},
      // speed 3: alarms raised, but no fault injected
      {{"ok", true, "0", "0", "0", "0"}, {"ok", true, "0", "0", "0", "2"}, {"timeout", false}},
      // speed 4: a row written before the not_judged column: none not judged
      {{"ok", true, "4", "3", "-", "0"},
       {"ok", true, "4", "4", "-", "0"},
       {"ok", true, "4", "4", "-", "0"}},
  };
  for (size_t i = 0; i < Runs.size(); ++i) Runs[i].Row = Row(Runs[i], Figures[i / 3][i % 3]);
  const THeatMap Map = SweepHeatMap(Runs);
  ASSERT_EQ(Map.Cells.size(), 1u);
  const struct {
    const char *Text, *Sample, *Note, *Detection, *DetectionSample;
    double Share;
  } Expected[4] = {{"67%", "2/3", "", "80%", "4/5", 0.8},
                   {"not recognised", "3 runs", "", "not measured", "", -1},
                   {"100%", "2/2", "+1 not ok", "no fault", "", -1},
                   {"100%", "3/3", "", "92%", "11/12", 11.0 / 12}};
  for (size_t c = 0; c < 4; ++c) {
    const THeatCell& Cell = Map.Cells[0][c];
    EXPECT_EQ(CellText(Cell), Expected[c].Text) << c;
    EXPECT_EQ(CellSample(Cell), Expected[c].Sample) << c;
    EXPECT_EQ(CellNote(Cell), Expected[c].Note) << c;
    EXPECT_EQ(DetectionText(Cell), Expected[c].Detection) << c;
    EXPECT_EQ(DetectionSample(Cell), Expected[c].DetectionSample) << c;
    EXPECT_DOUBLE_EQ(DetectionShare(Cell), Expected[c].Share) << c;
  }
  EXPECT_EQ(Map.Cells[0][0].NotJudged, 1);
  EXPECT_TRUE(HasDetectionMap(Map));
  EXPECT_EQ(DetectionVerdict(Map),
            "15 of 17 injected faults detected (1 not judged: train not "
            "recognised); 3 false alarms; over 8 runs whose alarms were raised");
  EXPECT_EQ(HeatMapLayout(Map).Grids.size(), 2u);  // the faults' map below the first

  THeatCell Empty;
  EXPECT_EQ(CellText(Empty), "not run");
  EXPECT_EQ(CellSample(Empty), "");
  EXPECT_EQ(DetectionText(Empty), "not run");
  // A sweep without faults scored has one map only.
  const THeatMap Clean = MapOf({"--sweep", "--speeds", "7", "--wagons-list", "1"});
  EXPECT_FALSE(HasDetectionMap(Clean));
  EXPECT_EQ(HeatMapLayout(Clean).Grids.size(), 1u);
}

// However narrow or tall the grid, the colour bar (its ticks' labels and caption with it) and
// every text stand apart, and all of it within the picture.
TEST(HeatMap, TheColourBarOverlapsNoLabelHoweverNarrowTheGrid) {
  const TRowFigures Faulted = {"ok", true, "2", "1", "1", "0"};
  const struct {
    const char* Name;
    THeatMap Map;
  } Cases[] = {
      {"1 x 1", MapOf({"--sweep", "--speeds", "7", "--wagons-list", "1"})},
      {"1 x 60", MapOf({"--sweep", "--speeds", "1-60", "--wagons-list", "1"})},
      {"60 x 1", MapOf({"--sweep", "--speeds", "60", "--wagons-list", "1-60"})},
      {"1 x 1 noise, faults",
       MapOf({"--sweep", "--speeds", "60", "--wagons-list", "20", "--noise-list", "0,16",
              "--hot-box", "R:2:20", "--fault-delta-list", "10,20,40", "--seeds", "7000-7001"},
             Faulted)},
  };
  for (const auto& C : Cases) {
    const THeatMapLayout L = HeatMapLayout(C.Map);
    ASSERT_FALSE(L.Bars.empty()) << C.Name;
    ASSERT_EQ(L.Bars.size(), L.Grids.size()) << C.Name;
    const THeatBox Picture = {0, 0, L.Width, L.Height};
    for (size_t b = 0; b < L.Bars.size(); ++b) {
      EXPECT_GE(L.Bars[b].X0, L.Grids[b].X1) << C.Name;  // right of its grid
      EXPECT_TRUE(L.Bars[b].X0 >= 0 && L.Bars[b].X1 <= L.Width && L.Bars[b].Y1 <= L.Height)
          << C.Name;
    }
    for (size_t i = 0; i < L.Labels.size(); ++i) {
      const THeatLabel& A = L.Labels[i];
      EXPECT_TRUE(A.Box.X0 >= 0 && A.Box.Y0 >= 0 && A.Box.X1 <= Picture.X1 &&
                  A.Box.Y1 <= Picture.Y1)
          << C.Name << ": \"" << A.Text << "\" beyond the picture";
      for (const THeatBox& Bar : L.Bars)
        EXPECT_FALSE(A.Box.Meets(Bar)) << C.Name << ": the colour bar meets \"" << A.Text << "\"";
      for (const THeatBox& Grid : L.Grids)
        EXPECT_FALSE(A.Box.Meets(Grid)) << C.Name << ": the grid meets \"" << A.Text << "\"";
      for (size_t j = i + 1; j < L.Labels.size(); ++j)
        EXPECT_FALSE(A.Box.Meets(L.Labels[j].Box))
            << C.Name << ": \"" << A.Text << "\" meets \"" << L.Labels[j].Text << "\"";
    }
    for (size_t b = 0; b + 1 < L.Bars.size(); ++b)
      EXPECT_LE(L.Bars[b].Y1, L.Grids[b + 1].Y0) << C.Name;  // the maps one below the other
  }
}

}  // namespace
}  // namespace orvo
