// A sweep: a grid of virtual trains (speeds x wagon counts x seeds), each run end to end by its
// own orvo-run process, as many at once as the cores and the memory each run needs allow. The
// result is sweep.tsv (one row a run) and sweep.png (the share of fully recognised runs).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/heat_map.h"
#include "cli/run_options.h"

namespace orvo {

struct TSweepRun {
  int Speed = 0;
  int Wagons = 0;
  uint32_t Seed = 0;
  std::string Row;  // the run's sweep row; empty when it wrote none
};

std::vector<TSweepRun> SweepRuns(const TRunOptions& Options);

// How many runs may go at once: half the cores (each run has two channels), at least one.
int SweepParallelism();

// Runs every run of the grid; returns the exit code (0 when every run ended on both channels).
int RunSweep(const TRunOptions& Options, std::ostream& Out, std::ostream& Err);

// The share of runs recognised on both channels, per speed and wagon count.
THeatMap SweepHeatMap(const TRunOptions& Options, const std::vector<TSweepRun>& Runs);

}  // namespace orvo
