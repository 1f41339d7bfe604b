/*
 * Expands the options into a flat list of runs, starts one child process per run and gathers each
 * child's result row through a file in a temporary folder. The index in that list ties everything
 * together: it names the row file, is what the process map stores, and fixes the order of the
 * table. A single thread alternates between starting runs and waiting for one to end. Afterwards
 * the rows become the table and are tallied into the heat map.
 */
#include "cli/sweep.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

#include "pipeline/compare_report.h"
#include "diagnostics/executable_path.h"
#include "emulator/virtual_train.h"
#include "shell/file_access.h"
#include "shell/grid_tables.h"
#include "shell/pipeline_controller.h"
#include "shell/text_format.h"

extern char** environ;

namespace orvo {

namespace {

namespace fs = std::filesystem;

// What one run holds in memory at its peak: both channels' videos and some working room.
uint64_t RunBytes(const TSweepRun& R) {
  // If the size calculation throws, only the 64 MiB of working room is counted, so the run still
  // gets its turn. A 100 MiB video gives 2 * 100 + 64 = 264 MiB.
  uint64_t Video = 0;
  try {
    Video = VirtualTrainVideoBytes(R.Speed, R.Wagons);
  } catch (const std::exception&) {
    Video = 0;
  }
  return 2 * Video + (uint64_t(64) << 20);
}

// Returns the child's process id, or -1 when it could not be started. The child's output is
// discarded, so its row comes back only through RowFile.
pid_t Spawn(const std::string& Exe, const TSweepRun& R, const std::string& RowFile) {
  std::vector<std::string> Args = {Exe,      "--speed",   std::to_string(R.Speed),
                                   "--wagons", std::to_string(R.Wagons), "--seed",
                                   std::to_string(R.Seed),   "--summary", RowFile};
  // Argv points into the strings of Args, so Args must stay alive and unchanged until posix_spawn
  // returns; the list has to end with a null pointer.
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t Pid = -1;
  const int Rc = posix_spawn(&Pid, Exe.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  return Rc == 0 ? Pid : -1;
}

// Gives an empty string when the file is missing or empty, which callers take as "no row".
std::string ReadLine(const fs::path& P) {
  std::ifstream In(P);
  std::string Line;
  std::getline(In, Line);
  return Line;
}

}  // namespace

std::vector<TSweepRun> SweepRuns(const TRunOptions& Options) {
  std::vector<TSweepRun> Runs;
  for (int Speed : Options.Speeds)
    for (int Wagons : Options.WagonsList)
      for (int s = 1; s <= Options.Seeds; ++s)
        Runs.push_back(TSweepRun{Speed, Wagons, static_cast<uint32_t>(s), ""});
  return Runs;
}

int SweepParallelism() {
  // hardware_concurrency may return 0 when the count is unknown; the lower bound then still lets
  // one run go.
  const unsigned Cores = std::thread::hardware_concurrency();
  return std::max(1, static_cast<int>(Cores / 2));
}

THeatMap SweepHeatMap(const TRunOptions& Options, const std::vector<TSweepRun>& Runs) {
  THeatMap Map;
  Map.Columns = Options.Speeds;
  Map.Rows = Options.WagonsList;
  std::map<std::pair<int, int>, std::pair<int, int>> Tally;  // (wagons, speed) -> (full, runs)
  for (const TSweepRun& R : Runs) {
    auto& T = Tally[{R.Wagons, R.Speed}];
    ++T.second;
    // An empty Row leaves Left and Right empty, so the run counts in the total but not as
    // recognised.
    std::istringstream Fields(R.Row);
    std::string Speed, Wagons, Seed, Left, Right;
    Fields >> Speed >> Wagons >> Seed >> Left >> Right;
    if (Left == "yes" && Right == "yes") ++T.first;
  }
  for (int W : Map.Rows) {
    std::vector<double> Line;
    for (int S : Map.Columns) {
      auto It = Tally.find({W, S});
      // A cell without runs gets -1, apart from a true share of 0. The cast avoids integer
      // division: 2 of 3 gives 0.67, not 0.
      Line.push_back(It == Tally.end() || It->second.second == 0
                         ? -1.0
                         : static_cast<double>(It->second.first) / It->second.second);
    }
    Map.Share.push_back(Line);
  }
  return Map;
}

int RunSweep(const TRunOptions& Options, std::ostream& Out, std::ostream& Err) {
  std::vector<TSweepRun> Runs = SweepRuns(Options);
  const fs::path Dir = Options.TablesDir.empty() ? fs::path(".") : fs::path(Options.TablesDir);
  std::error_code Ec;
  fs::create_directories(Dir, Ec);
  // mkdtemp overwrites the X's in place, so this must be a writable array.
  char Pattern[] = "/tmp/orvo-sweep-XXXXXX";
  if (!mkdtemp(Pattern)) {
    Err << "orvo-run: cannot create a folder for the sweep's runs\n";
    return kExitFailed;
  }
  const fs::path Work(Pattern);
  const std::string Exe = RunningExecutablePath().string();
  const int MaxRunning = SweepParallelism();
  const uint64_t Available = AvailableMemoryBytes();

  std::map<pid_t, size_t> Running;  // process -> run index
  uint64_t Reserved = 0;
  size_t Next = 0, Done = 0;
  int Code = kExitOk;
  auto Progress = [&] {
    Err << Format("\rsweep: %zu of %zu runs done, %zu running ", Done, Runs.size(), Running.size())
        << std::flush;
  };
  Progress();
  while (Done < Runs.size()) {
    // Start what the cores and the memory allow; a run too big for the room left waits, unless
    // nothing else runs (it then refuses itself with its own message).
    while (Next < Runs.size() && static_cast<int>(Running.size()) < MaxRunning) {
      const uint64_t Need = RunBytes(Runs[Next]);
      // Available is read once before the loop, so Reserved must account for the running children.
      // With 8 GiB available and 6 reserved, a run needing 3 waits. An Available of 0 turns the
      // memory limit off.
      if (!Running.empty() && Available > 0 && Reserved + Need > Available) break;
      const fs::path RowFile = Work / Format("run-%zu.tsv", Next);
      const pid_t Pid = Spawn(Exe, Runs[Next], RowFile.string());
      // A run that cannot start counts as done at once, with an empty Row; otherwise the outer
      // loop would never finish.
      if (Pid < 0) {
        Code = kExitFailed;
        ++Done;
      } else {
        Running[Pid] = Next;
        Reserved += Need;
      }
      ++Next;
    }
    // With no child left there is nothing to wait for; the loop condition decides whether to go
    // on.
    if (Running.empty()) continue;
    int Status = 0;
    const pid_t Pid = waitpid(-1, &Status, 0);
    auto It = Running.find(Pid);
    if (It == Running.end()) continue;
    TSweepRun& R = Runs[It->second];
    R.Row = ReadLine(Work / Format("run-%zu.tsv", It->second));
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first. One
    // failure marks the whole sweep, yet the other runs continue.
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) Code = kExitFailed;
    // Must give the same figure as was added at the start; it depends only on Speed and Wagons,
    // which do not change.
    Reserved -= RunBytes(R);
    Running.erase(It);
    ++Done;
    Progress();
  }
  Err << "\n";
  fs::remove_all(Work, Ec);

  std::string Tsv = SweepHeader() + "\r\n";
  // Runs without a row still get a line, marked "no" for both channels, so the table covers the
  // whole grid.
  for (const TSweepRun& R : Runs)
    Tsv += (R.Row.empty() ? Format("%d\t%d\t%u\tno\tno", R.Speed, R.Wagons, R.Seed) : R.Row) + "\r\n";
  try {
    WriteFileAtomically(Dir / "sweep.tsv", Tsv);
    WriteHeatMapPng((Dir / "sweep.png").string(), SweepHeatMap(Options, Runs));
  } catch (const std::exception& E) {
    Err << "orvo-run: " << E.what() << "\n";
    return kExitFailed;
  }
  Out << "sweep: " << Runs.size() << " runs, results in " << (Dir / "sweep.tsv").string()
      << " and " << (Dir / "sweep.png").string() << "\n";
  return Code;
}

}  // namespace orvo
