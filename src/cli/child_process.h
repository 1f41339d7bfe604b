// Child processes of the runner: the runs of a sweep (output into a log file, a process group of
// their own, ended when the sweep itself ends) and the short commands a cluster sweep calls
// (sbatch, squeue, sacct), whose output is read back. No shell is involved: arguments are passed
// as they are.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvo {

// How a child ended, as waitpid tells it.
struct TChildEnd {
  int ExitStatus = -1;  // when it exited; -1 when a signal ended it
  int Signal = 0;       // the signal that ended it; 0 when it exited
};

TChildEnd ChildEndOf(int WaitStatus);

// Starts Argv[0] with Argv, stdin from /dev/null, stdout and stderr into LogFile (created new,
// never through a symlink), in a process group of its own, and asks the kernel to send it
// SIGTERM should this process die first. Cpus, when not empty, is the child's CPU affinity
// from its start (its threads inherit it); a set the kernel refuses leaves it this process's.
// Throws std::runtime_error naming the program or the log.
pid_t StartLoggedChild(const std::vector<std::string>& Argv, const std::filesystem::path& LogFile,
                       const std::vector<int>& Cpus = {});

// The end of a child started above, if it has ended (does not block).
std::optional<TChildEnd> TryReap(pid_t Pid);

// Sends Signal to the child's whole process group.
void SignalChild(pid_t Pid, int Signal);

struct TCommandResult {
  bool Started = false;  // false: the program could not be run (Error says why)
  TChildEnd End;
  bool TimedOut = false;
  std::string Out;
  std::string Error;  // what the command wrote on stderr, or why it could not start
};

// Runs a program (found on PATH when Argv[0] has no '/') to its end, at most TimeoutSeconds
// (then it is killed), with its output read back.
TCommandResult RunCommand(const std::vector<std::string>& Argv, double TimeoutSeconds = 60);

}  // namespace orvo
