// The alarms' operating curve: the limits carried to the runs of a sweep and its Slurm job
// script.
#include <gtest/gtest.h>

#include "cli/run_options.h"
#include "cli/slurm_sweep.h"
#include "cli/sweep.h"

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
}

}  // namespace
}  // namespace orvo
