// The alarms' operating curve: the limits and scales carried to the runs of a sweep and its
// Slurm job script, a run's rows at every scale, the curve's points from a small stand-in sweep
// and its pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "pipeline/compare_report.h"
#include "pipeline/run_options.h"
#include "pipeline/sweep_rows.h"
#include "shell/text_format.h"
#include "support/read_text.h"
#include "sweep/alarm_curve.h"
#include "sweep/slurm_sweep.h"
#include "sweep/sweep.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// The runs of a sweep, local or on Slurm, raise their alarms with the sweep's limits; limits at
// their defaults are not written out.
TEST(AlarmLimits, ASweepHandsItsLimitsToEveryRunAndTheJobScript) {
  const TRunOptions O = ParseRunOptions(
      {"--sweep", "--speeds", "7", "--alarm-sides", "5:12", "--alarm-box", "250:300"});
  const std::vector<std::string> Args = SweepRunArguments(O, SweepRuns(O).at(0));
  EXPECT_EQ(Args, (std::vector<std::string>{"--alarm-sides", "5:12"}));
  const std::string Script =
      SlurmJobScript("/cluster/sweep", "/opt/orvo-run", SweepRunArguments(O));
  EXPECT_NE(Script.find("--seed \"$seed\" '--alarm-sides' '5:12'"), std::string::npos) << Script;
  const TRunOptions Scaled = ParseRunOptions({"--sweep", "--alarm-scale-list", "0.5,1"});
  EXPECT_EQ(SweepRunArguments(Scaled), (std::vector<std::string>{"--alarm-scale-list", "0.5,1"}));
}

// A run judged at several scales: each scale its row, found by its alarm_scale whatever the
// order its process wrote them in; a scale without a row, or a run without any, gets the row of
// a run that wrote none, the scale in its place.
TEST(AlarmScales, EveryScaleGetsItsRowInTheListsOrder) {
  auto ChildRow = [](const char* Detected, const char* Scale) {
    TRunComparison R;
    TSweepExtras X;
    X.AlarmsRaised = true, X.Faults = 1, X.Detected = std::atoi(Detected);
    X.AlarmScale = std::atof(Scale);
    return SweepRow(7, 1, 4, R, 1, "ok", X);
  };
  const std::string Child =
      ChildRow("0", "1.5") + "\n" + ChildRow("1", "0.5") + "\n" + ChildRow("0", "1") + "\n";
  TRunEnd Done;
  Done.Child.ExitStatus = 0;
  const size_t Scale = SweepColumn("alarm_scale"), Detected = SweepColumn("detected"),
               Status = SweepColumn("status");
  const struct {
    std::string Child;
    TRunEnd End;
    std::vector<std::string> Cells;  // alarm_scale, detected, status of each row
  } Cases[] = {
      {Child, Done, {"0.5", "1", "ok", "1", "0", "ok", "1.5", "0", "ok"}},
      {ChildRow("1", "0.5"),
       Done,
       {"0.5", "1", "ok", "1", "-", "failed: exit status 0 without a result row", "1.5", "-",
        "failed: exit status 0 without a result row"}},
  };
  for (const auto& C : Cases) {
    const std::vector<std::string> Rows = SweepResultRows(7, 1, 4, C.Child, C.End, {0.5, 1, 1.5});
    ASSERT_EQ(Rows.size(), 3u);
    std::vector<std::string> Cells;
    for (const std::string& Row : Rows) {
      const std::vector<std::string> F = RowFields(Row);
      ASSERT_EQ(F.size(), RowFields(SweepHeader()).size());
      Cells.insert(Cells.end(), {F[Scale], F[Detected], F[Status]});
    }
    EXPECT_EQ(Cells, C.Cells);
  }
  TRunEnd Timeout;
  Timeout.TimedOut = true;
  const std::vector<std::string> Rows = SweepResultRows(7, 1, 4, "", Timeout, {0.5, 2});
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(RowFields(Rows[1])[Scale], "2");
  EXPECT_EQ(RowStatus(Rows[1]), "timeout");
  // A run without a row, scales not swept: scale 1, a setting and not a measurement.
  EXPECT_EQ(RowFields(SweepResultRow(7, 1, 4, "", Timeout))[Scale], "1");
}

// A small stand-in sweep: two fault sizes at one noise, one train without faults, two scales.
// Each point pools its trains; a train whose alarms were not raised counts nowhere, and a curve
// without injected faults has no detection rate (not 0).
std::vector<std::string> StandInRows() {
  auto Row = [](int Seed, const char* Delta, double Noise, double Scale, int Faults, int Detected,
                int False, bool Raised = true) {
    TRunComparison R;
    TSweepExtras X;
    X.FaultDelta = Delta, X.Noise = Noise, X.AlarmScale = Scale;
    X.AlarmsRaised = Raised, X.Faults = Faults, X.Detected = Detected, X.FalseAlarms = False;
    X.Missed = Faults - Detected;
    return SweepRow(7, 1, Seed, R, 1, Raised ? "ok" : "not recognised", X);
  };
  return {Row(1, "20", 0, 0.5, 2, 2, 3),        Row(1, "20", 0, 1, 2, 1, 0),
          Row(2, "20", 0, 0.5, 2, 2, 1),        Row(2, "20", 0, 1, 2, 2, 1),
          Row(3, "20", 0, 0.5, 0, 0, 0, false), Row(3, "20", 0, 1, 0, 0, 0, false),
          Row(1, "40", 0, 0.5, 1, 1, 4),        Row(1, "40", 0, 1, 1, 1, 0),
          Row(1, "0", 4, 0.5, 0, 0, 2),         Row(1, "0", 4, 1, 0, 0, 0)};
}

TEST(AlarmCurve, ThePointsPoolEachCurvesTrainsAtEveryScale) {
  const std::vector<TAlarmCurve> Curves = AlarmCurves(StandInRows());
  ASSERT_EQ(Curves.size(), 3u);
  EXPECT_EQ(AlarmCurveTsv(Curves),
            "fault_delta\tnoise\talarm_scale\ttrains\tfaults\tdetected\tdetection_rate\t"
            "false_alarms\tfalse_alarms_per_train\r\n"
            "20\t0\t0.5\t2\t4\t4\t1.0000\t4\t2.0000\r\n"
            "20\t0\t1\t2\t4\t3\t0.7500\t1\t0.5000\r\n"
            "40\t0\t0.5\t1\t1\t1\t1.0000\t4\t4.0000\r\n"
            "40\t0\t1\t1\t1\t1\t1.0000\t0\t0.0000\r\n"
            "0\t4\t0.5\t1\t0\t0\t-\t2\t2.0000\r\n"
            "0\t4\t1\t1\t0\t0\t-\t0\t0.0000\r\n");
  EXPECT_EQ(Curves[0].Points[1].Scale, 1);
  EXPECT_EQ(Curves[0].Points[1].DetectionRate(), 0.75);
  EXPECT_FALSE(Curves[2].Points[0].DetectionRate());
  EXPECT_FALSE(TAlarmCurvePoint{}.FalseAlarmsPerTrain());
}

TEST(AlarmCurve, ThePicturesAreValidPngAndSvg) {
  const std::vector<TAlarmCurve> Curves = AlarmCurves(StandInRows());
  int W = 0, H = 0;
  const std::string Png = RenderAlarmCurvePng(Curves, &W, &H);
  ASSERT_GT(Png.size(), 24u);
  EXPECT_EQ(Png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  auto Big = [&](size_t At) {  // the IHDR's width and height, big-endian
    return (uint8_t(Png[At]) << 24) | (uint8_t(Png[At + 1]) << 16) | (uint8_t(Png[At + 2]) << 8) |
           uint8_t(Png[At + 3]);
  };
  EXPECT_EQ(Png.substr(12, 4), "IHDR");
  EXPECT_EQ(int(Big(16)), W);
  EXPECT_EQ(int(Big(20)), H);
  EXPECT_GE(W, 640);
  EXPECT_GE(H, 400);
  const std::string Svg = RenderAlarmCurveSvg(Curves);
  EXPECT_NE(Svg.find("<svg"), std::string::npos);
  EXPECT_NE(Svg.find(Format("width=\"%dpt\" height=\"%dpt\"", W, H)), std::string::npos)
      << Svg.substr(0, 300);
  EXPECT_EQ(Svg.substr(Svg.size() - 7), "</svg>\n");
  // Nothing measured at all still draws the axes.
  EXPECT_EQ(RenderAlarmCurvePng({}).substr(1, 3), "PNG");
}

// A sweep judged at several scales writes the curve beside its heat map; one that is not, none.
TEST(AlarmCurve, ASweepWithScalesWritesTheCurveBesideItsHeatMap) {
  const fs::path Dir =
      fs::temp_directory_path() / ("orvo-alarm-curve-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  const std::vector<std::string> Rows = StandInRows();
  std::vector<TSweepRun> Runs(1);
  Runs[0].Speed = 7, Runs[0].Wagons = 1, Runs[0].Seed = 1;
  Runs[0].ScaleRows = {Rows[0], Rows[1]};
  Runs[0].Row = Rows[0];
  std::stringstream Out, Err;
  WriteSweepResults(Runs, Dir, Out, Err);
  EXPECT_EQ(ReadText(Dir / "alarm-roc.tsv").substr(0, 12), "fault_delta\t");
  EXPECT_EQ(ReadText(Dir / "alarm-roc.png").substr(1, 3), "PNG");
  EXPECT_NE(ReadText(Dir / "alarm-roc.svg").find("</svg>"), std::string::npos);
  EXPECT_NE(Out.str().find("sweep: the alarms' operating curve in "), std::string::npos);
  const std::string Tsv = ReadText(Dir / "sweep.tsv");
  EXPECT_EQ(std::count(Tsv.begin(), Tsv.end(), '\n'), 3);  // the header and a row a scale
  fs::remove_all(Dir / "alarm-roc.png");
  Runs[0].ScaleRows.clear();
  WriteSweepResults(Runs, Dir, Out, Err);
  EXPECT_FALSE(fs::exists(Dir / "alarm-roc.png"));
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace orvo
