// A sweep: a grid of virtual trains (speeds x wagon counts x seeds), each run end to end by its
// own orvo-run process, as many at once as the allowed cores allow and as the memory holds
// beside the peaks of the runs in flight. Every run's output goes to
// sweep-logs/v<speed>-w<wagons>-s<seed>.txt; the results are sweep.tsv (one row a run, with its
// status) and the heat map sweep.png / sweep.svg.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/run_options.h"
#include "pipeline/sweep_rows.h"
#include "sweep/heat_map.h"
#include "sweep/sweep_machine.h"
#include "sweep/sweep_progress.h"

namespace orvo {

struct TSweepRun {
  int Speed = 0;
  int Wagons = 0;
  uint32_t Seed = 0;
  std::string Row;  // the run's complete row of sweep.tsv; empty while (or when never) run
  // The further dimensions where they are swept (negative: the sweep's own option holds).
  double Noise = -1, Blur = -1, Smear = -1;
  int FaultDelta = -1;
  // With --alarm-scale-list: the run's rows of every scale, in the list's order (Row is the
  // first of them: what a run tells of its train is the same at every scale).
  std::vector<std::string> ScaleRows{};
};

// The run's name in file names: v<speed>-w<wagons>-s<seed>, then -n<noise>, -b<blur>,
// -m<smear> and -f<fault size> for the dimensions swept.
std::string SweepRunName(const TSweepRun& Run);

// The grid in its order: speeds, then wagon counts, then the noise, blur, lag and fault size
// where swept, then the seeds in the order --seeds or --seed-list gives them.
std::vector<TSweepRun> SweepRuns(const TRunOptions& Options);

// What every run of the sweep is given beside its speed, wagon count and seed: the camera and
// scene options of the sweep's own command line, so each run paints the same kind of train.
std::vector<std::string> SweepRunArguments(const TRunOptions& Options);
// The same for one run of the grid: its own noise, blur, lag and fault size where swept.
std::vector<std::string> SweepRunArguments(const TRunOptions& Options, const TSweepRun& Run);

// Where a sweep runs its children and what it reads of its machine; tests stand in for each.
struct TSweepSetup {
  std::string Program;  // the runs' program; empty: this executable
  int Parallelism = 0;  // runs at once; 0: from the machine
  std::function<std::optional<uint64_t>()> AvailableMemory;  // empty: SweepAvailableMemory
  std::function<uint64_t(pid_t)> Resident;                   // empty: the process's VmRSS
  std::function<uint64_t(int Speed, int Wagons)> PeakBytes;  // empty: SweepRunPeakBytes
  uint64_t Reserve = kSweepMemoryReserve;
  // How the progress shows on stderr (--quiet: none, whatever this says), and the terminal's
  // width for a line drawn in place (0 unknown).
  TProgressStyle Progress = TProgressStyle::psLines;
  int ProgressColumns = 0;
};

// The run's complete row from the rows its process wrote and how it ended, or with Scales
// (--alarm-scale-list) its rows at every scale, Row the first of them.
void SetRunRows(TSweepRun& Run, const std::string& ChildRows, const TRunEnd& End,
                const std::vector<double>& Scales);

// Runs every run of the grid; returns the exit code: 0 when every run is "ok" (with --strict:
// and fully recognised on both channels), 1 when any is not, 128 + the signal when SIGINT or
// SIGTERM stopped the sweep (the rows done so far are kept).
int RunSweep(const TRunOptions& Options, std::ostream& Out, std::ostream& Err);
int RunSweep(const TRunOptions& Options, const TSweepSetup& Setup, std::ostream& Out,
             std::ostream& Err);

// Writes sweep.tsv (the header and the rows of the runs that have one, in grid order),
// sweep.png and sweep.svg into Dir and prints the line of status counts. Returns 0 when every
// run of the grid is "ok", else 1. Strict: 0 only when every run is also fully recognised on
// both channels; a line counts the runs that are not. ExternalHeatMap: the heat map is drawn for
// the external algorithm (SweepHeatMap).
int WriteSweepResults(const std::vector<TSweepRun>& Runs, const std::filesystem::path& Dir,
                      std::ostream& Out, std::ostream& Err, bool Strict = false,
                      bool ExternalHeatMap = false);

// The heat map of the runs: per speed (columns) and wagon count, or the first further dimension
// swept (noise, blur, lag, fault size; rows), the share of the runs ending "ok" that
// were fully recognised on both channels, and what became of the others; the dimensions each
// cell pools (the others, seeds last); and the alarms against the injected faults of the runs
// that raised them. External: the same of the external algorithm (--external), from its ext_*
// columns and its status ext_status (a run that ended before it: the run's own status).
THeatMap SweepHeatMap(const std::vector<TSweepRun>& Runs, bool External = false);

}  // namespace orvo
