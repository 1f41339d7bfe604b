// Child processes of the runner: the runs of a sweep (output into a log file, a process group of
// their own, ended when the sweep itself ends) and the short commands a cluster sweep calls
// (sbatch, squeue, sacct), whose output is read back. No shell is involved: arguments are passed
// as they are.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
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

// A user's shell command run to its end (an external algorithm): through /bin/sh -c, in a process
// group of its own, stdin from /dev/null, stdout and stderr into one pipe read back, no other
// file descriptor inherited, and only the environment variables a program needs to find itself
// and its libraries (kShellEnvironment, and LC_*), so that nothing else of this process's
// environment reaches it. When the shell ends, whatever it left running in its group is killed;
// at TimeoutSeconds, or as soon as Stop() says so, the whole group is killed (SIGKILL).
inline constexpr const char* kShellEnvironment[] = {
    "PATH",           "HOME",       "USER",        "LOGNAME",      "SHELL",
    "LANG",           "LANGUAGE",   "TZ",          "TMPDIR",       "TERM",
    "PYTHONPATH",     "PYTHONHOME", "VIRTUAL_ENV", "CONDA_PREFIX", "LD_LIBRARY_PATH",
    "OMP_NUM_THREADS"};
struct TShellRun {
  bool Started = false;  // false: no shell could be started (Error says why)
  std::string Error;
  TChildEnd End;
  bool TimedOut = false;
  bool Stopped = false;
  double Seconds = 0;  // from the start to the shell's end
  // The output, at most OutputLimit bytes of it: its first and its last half, with a line saying
  // how many bytes between them were left out.
  std::string Output;
};
TShellRun RunShellCommand(const std::string& Command, double TimeoutSeconds,
                          std::size_t OutputLimit, const std::function<bool()>& Stop = {});

}  // namespace orvo
