// A sweep as a Slurm job array: the grid's runs listed in the output folder, one array task a
// run, each task's memory from the run's estimate with headroom, two CPUs and a time limit from
// the train's size. Every task runs orvo-run into its own row file and log in the same folder,
// which every node must see; collecting merges them into sweep.tsv and the heat maps exactly
// as a local sweep writes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "pipeline/run_options.h"
#include "shell/child_process.h"
#include "shell/shell_words.h"
#include "sweep/sweep.h"

namespace orvo {

// The runs of one submission: runs whose memory and time requests round to the same size share
// an array (Slurm asks one size of every task of an array); task i of the array runs Runs[i].
struct TSlurmArray {
  uint64_t MemoryMB = 0;
  int TimeMinutes = 0;
  std::vector<size_t> Runs;  // indices into the grid
};

// The memory a task asks for, in MB: the run's peak with a quarter headroom, rounded up to the
// series 256, 320, 384, 448, 512, 640, ... (quarter steps between powers of two), so that a
// grid needs only a few arrays.
// SpeedEnd: the end speed every run is given (0: a constant speed).
uint64_t SlurmTaskMemoryMB(int Speed, int Wagons, int SpeedEnd = 0);
// A task's time limit in minutes, from the run's time limit.
int SlurmTaskMinutes(int Speed, int Wagons, int RunTimeout, int SpeedEnd = 0);

// Slurm's default MaxArraySize: array indices 0 .. 1000.
constexpr size_t kDefaultMaxArraySize = 1001;

// The arrays of a sweep: one a memory and time request, cut into arrays of at most MaxTasks
// runs, so that each array's indices 0 .. n - 1 stay below the cluster's MaxArraySize.
std::vector<TSlurmArray> SlurmArrays(const std::vector<TSweepRun>& Runs, int RunTimeout,
                                     int SpeedEnd = 0, size_t MaxTasks = kDefaultMaxArraySize);

// The cluster's MaxArraySize from the text of "scontrol show config" ("MaxArraySize = 1001"),
// kDefaultMaxArraySize when the text does not say it.
size_t MaxArraySizeOf(const std::string& Config);

// The array job script: task i of the array whose runs file (sweep-arrays/<k>.txt, its first
// argument) lists run r on line i + 1 runs line r + 2 of sweep-runs.tsv with Program (and the
// scene options ExtraArgs) into sweep-rows/<run>.tsv and sweep-logs/<run>.txt of Dir.
std::string SlurmJobScript(const std::filesystem::path& Dir, const std::string& Program,
                           const std::vector<std::string>& ExtraArgs);
// The same for a sweep whose runs differ in their arguments (a further dimension swept: noise,
// blur, lag, fault size): the runs file's "arguments" column picks the run's set.
std::string SlurmJobScript(const std::filesystem::path& Dir, const std::string& Program,
                           const std::vector<std::vector<std::string>>& ArgumentSets);

// "1-3,7,9-12": the array indices of Slurm's --array.
std::string SlurmIndexList(const std::vector<size_t>& Indices);

// What Slurm's accounting (sacct) says of a task that wrote no row: a status, or empty when
// Slurm's word does not settle it (COMPLETED, FAILED: the task's own log says why).
std::string SlurmStateStatus(const std::string& State, const std::string& ExitCode);

// The Slurm commands a cluster sweep calls; tests stand in for them.
using TCommandRunner = std::function<TCommandResult(const std::vector<std::string>& Argv)>;

// orvo-run --sweep ... --slurm: writes the runs, the script, submits, and (unless --no-wait)
// waits, then collects. Returns the exit code as a local sweep does. While it waits its
// progress shows on Err in Style (none with --quiet), Columns the terminal's width.
int RunSlurmSweep(const TRunOptions& Options, std::ostream& Out, std::ostream& Err,
                  TProgressStyle Style = TProgressStyle::psLines, int Columns = 0);
int RunSlurmSweep(const TRunOptions& Options, const TCommandRunner& Command,
                  const std::string& Program, std::ostream& Out, std::ostream& Err,
                  double PollSeconds = 2, TProgressStyle Style = TProgressStyle::psLines,
                  int Columns = 0);

// orvo-run --sweep-collect DIR; Strict as --strict (WriteSweepResults).
int CollectSlurmSweep(const std::filesystem::path& Dir, std::ostream& Out, std::ostream& Err,
                      bool Strict = false);
int CollectSlurmSweep(const std::filesystem::path& Dir, const TCommandRunner& Command,
                      std::ostream& Out, std::ostream& Err, bool Strict = false);

}  // namespace orvo
