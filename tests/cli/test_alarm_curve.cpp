// The alarms' operating curve: the limits carried to the runs of a sweep and its Slurm job
// script.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/run_options.h"
#include "cli/slurm_sweep.h"
#include "cli/sweep.h"
#include "cli/sweep_rows.h"
#include "pipeline/compare_report.h"

namespace orvo {
namespace {

// The runs of a sweep, local or on Slurm, raise their alarms with the sweep's limits; limits at
// their defaults are not written out.
TEST(AlarmLimits, ASweepHandsItsLimitsToEveryRunAndTheJobScript) {
  const TRunOptions O =
      ParseRunOptions({"--sweep", "--speeds", "7", "--alarm-sides", "5:12", "--alarm-box", "250:300"});
  const std::vector<std::string> Args = SweepRunArguments(O, SweepRuns(O).at(0));
  EXPECT_EQ(Args, (std::vector<std::string>{"--alarm-sides", "5:12"}));
  const std::string Script = SlurmJobScript("/cluster/sweep", "/opt/orvo-run", SweepRunArguments(O));
  EXPECT_NE(Script.find("--seed \"$seed\" '--alarm-sides' '5:12'"), std::string::npos) << Script;
  const TRunOptions Scaled = ParseRunOptions({"--sweep", "--alarm-scale-list", "0.5,1"});
  EXPECT_EQ(SweepRunArguments(Scaled),
            (std::vector<std::string>{"--alarm-scale-list", "0.5,1"}));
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
  const std::string Child = ChildRow("0", "1.5") + "\n" + ChildRow("1", "0.5") + "\n" +
                            ChildRow("0", "1") + "\n";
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
      {ChildRow("1", "0.5"), Done,
       {"0.5", "1", "ok", "1", "-", "failed: exit status 0 without a result row", "1.5", "-",
        "failed: exit status 0 without a result row"}},
  };
  for (const auto& C : Cases) {
    const std::vector<std::string> Rows =
        SweepResultRows(7, 1, 4, C.Child, C.End, {0.5, 1, 1.5});
    ASSERT_EQ(Rows.size(), 3u);
    std::vector<std::string> Cells;
    for (const std::string& Row : Rows) {
      const std::vector<std::string> F = RowFields(Row);
      ASSERT_EQ(F.size(), Scale + 1);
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

}  // namespace
}  // namespace orvo
