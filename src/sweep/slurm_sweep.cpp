/*
 * Runs a sweep as Slurm job arrays and turns what their tasks leave behind into the sweep's
 * results. Submission groups the runs by memory and time limit, writes the list of runs, one job
 * script and a runs file for each array into the sweep's folder, and only then calls sbatch,
 * because the tasks read those files. On a node the script goes from task index to run index to
 * the run's line in the list, and leaves a row, a log and an end file named after the run.
 * Collection rebuilds the grid from that folder and fills in the runs without a usable ending from
 * sacct or Slurm's output files. It needs nothing from the submitting process's memory, so it can
 * follow the wait directly or be started later on its own.
 */
#include "sweep/slurm_sweep.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>

#include "diagnostics/executable_path.h"
#include "pipeline/sweep_rows.h"
#include "shell/file_access.h"
#include "shell/shell_words.h"
#include "shell/stop_signals.h"
#include "shell/text_format.h"
#include "sweep/sweep_machine.h"

namespace orvo {

namespace {

namespace fs = std::filesystem;

// The job script spells out sweep-runs.tsv, sweep-rows and sweep-logs literally, so renaming one
// of these constants means changing the text in SlurmJobScript too.
constexpr const char* kRunsFile = "sweep-runs.tsv";
constexpr const char* kJobsFile = "sweep-jobs.txt";
constexpr const char* kScriptFile = "sweep-job.sh";
constexpr const char* kRowsFolder = "sweep-rows";
constexpr const char* kArraysFolder = "sweep-arrays";  // <k>.txt: the runs of array k, a line each
constexpr const char* kLogsFolder = "sweep-logs";
constexpr const char* kRunsHeader = "index\tspeed\twagons\tseed\tname";
// The columns after the name: the further dimensions where swept ("-" where not), the run's
// entry among the job script's argument sets and the alarm scales every run is judged at ("-":
// the limits as given). A folder written before them has the five columns above.
constexpr const char* kRunsDimensions =
    "\tnoise\tblur\tsmear\tfault_delta\targuments\talarm_scales";

// A negative value marks a dimension that is not swept, while 0 is a real value. Seventeen
// significant digits bring the same double back on reading: 0.1 is written as 0.10000000000000001.
// The "-" also keeps the cell from being empty, which matters because bash's read treats a row of
// tabs as one separator and would shift the later columns.
std::string DimensionCell(double Value) {
  return Value < 0 ? "-" : Format("%.17g", Value);
}

// The inverse of DimensionCell. The whole cell has to be a number: for "4x" stod uses one
// character of two, so it is refused. The exceptions, stod's own included, are caught in
// ReadRunsFile.
double DimensionOf(const std::string& Cell) {
  if (Cell == "-") return -1;
  size_t Used = 0;
  const double Value = std::stod(Cell, &Used);
  // Written as !(Value >= 0) so that NaN, for which every comparison is false, is refused along
  // with the negative numbers.
  if (Used != Cell.size() || !(Value >= 0)) throw std::invalid_argument("dimension");
  return Value;
}

// Joins the scales with commas, so 0.5 and 1 become "0.5,1"; ScalesOf reads them back in the same
// order, and "-" as no scales.
std::string ScalesCell(const std::vector<double>& Scales) {
  std::string Text;
  for (const double Scale : Scales) {
    if (!Text.empty()) Text += ',';
    Text += Format("%.17g", Scale);
  }
  return Text.empty() ? "-" : Text;
}

std::vector<double> ScalesOf(const std::string& Cell) {
  std::vector<double> Scales;
  if (Cell == "-") return Scales;
  std::istringstream In(Cell);
  std::string Item;
  while (std::getline(In, Item, ',')) Scales.push_back(DimensionOf(Item));
  return Scales;
}

TCommandResult RunSlurmCommand(const std::vector<std::string>& Argv) {
  return RunCommand(Argv, 120);
}

// Strips a carriage return and blanks from the end but leaves tabs, so an empty last cell of a
// tab-separated line still counts as a column. Text without a line break is taken whole.
std::string FirstLine(const std::string& Text) {
  std::string Line = Text.substr(0, Text.find('\n'));
  while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ')) Line.pop_back();
  return Line;
}

// The order of the checks matters: a command that never started or was cut off has no exit status
// worth telling. The command's own words come from its error output, or from its normal output
// when the former is empty.
std::string CommandFailure(const std::string& Name, const TCommandResult& R) {
  if (!R.Started) return Name + ": " + R.Error;
  if (R.TimedOut) return Name + " did not answer in time";
  const std::string Said = FirstLine(R.Error.empty() ? R.Out : R.Error);
  return Name +
         (R.End.Signal ? Format(" ended by signal %d", R.End.Signal)
                       : Format(" exited with status %d", R.End.ExitStatus)) +
         (Said.empty() ? "" : ": " + Said);
}

bool Succeeded(const TCommandResult& R) {
  return R.Started && !R.TimedOut && R.End.Signal == 0 && R.End.ExitStatus == 0;
}

// The grid as the runs file lists it (the grid's order is the array's index), with the alarm
// scales its runs are judged at.
std::vector<TSweepRun> ReadRunsFile(const fs::path& Dir, std::string& Reason,
                                    std::vector<double>& Scales) {
  // An empty result is the sign of failure, with the cause in Reason. A line that cannot be read
  // discards the runs before it as well, so the caller does not work on half a grid.
  std::vector<TSweepRun> Runs;
  std::string Text;
  if (!ReadBoundedFile(Dir / kRunsFile, 64u << 20, Text, Reason)) return Runs;
  std::istringstream In(Text);
  std::string Line;
  std::getline(In, Line);
  const std::string Header = FirstLine(Line);
  if (Header != kRunsHeader && Header != std::string(kRunsHeader) + kRunsDimensions) {
    Reason = "not a list of sweep runs";
    return Runs;
  }
  // The five columns up to the name, or eleven with the six of kRunsDimensions. Runs from a
  // five-column list keep TSweepRun's defaults for the further dimensions, and Scales stays as the
  // caller passed it.
  const size_t Columns = Header == kRunsHeader ? 5 : 11;
  while (std::getline(In, Line)) {
    const std::vector<std::string> F = RowFields(FirstLine(Line));
    if (F.size() != Columns) continue;
    try {
      // The index has to equal the number of runs read so far, because the position in Runs is
      // what the arrays' runs files refer to. After run 0 a line with index 2 is an error;
      // accepting it would pair later rows with the wrong tasks.
      if (std::stoul(F[0]) != Runs.size()) throw std::invalid_argument("index");
      // A seed is digits within 0..4294967295: never a wrapped "-1" or a cut 4294967296.
      const unsigned long long Seed = std::stoull(F[3]);
      if (F[3].find_first_not_of("0123456789") != std::string::npos || Seed > 4294967295u)
        throw std::invalid_argument("seed");
      TSweepRun Run{std::stoi(F[1]), std::stoi(F[2]), static_cast<uint32_t>(Seed), ""};
      if (Columns == 11) {
        Run.Noise = DimensionOf(F[5]), Run.Blur = DimensionOf(F[6]), Run.Smear = DimensionOf(F[7]);
        Run.FaultDelta = static_cast<int>(DimensionOf(F[8]));
        // Submission writes the same scales on each line, so overwriting them line by line leaves
        // the one list that holds for the whole sweep.
        Scales = ScalesOf(F[10]);
      }
      Runs.push_back(std::move(Run));
    } catch (const std::exception&) {
      Reason = "unreadable line \"" + QuotedExcerpt(Line) + "\"";
      Runs.clear();
      return Runs;
    }
  }
  if (Runs.empty()) Reason = "no runs listed";
  return Runs;
}

// What sacct says of each task: (job, task index) -> (state, exit code "N:S"). Empty when
// accounting does not run or the jobs are unknown to it.
using TAccounted = std::map<std::pair<std::string, size_t>, std::pair<std::string, std::string>>;
TAccounted AccountedTasks(const std::vector<std::string>& Jobs, const TCommandRunner& Command) {
  TAccounted Tasks;
  if (Jobs.empty()) return Tasks;
  std::string List;
  for (const std::string& J : Jobs) List += (List.empty() ? "" : ",") + J;
  // With -X sacct reports the tasks without their steps, with -n there is no header, and -P
  // separates the fields by "|". A line "123_4|TIMEOUT|0:0" is stored under job "123" and task 4
  // as the pair "TIMEOUT", "0:0". Lines without an underscore belong to no array task and are
  // passed over.
  const TCommandResult R =
      Command({"sacct", "-n", "-P", "-X", "-j", List, "-o", "JobID,State,ExitCode"});
  if (!Succeeded(R)) return Tasks;
  std::istringstream In(R.Out);
  std::string Line;
  while (std::getline(In, Line)) {
    std::vector<std::string> F;
    std::istringstream Fields(FirstLine(Line));
    std::string Field;
    while (std::getline(Fields, Field, '|')) F.push_back(Field);
    if (F.size() < 3) continue;
    const size_t Under = F[0].find('_');
    if (Under == std::string::npos) continue;
    try {
      const size_t Index = std::stoul(F[0].substr(Under + 1));  // "[3-5]" for pending ranges fails
      Tasks[{F[0].substr(0, Under), Index}] = {F[1].substr(0, F[1].find(' ')),
                                               F[2]};  // "CANCELLED by 0" -> CANCELLED
    } catch (const std::exception&) {
    }
  }
  return Tasks;
}

// Slurm's own words in a task's output file, for clusters without accounting.
std::string StatusFromSlurmOutput(const std::string& Text) {
  // The specific causes are looked for before the bare word CANCELLED, because Slurm's message for
  // a time limit contains that word too: "CANCELLED AT ... DUE TO TIME LIMIT". Tested the other
  // way round, a timeout would be reported as a cancellation.
  if (Text.find("DUE TO TIME LIMIT") != std::string::npos) return SlurmStateStatus("TIMEOUT", "");
  if (Text.find("oom-kill") != std::string::npos ||
      Text.find("Out Of Memory") != std::string::npos ||
      Text.find("OUT_OF_MEMORY") != std::string::npos)
    return SlurmStateStatus("OUT_OF_MEMORY", "");
  if (Text.find("DUE TO NODE FAILURE") != std::string::npos)
    return SlurmStateStatus("NODE_FAIL", "");
  if (Text.find("CANCELLED") != std::string::npos) return SlurmStateStatus("CANCELLED", "");
  return "";
}

// A submitted array: its job id and the runs of its tasks 0, 1, ... (empty for a sweep
// submitted before the arrays had runs files: its task indices are the runs themselves).
struct TSubmittedArray {
  std::string Job;
  std::vector<size_t> Runs;
};

// Reads the lines RunSlurmSweep writes: job id, number of runs, memory, minutes and the runs
// file's path relative to the folder, as in "123, 45 runs, 512M, 4 min, sweep-arrays/0.txt" with
// tabs for the commas. Without a readable jobs file the list is empty, and collection goes by the
// rows, end files and logs alone.
std::vector<TSubmittedArray> ReadJobs(const fs::path& Dir) {
  std::vector<TSubmittedArray> Jobs;
  std::string Text, Reason;
  if (!ReadBoundedFile(Dir / kJobsFile, 1u << 20, Text, Reason)) return Jobs;
  std::istringstream In(Text);
  std::string Line;
  while (std::getline(In, Line)) {
    const std::vector<std::string> F = RowFields(FirstLine(Line));
    if (F[0].empty()) continue;
    TSubmittedArray A{F[0], {}};
    std::string Runs;
    if (F.size() >= 5 && ReadBoundedFile(Dir / F[4], 64u << 20, Runs, Reason)) {
      std::istringstream RunsIn(Runs);
      for (std::string Run; std::getline(RunsIn, Run);)
        if (!FirstLine(Run).empty() &&
            FirstLine(Run).find_first_not_of("0123456789") == std::string::npos)
          A.Runs.push_back(std::stoul(FirstLine(Run)));
    }
    Jobs.push_back(std::move(A));
  }
  return Jobs;
}

// The tasks that may have run run i: (job, task index) of its array, or of every array of a
// sweep without runs files.
std::vector<std::pair<std::string, size_t>> TasksOfRun(const std::vector<TSubmittedArray>& Jobs,
                                                       size_t i) {
  // A run's position in its array's runs file is its task index: in an array holding runs 0, 2 and
  // 5, run 5 was task 2.
  std::vector<std::pair<std::string, size_t>> Tasks;
  for (const TSubmittedArray& A : Jobs) {
    if (A.Runs.empty()) Tasks.emplace_back(A.Job, i);
    const auto It = std::find(A.Runs.begin(), A.Runs.end(), i);
    if (It != A.Runs.end()) Tasks.emplace_back(A.Job, static_cast<size_t>(It - A.Runs.begin()));
  }
  return Tasks;
}

// Drops the reason for a failed read, since a missing row, end file or log is an ordinary outcome
// for a task that was cut short. Collection judges by whether the text is empty.
std::string Read(const fs::path& P, size_t Limit = 16u << 20) {
  std::string Text, Reason;
  ReadBoundedFile(P, Limit, Text, Reason);
  return Text;
}

// The runs file of array k, relative to the sweep's folder.
fs::path ArrayRunsFile(size_t k) {
  // Relative, because the same path is stored in the jobs file and joined there to whatever folder
  // the collection is given.
  return fs::path(kArraysFolder) / (std::to_string(k) + ".txt");
}

// Counts files by name without reading them, so the number serves the progress line and not the
// verdict on a run. A file whose existence cannot be determined counts as not arrived.
size_t RowsArrived(const fs::path& Dir, const std::vector<TSweepRun>& Runs) {
  size_t N = 0;
  std::error_code Ec;
  for (const TSweepRun& R : Runs)
    if (fs::exists(Dir / kRowsFolder / (SweepRunName(R) + ".tsv"), Ec)) ++N;
  return N;
}

}  // namespace

// Asks for the estimated peak plus a quarter, rounded up to a coarse step so that runs of similar
// size share an array. The steps are a power of two plus 0 to 4 quarters of it, starting at 256. A
// peak of 1000 MiB wants 1250; the power is 1024, the first quarter gives 1280, and that is
// returned.
uint64_t SlurmTaskMemoryMB(int Speed, int Wagons, int SpeedEnd) {
  const uint64_t Peak = SweepRunPeakBytes(Speed, Wagons, SpeedEnd);
  const uint64_t Wanted = (Peak + Peak / 4 + (uint64_t(1) << 20) - 1) >> 20;
  uint64_t Power = 256;
  while (Power * 2 <= Wanted) Power *= 2;
  // The loop above stops with Wanted below twice Power, so the fourth quarter, which is twice
  // Power, is large enough at the latest.
  for (uint64_t Quarter = 0; Quarter <= 4; ++Quarter) {
    const uint64_t Step = Power + Power * Quarter / 4;
    if (Step >= Wanted) return Step;
  }
  return Power * 2;
}

// A positive RunTimeout replaces the default estimated from the run's size. Seconds are rounded up
// to whole minutes before the extra one is added: 90 seconds give 2 + 1 = 3 minutes, which
// SlurmArrays then rounds up to 4.
int SlurmTaskMinutes(int Speed, int Wagons, int RunTimeout, int SpeedEnd) {
  const int Seconds =
      RunTimeout > 0 ? RunTimeout : DefaultRunTimeoutSeconds(Speed, Wagons, SpeedEnd);
  return std::max(1, (Seconds + 59) / 60 + 1);  // a minute for the task's start and end
}

// An sbatch call has one memory and one time request, so runs are grouped by that pair, and each
// group is cut into parts of at most MaxTasks. With a limit of 1001, a group of 2500 runs becomes
// arrays of 1001, 1001 and 498. Runs stay in grid order within a group, and the map orders the
// arrays by memory and then time.
std::vector<TSlurmArray> SlurmArrays(const std::vector<TSweepRun>& Runs, int RunTimeout,
                                     int SpeedEnd, size_t MaxTasks) {
  std::map<std::pair<uint64_t, int>, TSlurmArray> ByRequest;
  for (size_t i = 0; i < Runs.size(); ++i) {
    const uint64_t Mem = SlurmTaskMemoryMB(Runs[i].Speed, Runs[i].Wagons, SpeedEnd);
    // The time limit rounded up to a power of two minutes, so arrays share it too.
    int Minutes = 1;
    while (Minutes < SlurmTaskMinutes(Runs[i].Speed, Runs[i].Wagons, RunTimeout, SpeedEnd))
      Minutes *= 2;
    TSlurmArray& A = ByRequest[{Mem, Minutes}];
    A.MemoryMB = Mem;
    A.TimeMinutes = Minutes;
    A.Runs.push_back(i);
  }
  std::vector<TSlurmArray> Arrays;
  // The step is at least 1, so a MaxTasks of 0 cannot keep the loop at the same place. A group
  // holds at least one run, and therefore no part is empty; the "0-N" index range built at
  // submission depends on that.
  for (auto& [Key, A] : ByRequest)
    for (size_t From = 0; From < A.Runs.size(); From += std::max<size_t>(MaxTasks, 1)) {
      TSlurmArray Part = A;
      const size_t To = std::min(A.Runs.size(), From + std::max<size_t>(MaxTasks, 1));
      Part.Runs.assign(A.Runs.begin() + static_cast<std::ptrdiff_t>(From),
                       A.Runs.begin() + static_cast<std::ptrdiff_t>(To));
      Arrays.push_back(std::move(Part));
    }
  return Arrays;
}

// Looks for the line "MaxArraySize = 1001" in scontrol's output, with blanks around the equals
// sign. A value that is not all digits, or has more than nine of them, gives the default; the
// length limit keeps stoul within range. A plain 0 is returned as it is, and RunSlurmSweep refuses
// to submit on it.
size_t MaxArraySizeOf(const std::string& Config) {
  std::istringstream In(Config);
  std::string Line;
  while (std::getline(In, Line)) {
    std::istringstream Words(Line);
    std::string Name, Equals, Value;
    if (!(Words >> Name >> Equals >> Value) || Name != "MaxArraySize" || Equals != "=") continue;
    if (Value.empty() || Value.find_first_not_of("0123456789") != std::string::npos ||
        Value.size() > 9)
      return kDefaultMaxArraySize;
    return std::stoul(Value);
  }
  return kDefaultMaxArraySize;
}

// Joins neighbouring indices into ranges: 0, 1, 2, 5, 7, 8 becomes "0-2,5,7-8". Only a step of
// exactly +1 extends a range, so the list should be ascending to come out short. An empty list
// gives an empty text.
std::string SlurmIndexList(const std::vector<size_t>& Indices) {
  std::string Text;
  for (size_t i = 0; i < Indices.size();) {
    size_t j = i;
    while (j + 1 < Indices.size() && Indices[j + 1] == Indices[j] + 1) ++j;
    if (!Text.empty()) Text += ',';
    Text += j > i ? Format("%zu-%zu", Indices[i], Indices[j]) : std::to_string(Indices[i]);
    i = j + 1;
  }
  return Text;
}

std::string SlurmJobScript(const fs::path& Dir, const std::string& Program,
                           const std::vector<std::string>& ExtraArgs) {
  return SlurmJobScript(Dir, Program, std::vector<std::vector<std::string>>{ExtraArgs});
}

// The folder, the program and the argument words are put into the script through ShellQuoted, so
// blanks or quotes in them reach the program unchanged. The run's own values are read from the
// runs list when the task starts, which is why one script serves all the arrays.
std::string SlurmJobScript(const fs::path& Dir, const std::string& Program,
                           const std::vector<std::vector<std::string>>& ArgumentSets) {
  auto Quoted = [](const std::vector<std::string>& Words) {
    std::string Text;
    for (const std::string& W : Words) Text.append(" ").append(ShellQuoted(W));
    return Text;
  };
  // One set: its words stand in the command. Several (a further dimension swept): the run's
  // "arguments" cell picks its set.
  std::string Choice, Extra = " \"$@\"";
  if (ArgumentSets.size() == 1) {
    Extra = Quoted(ArgumentSets.front());
  } else {
    // "set --" replaces the script's positional parameters, $1 among them, and "$@" then passes
    // the chosen words on. This block therefore has to stand after the lines that read the array's
    // runs file from $1.
    Choice = "case $arguments in\n";
    for (size_t i = 0; i < ArgumentSets.size(); ++i)
      Choice += Format("  %zu) set --", i) + Quoted(ArgumentSets[i]) + " ;;\n";
    Choice +=
        "  *) echo \"orvo-run: run $run has no argument set $arguments\" >&2; exit 2 ;;\n"
        "esac\n";
  }
  // Absolute, so the script finds the folder whatever directory a task starts in.
  const std::string D = ShellQuoted(fs::absolute(Dir).string());
  return "#!/bin/bash\n"
         "# One task of an orvo-run sweep: task i of the array whose runs file is $1\n"
         "# (sweep-arrays/<k>.txt) runs the run r on its line i + 1, line r + 2 of "
         "sweep-runs.tsv.\n"
         "# Its row goes to sweep-rows/<run>.tsv, its output to sweep-logs/<run>.txt, and how the\n"
         "# run's process ended (its exit status, 128 + a signal) to sweep-rows/<run>.end.\n"
         "set -u\n"
         "dir=" +
         D +
         "\n"
         "program=" +
         ShellQuoted(Program) +
         "\n"
         "run=$(sed -n \"$((SLURM_ARRAY_TASK_ID + 1))p\" \"$1\")\n"
         "case $run in\n"
         "  ''|*[!0-9]*) echo \"orvo-run: task $SLURM_ARRAY_TASK_ID is not in $1\" >&2; exit 2 ;;\n"
         "esac\n"
         "line=$(sed -n \"$((run + 2))p\" \"$dir/sweep-runs.tsv\")\n"
         "IFS=$'\\t' read -r index speed wagons seed name noise blur smear delta arguments scales "
         "\\\n"
         "  <<< \"$line\"\n"
         "if [ \"${index:-}\" != \"$run\" ]; then\n"
         "  echo \"orvo-run: run $run is not in $dir/sweep-runs.tsv\" >&2\n"
         "  exit 2\n"
         "fi\n" +
         Choice +
         "debug=$(mktemp -d \"${TMPDIR:-/tmp}/orvo-task-XXXXXX\") || exit 1\n"
         "\"$program\" --speed \"$speed\" --wagons \"$wagons\" --seed \"$seed\"" +
         Extra +
         " \\\n  --summary \"$dir/sweep-rows/$name.tsv\" --debug-folder \"$debug\" \\\n"
         "  > \"$dir/sweep-logs/$name.txt\" 2>&1\n"
         "status=$?\n"
         "rm -rf \"$debug\"\n"
         "echo \"$status\" > \"$dir/sweep-rows/$name.end\"\n"
         "exit $status\n";
}

// The state is judged before the exit code because it names the cause, where the code gives only a
// number. An empty result means that Slurm has nothing to add and the caller has to look at other
// evidence; states not listed here end that way too unless the code holds a signal.
std::string SlurmStateStatus(const std::string& State, const std::string& ExitCode) {
  if (State == "TIMEOUT" || State == "DEADLINE") return kStatusTimeout;
  if (State == "OUT_OF_MEMORY") return "failed: out of memory (Slurm OUT_OF_MEMORY)";
  if (State == "CANCELLED") return "failed: cancelled (Slurm CANCELLED)";
  if (State == "NODE_FAIL") return "failed: node failure (Slurm NODE_FAIL)";
  if (State == "BOOT_FAIL") return "failed: node did not boot (Slurm BOOT_FAIL)";
  if (State == "PREEMPTED") return "failed: preempted (Slurm PREEMPTED)";
  if (State == "PENDING" || State == "RUNNING" || State == "REQUEUED" || State == "SUSPENDED" ||
      State == "CONFIGURING" || State == "COMPLETING" || State == "RESIZING")
    return "failed: not finished when collected (Slurm " + State + ")";
  // The part after the colon is the signal: "0:9" gives "killed by signal 9", while "1:0" gives
  // nothing here.
  const size_t Colon = ExitCode.find(':');
  if (Colon != std::string::npos) {
    const int Signal = std::atoi(ExitCode.c_str() + Colon + 1);
    if (Signal != 0) return Format("killed by signal %d", Signal);
  }
  return "";  // COMPLETED or FAILED: the row or the task's log tells
}

int CollectSlurmSweep(const fs::path& Dir, std::ostream& Out, std::ostream& Err, bool Strict) {
  return CollectSlurmSweep(Dir, RunSlurmCommand, Out, Err, Strict);
}

// Weighs the evidence for each run in a fixed order: a telling state from sacct, the task's end
// file, then the exit code from sacct and Slurm's messages in the task's output file. A run for
// which all of these and its row and log are missing is recorded as not having run. Fails early
// only when the list of runs cannot be used; otherwise each run gets an entry and the exit code is
// that of WriteSweepResults.
int CollectSlurmSweep(const fs::path& Dir, const TCommandRunner& Command, std::ostream& Out,
                      std::ostream& Err, bool Strict) {
  std::string Reason;
  std::vector<double> Scales;
  std::vector<TSweepRun> Runs = ReadRunsFile(Dir, Reason, Scales);
  if (Runs.empty()) {
    Err << "orvo-run: cannot collect the sweep in " << PrintableName(Dir) << ": "
        << PrintableName(Dir / kRunsFile) << ": " << Reason << "\n";
    return kExitFailed;
  }
  const std::vector<TSubmittedArray> Arrays = ReadJobs(Dir);
  std::vector<std::string> Jobs;
  for (const TSubmittedArray& A : Arrays) Jobs.push_back(A.Job);
  const TAccounted Accounted = AccountedTasks(Jobs, Command);
  for (size_t i = 0; i < Runs.size(); ++i) {
    const std::vector<std::pair<std::string, size_t>> Tasks = TasksOfRun(Arrays, i);
    TSweepRun& R = Runs[i];
    const std::string Name = SweepRunName(R);
    const std::string Row = Read(Dir / kRowsFolder / (Name + ".tsv"), 1u << 20);
    const std::string Ended = FirstLine(Read(Dir / kRowsFolder / (Name + ".end"), 64));
    TRunEnd End;
    End.Log = Read(Dir / kLogsFolder / (Name + ".txt"));
    auto It = Accounted.end();
    for (const auto& Task : Tasks)
      if (It == Accounted.end()) It = Accounted.find(Task);
    // A state such as OUT_OF_MEMORY outranks the end file: the script can survive the kill of its
    // program and write 137, which tells the signal but not the reason. COMPLETED and FAILED say
    // no more than the end file does, so they are left for later.
    if (It != Accounted.end() && It->second.first != "COMPLETED" && It->second.first != "FAILED")
      End.ForcedStatus = SlurmStateStatus(It->second.first, It->second.second);
    if (End.ForcedStatus.empty() && !Ended.empty()) {
      // The task's own word on how the run's process ended: its exit status, 128 + a signal.
      const int Status = std::atoi(Ended.c_str());
      // The shell reports a process ended by a signal as 128 plus its number: 137 becomes signal
      // 9, while 2 stays exit status 2.
      if (Status > 128)
        End.Child.Signal = Status - 128;
      else
        End.Child.ExitStatus = Status;
    } else if (End.ForcedStatus.empty()) {
      // The task did not get to its end: Slurm's word, from accounting or its output file.
      if (It != Accounted.end())
        End.ForcedStatus = SlurmStateStatus(It->second.first, It->second.second);
      // The file name has to match the --output pattern given to sbatch, where %A is the array's
      // job id and %a the task index. The first candidate task whose output explains the ending
      // decides.
      for (const auto& [Job, Index] : Tasks)
        if (End.ForcedStatus.empty())
          End.ForcedStatus = StatusFromSlurmOutput(
              Read(Dir / kLogsFolder / Format("slurm-%s_%zu.txt", Job.c_str(), Index)));
      if (End.ForcedStatus.empty() && End.Log.empty() && Row.empty())
        End.ForcedStatus = "failed: no result row and no log (the task did not run)";
      // Without an end file nothing shows that the process finished well, so it is given a failing
      // exit status even where no cause was found.
      End.Child.ExitStatus = 1;
    }
    SetRunRows(R, Row, End, Scales);
  }
  return WriteSweepResults(Runs, Dir, Out, Err, Strict);
}

int RunSlurmSweep(const TRunOptions& Options, std::ostream& Out, std::ostream& Err,
                  TProgressStyle Progress, int Columns) {
  return RunSlurmSweep(Options, RunSlurmCommand, RunningExecutablePath().string(), Out, Err, 2,
                       Progress, Columns);
}

// Prepares the folder completely before the first sbatch, so an error up to there leaves nothing
// in the queue. After that it submits the arrays one by one, then either returns at once (NoWait)
// or polls squeue every PollSeconds and collects. Commands go through the given runner, which lets
// the whole course run without a cluster.
int RunSlurmSweep(const TRunOptions& Options, const TCommandRunner& Command,
                  const std::string& Program, std::ostream& Out, std::ostream& Err,
                  double PollSeconds, TProgressStyle Style, int Columns) {
  const fs::path Dir = fs::absolute(Options.TablesDir);
  const std::vector<TSweepRun> Runs = SweepRuns(Options);
  std::error_code Ec;
  // Each array's indices stay below the cluster's MaxArraySize (Slurm's default when scontrol
  // does not tell it).
  const TCommandResult Config = Command({"scontrol", "show", "config"});
  const size_t MaxArraySize = Succeeded(Config) ? MaxArraySizeOf(Config.Out) : kDefaultMaxArraySize;
  if (MaxArraySize == 0) {
    Err << "orvo-run: the cluster allows no job arrays (MaxArraySize = 0)\n";
    return kExitFailed;
  }
  const std::vector<TSlurmArray> Arrays =
      SlurmArrays(Runs, Options.RunTimeout, Options.Scene.SpeedEnd, MaxArraySize);
  fs::remove_all(Dir / kArraysFolder, Ec);  // an earlier sweep's arrays
  for (const char* Sub : {kRowsFolder, kLogsFolder, kArraysFolder}) {
    fs::create_directories(Dir / Sub, Ec);
    // Tests the result rather than Ec, since a folder that already exists is fine. The separate
    // error code keeps the message of create_directories for the report.
    if (std::error_code KindEc; !fs::is_directory(Dir / Sub, KindEc)) {
      Err << "orvo-run: cannot create the folder " << PrintableName(Dir / Sub) << ": "
          << (Ec ? Ec.message() : "it is not a folder") << "\n";
      return kExitFailed;
    }
  }
  // Rows of an earlier sweep in the same folder would be taken for this one's.
  for (const TSweepRun& R : Runs) {
    const std::string Name = SweepRunName(R);
    fs::remove(Dir / kRowsFolder / (Name + ".tsv"), Ec);
    fs::remove(Dir / kRowsFolder / (Name + ".end"), Ec);
    fs::remove(Dir / kLogsFolder / (Name + ".txt"), Ec);
  }
  // The runs' arguments: one set a value of the further dimensions swept.
  std::vector<std::vector<std::string>> ArgumentSets;
  std::string List = std::string(kRunsHeader) + kRunsDimensions + "\n";
  for (size_t i = 0; i < Runs.size(); ++i) {
    const TSweepRun& R = Runs[i];
    const std::vector<std::string> Args = SweepRunArguments(Options, R);
    // The position of equal arguments in ArgumentSets is the number the script's case picks by.
    // Runs whose arguments are X, Y, X get the sets 0, 1, 0, so the script does not repeat words
    // for each run.
    const size_t Set = static_cast<size_t>(
        std::find(ArgumentSets.begin(), ArgumentSets.end(), Args) - ArgumentSets.begin());
    if (Set == ArgumentSets.size()) ArgumentSets.push_back(Args);
    // The cells must follow the order of kRunsHeader and kRunsDimensions; both ReadRunsFile and
    // the script's read go by position.
    List += Format("%zu\t%d\t%d\t%u\t", i, R.Speed, R.Wagons, R.Seed) + SweepRunName(R) + "\t" +
            DimensionCell(R.Noise) + "\t" + DimensionCell(R.Blur) + "\t" + DimensionCell(R.Smear) +
            "\t" + DimensionCell(R.FaultDelta) + Format("\t%zu\t", Set) +
            ScalesCell(Options.AlarmScales) + "\n";
  }
  try {
    WriteFileAtomically(Dir / kRunsFile, List);
    WriteFileAtomically(Dir / kScriptFile, SlurmJobScript(Dir, Program, ArgumentSets));
    // Emptied before anything is submitted, so that a collection after a failed submission does
    // not ask about the jobs of an earlier sweep in this folder.
    WriteFileAtomically(Dir / kJobsFile, "");
    for (size_t k = 0; k < Arrays.size(); ++k) {
      std::string RunsOfArray;
      for (const size_t i : Arrays[k].Runs) RunsOfArray += std::to_string(i) + "\n";
      WriteFileAtomically(Dir / ArrayRunsFile(k), RunsOfArray);
    }
  } catch (const std::exception& E) {
    Err << "orvo-run: " << E.what() << "\n";
    return kExitFailed;
  }

  // Array k's task i runs the run on line i + 1 of its runs file.
  std::vector<std::string> Jobs;
  std::string JobsText;
  for (size_t k = 0; k < Arrays.size(); ++k) {
    const TSlurmArray& A = Arrays[k];
    // For 45 runs and at most 10 running at once the index option reads "--array=0-44%10"; without
    // a limit the percent part is left out.
    std::vector<std::string> Argv = {
        "sbatch",
        "--parsable",
        "--job-name=orvo-sweep",
        Format("--array=0-%zu", A.Runs.size() - 1) +
            (Options.SlurmMaxRunning > 0 ? Format("%%%d", Options.SlurmMaxRunning) : std::string()),
        Format("--mem=%lluM", static_cast<unsigned long long>(A.MemoryMB)),
        "--cpus-per-task=2",
        Format("--time=%d", A.TimeMinutes),
        "--output=" + (Dir / kLogsFolder / "slurm-%A_%a.txt").string()};
    if (!Options.SlurmPartition.empty()) Argv.push_back("--partition=" + Options.SlurmPartition);
    // The user's own words have to come before the script's path, because sbatch passes whatever
    // follows the script on to it. The runs file after it becomes the script's $1.
    for (const std::string& W : ShellWords(Options.SlurmArgs)) Argv.push_back(W);
    Argv.push_back((Dir / kScriptFile).string());
    Argv.push_back((Dir / ArrayRunsFile(k)).string());
    const TCommandResult R = Command(Argv);
    // With --parsable sbatch prints the job id alone or "id;cluster", so "123;main" is cut to 123.
    // Anything but digits is treated as a failure below, as the id is needed for squeue, sacct and
    // scancel.
    const std::string Id = FirstLine(R.Out).substr(0, FirstLine(R.Out).find(';'));
    if (!Succeeded(R) || Id.empty() || Id.find_first_not_of("0123456789") != std::string::npos) {
      Err << "orvo-run: " << CommandFailure("sbatch", R) << "\n";
      // A sweep is submitted as a whole or given up: arrays already accepted are cancelled when a
      // later one is refused.
      for (const std::string& J : Jobs) Command({"scancel", J});
      return kExitFailed;
    }
    Jobs.push_back(Id);
    JobsText += Id +
                Format("\t%zu runs\t%lluM\t%d min\t", A.Runs.size(),
                       static_cast<unsigned long long>(A.MemoryMB), A.TimeMinutes) +
                ArrayRunsFile(k).string() + "\n";
    Out << Format("sweep: submitted job %s: %zu runs, %lluM and 2 CPUs each, %d min\n", Id.c_str(),
                  A.Runs.size(), static_cast<unsigned long long>(A.MemoryMB), A.TimeMinutes);
    // The jobs file is rewritten after each accepted array, so the ids known so far are on disk if
    // the submission is interrupted. A failed write is only reported, because the job is already
    // queued.
    try {
      WriteFileAtomically(Dir / kJobsFile, JobsText);
    } catch (const std::exception& E) {
      Err << "orvo-run: " << E.what() << "\n";
    }
  }
  if (Options.NoWait) {
    for (const std::string& J : Jobs) Out << J << "\n";
    Out << "sweep: collect the results with orvo-run --sweep-collect " << PrintableName(Dir)
        << "\n";
    return kExitOk;
  }

  // Waiting: the rows that have arrived and what squeue says of the rest, until no task of the
  // jobs is left in the queue. SIGINT or SIGTERM cancels the jobs and collects what is there.
  std::string JobList;
  for (const std::string& J : Jobs) JobList += (JobList.empty() ? "" : ",") + J;
  InstallStopSignals();
  TSweepProgress Progress(Err, Options.Quiet ? TProgressStyle::psNone : Style, Columns);
  // Holds no value at first, so the first poll counts as a change and is reported even with 0
  // rows.
  std::optional<size_t> Arrived;  // rows, when last told
  int QueueFailures = 0;
  while (StopSignal() == 0) {
    // With -r squeue prints one line per task and with -h no header, so counting the words counts
    // tasks by state. Two running and one pending task give "sweep: 10 of 45 rows arrived, 1
    // PENDING, 2 RUNNING".
    const TCommandResult Q = Command({"squeue", "-h", "-r", "-j", JobList, "-o", "%T"});
    std::map<std::string, int> States;
    std::istringstream In(Q.Out);
    std::string State;
    while (In >> State) ++States[State];
    // Two failures in a row are waited out as possibly passing. The third falls through, and with
    // no states in its output the wait ends as if the queue were empty. An answer that still lists
    // tasks resets the count, so scattered failures do not add up.
    if (!Succeeded(Q) && ++QueueFailures < 3) {  // squeue forgets finished jobs, then says so
      Pause(PollSeconds);
      continue;
    }
    const size_t Rows = RowsArrived(Dir, Runs);
    std::string Line = Format("sweep: %zu of %zu rows arrived", Rows, Runs.size());
    for (const auto& [S, N] : States) Line += Format(", %d %s", N, S.c_str());
    // In a log a line each time more rows have arrived; on a terminal every change in place.
    if (Rows != Arrived)
      Progress.Changed(Line);
    else
      Progress.Show(Line);
    Arrived = Rows;
    // Checked after the progress line, so the last count of rows is shown before the wait ends.
    if (States.empty()) break;
    QueueFailures = 0;
    Pause(PollSeconds);
  }
  const int Stop = StopSignal();
  RemoveStopSignals();
  if (Stop != 0) {
    for (const std::string& J : Jobs) Command({"scancel", J});
    Err << Format("sweep: stopped by %s; jobs %s cancelled, the rows that arrived are kept\n",
                  Stop == SIGINT ? "SIGINT" : "SIGTERM", JobList.c_str());
  }
  // Collects after a stop as well, so the rows that arrived still reach the results. The exit code
  // then tells of the signal rather than of the collection.
  const int Code = CollectSlurmSweep(Dir, Command, Out, Err, Options.Strict);
  return Stop != 0 ? StopExitCode(Stop) : Code;
}

}  // namespace orvo
