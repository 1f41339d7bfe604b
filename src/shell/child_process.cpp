/*
 * Launches programs by fork and exec and follows them in three ways: left running with a log file,
 * run to completion with both output streams collected, or run through the shell with a filtered
 * environment and bounded output. Argument vectors, program lookup and descriptors are prepared
 * before the fork, because the child may make only plain system calls until it execs. Each child
 * leads its own process group, so one signal also reaches its descendants. The parent closes its
 * copies of the pipes' write ends right after the fork, since a read loop sees end of file only
 * once the last writer is gone.
 */
#include "shell/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/text_format.h"

namespace orvo {

namespace {

namespace fs = std::filesystem;

// The argument vector as execv wants it; the strings must outlive the call.
std::vector<char*> ArgvOf(std::vector<std::string>& Args) {
  // The pointers lead into the strings' own buffers, so resizing Args or changing its strings
  // afterwards would leave them dangling.
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  return Argv;
}

// Argv[0] itself when it names a path, else the first executable of that name on PATH.
std::string ProgramPath(const std::string& Name) {
  if (Name.find('/') != std::string::npos) return Name;
  const char* Path = std::getenv("PATH");
  std::string Dirs = Path ? Path : "/usr/local/bin:/usr/bin:/bin";
  size_t Pos = 0;
  // The bound is inclusive so that an empty last entry still counts: in "/bin:" the colon is at 4,
  // Pos becomes 5, which equals the size, and the empty entry there is tried as "." before Pos 6
  // ends the loop.
  while (Pos <= Dirs.size()) {
    const size_t Colon = std::min(Dirs.find(':', Pos), Dirs.size());
    const std::string Dir = Dirs.substr(Pos, Colon - Pos);
    const std::string Candidate = (Dir.empty() ? std::string(".") : Dir) + "/" + Name;
    if (access(Candidate.c_str(), X_OK) == 0) return Candidate;
    Pos = Colon + 1;
  }
  return "";
}

// Only async-signal-safe calls between fork and exec: a message of fixed text, then _exit.
[[noreturn]] void ExecOrDie(const std::string& Program, char* const* Argv) {
  execv(Program.c_str(), Argv);
  static const char Text[] = "cannot start the program\n";
  ssize_t Ignored = write(STDERR_FILENO, Text, sizeof Text - 1);
  (void)Ignored;
  // _exit, not exit: the child holds copies of the parent's unflushed stdio buffers and exit
  // handlers, which must not run a second time. 127 is the shell's own status for a command that
  // was not found.
  _exit(127);
}

// The -1 left behind makes a second call harmless, and the read loops take it as the mark of a
// finished stream.
void CloseIfOpen(int& Fd) {
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

}  // namespace

// Exit status 3 gives {3, 0} and death by SIGKILL gives {-1, 9}; a status that is neither an exit
// nor a death by signal keeps the defaults {-1, 0}.
TChildEnd ChildEndOf(int WaitStatus) {
  TChildEnd End;
  if (WIFEXITED(WaitStatus)) {
    End.ExitStatus = WEXITSTATUS(WaitStatus);
  } else if (WIFSIGNALED(WaitStatus)) {
    End.Signal = WTERMSIG(WaitStatus);
  }
  return End;
}

pid_t StartLoggedChild(const std::vector<std::string>& Args, const fs::path& LogFile,
                       const std::vector<int>& Cpus) {
  cpu_set_t Affinity;  // made before the fork: the child only hands it to the kernel
  CPU_ZERO(&Affinity);
  // Numbers outside the fixed-size set are skipped, as CPU_SET has no room for them. If none
  // remain, the mask is empty and the child's affinity is left alone.
  for (int Cpu : Cpus)
    if (Cpu >= 0 && Cpu < CPU_SETSIZE) CPU_SET(Cpu, &Affinity);
  const bool SetAffinity = CPU_COUNT(&Affinity) > 0;
  std::vector<std::string> Copy = Args;
  std::vector<char*> Argv = ArgvOf(Copy);
  const std::string Program = ProgramPath(Copy.at(0));
  // The second test is for names with a slash, which ProgramPath returns without looking at the
  // file.
  if (Program.empty() || access(Program.c_str(), X_OK) != 0)
    throw std::runtime_error("Cannot run " + PrintableName(Copy[0]));
  // The log's descriptor closes on exec, but the copies dup2 makes of it do not, so the program
  // keeps the log only as its stdout and stderr.
  const int Log = open(LogFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (Log < 0)
    throw std::runtime_error("Cannot create file " + PrintableName(LogFile) + ": " +
                             std::strerror(errno));
  const int Null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t Parent = getpid();
  const pid_t Pid = fork();
  if (Pid == 0) {
    setpgid(0, 0);
    // The signal is armed before the parent is checked. In the other order, a parent dying between
    // the two steps would go unnoticed and the child would run on. 143 is 128 + SIGTERM (15), the
    // status a shell reports for that signal.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != Parent) _exit(143);  // the sweep ended before the signal was armed
    if (SetAffinity) sched_setaffinity(0, sizeof Affinity, &Affinity);
    if (Null >= 0) dup2(Null, STDIN_FILENO);
    dup2(Log, STDOUT_FILENO);
    dup2(Log, STDERR_FILENO);
    ExecOrDie(Program, Argv.data());
  }
  // Saved at once, because the close calls below may change errno before the message is built.
  const int Error = errno;
  close(Log);
  if (Null >= 0) close(Null);
  if (Pid < 0) throw std::runtime_error("Cannot start " + Copy[0] + ": " + std::strerror(Error));
  setpgid(Pid, Pid);  // also here, so a signal sent right away reaches the group
  return Pid;
}

// waitpid returns 0 while the child runs, which gives nullopt. Once a call has returned the end,
// the child is reaped and its number may be reused, so the caller should drop the pid then.
std::optional<TChildEnd> TryReap(pid_t Pid) {
  int Status = 0;
  const pid_t R = waitpid(Pid, &Status, WNOHANG);
  if (R == Pid) return ChildEndOf(Status);
  if (R < 0 && errno == ECHILD) return TChildEnd{};  // already gone: count it as ended
  return std::nullopt;
}

void SignalChild(pid_t Pid, int Signal) {
  // To kill, 0 means the caller's own group and -1 means every process it may signal, so the pid
  // of a failed fork must not get through.
  if (Pid <= 0) return;
  // The group may not exist yet if the child has not reached its setpgid; the signal then goes to
  // the child alone.
  if (kill(-Pid, Signal) != 0) kill(Pid, Signal);
}

TCommandResult RunCommand(const std::vector<std::string>& Args, double TimeoutSeconds) {
  TCommandResult R;
  std::vector<std::string> Copy = Args;
  std::vector<char*> Argv = ArgvOf(Copy);
  const std::string Program = ProgramPath(Copy.at(0));
  if (Program.empty()) {
    R.Error = Copy[0] + ": program not found";
    return R;
  }
  int OutPipe[2] = {-1, -1}, ErrPipe[2] = {-1, -1};
  if (pipe2(OutPipe, O_CLOEXEC) != 0 || pipe2(ErrPipe, O_CLOEXEC) != 0) {
    R.Error = std::string("cannot make a pipe: ") + std::strerror(errno);
    // Descriptors start at -1, so this closes just those that were opened, also when the first
    // pipe succeeded and the second failed.
    for (int* Fd : {&OutPipe[0], &OutPipe[1], &ErrPipe[0], &ErrPipe[1]}) CloseIfOpen(*Fd);
    return R;
  }
  const int Null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t Pid = fork();
  if (Pid == 0) {
    setpgid(0, 0);
    if (Null >= 0) dup2(Null, STDIN_FILENO);
    dup2(OutPipe[1], STDOUT_FILENO);
    dup2(ErrPipe[1], STDERR_FILENO);
    ExecOrDie(Program, Argv.data());
  }
  if (Null >= 0) close(Null);
  CloseIfOpen(OutPipe[1]);
  CloseIfOpen(ErrPipe[1]);
  if (Pid < 0) {
    R.Error = std::string("cannot start ") + Copy[0] + ": " + std::strerror(errno);
    CloseIfOpen(OutPipe[0]);
    CloseIfOpen(ErrPipe[0]);
    return R;
  }
  R.Started = true;
  const auto Deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(TimeoutSeconds * 1000));
  // Both pipes are served in one loop: reading one to its end first could block forever, with the
  // child stuck writing into the other, full one.
  while (OutPipe[0] >= 0 || ErrPipe[0] >= 0) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) {
      R.TimedOut = true;
      SignalChild(Pid, SIGKILL);
      break;
    }
    // poll skips a negative descriptor and reports no events for it, so a stream already closed
    // needs no special case.
    pollfd Fds[2] = {{OutPipe[0], POLLIN, 0}, {ErrPipe[0], POLLIN, 0}};
    if (poll(Fds, 2, static_cast<int>(std::min<long long>(Left.count(), 1000))) < 0 &&
        errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      int& Fd = i == 0 ? OutPipe[0] : ErrPipe[0];
      // A hang-up is read as well: data may still be in the pipe, and only a read of 0 bytes shows
      // that it is drained. After an interrupted or expired poll, revents is 0 and the stream is
      // skipped.
      if (Fd < 0 || !(Fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char Buffer[4096];
      const ssize_t N = read(Fd, Buffer, sizeof Buffer);
      if (N > 0)
        (i == 0 ? R.Out : R.Error).append(Buffer, static_cast<size_t>(N));
      else if (N == 0 || errno != EINTR)
        CloseIfOpen(Fd);
    }
  }
  CloseIfOpen(OutPipe[0]);
  CloseIfOpen(ErrPipe[0]);
  int Status = 0;
  // Reaps the child, killed or not, so that no zombie stays behind; a signal arriving meanwhile
  // just restarts the wait.
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  R.End = ChildEndOf(Status);
  return R;
}

}  // namespace orvo

namespace orvo {

namespace {

// The allowed variables of this process's environment, as execve wants them.
std::vector<std::string> ShellEnvironment() {
  std::vector<std::string> Out;
  for (char** E = environ; E && *E; ++E) {
    const std::string Entry = *E;
    const std::string Name = Entry.substr(0, Entry.find('='));
    // rfind from position 0 is a prefix test: LC_ALL passes, MY_LC_ALL does not.
    bool Allowed = Name.rfind("LC_", 0) == 0;
    for (const char* Kept : kShellEnvironment) Allowed = Allowed || Name == Kept;
    if (Allowed && Entry.find('=') != std::string::npos) Out.push_back(Entry);
  }
  return Out;
}

// Keeps the first half of the limit and the last half of what came after it.
class TBoundedOutput {
 public:
  // With a limit of 10 each half is 5. An odd limit loses a byte: 11 also gives 5.
  explicit TBoundedOutput(size_t Limit) : FHalf(Limit / 2) {}
  void Add(const char* Data, size_t N) {
    const size_t ToHead = std::min(N, FHalf - std::min(FHalf, FHead.size()));
    FHead.append(Data, ToHead);
    FTail.append(Data + ToHead, N - ToHead);
    // The tail may grow to two halves before it is cut back to one, so that small writes do not
    // each shift the whole string. With halves of 5, a tail of 11 drops 6.
    if (FTail.size() > 2 * FHalf) {
      const size_t Drop = FTail.size() - FHalf;
      FTail.erase(0, Drop);
      FDropped += Drop;
    }
  }
  std::string Text() const {
    std::string Tail = FTail;
    size_t Dropped = FDropped;
    // Cuts the slack that Add allows, on a copy. With halves of 5, 14 bytes are held as 5 and 9;
    // the text shows the first 5, a note of 4 left out, and the last 5.
    if (Tail.size() > FHalf) Dropped += Tail.size() - FHalf, Tail.erase(0, Tail.size() - FHalf);
    if (Dropped == 0) return FHead + Tail;
    return FHead + Format("\n[... %zu bytes left out ...]\n", Dropped) + Tail;
  }

 private:
  size_t FHalf;
  std::string FHead, FTail;
  size_t FDropped = 0;
};

}  // namespace

TShellRun RunShellCommand(const std::string& Command, double TimeoutSeconds, size_t OutputLimit,
                          const std::function<bool()>& Stop) {
  TShellRun R;
  std::vector<std::string> Args = {"sh", "-c", Command};
  std::vector<char*> Argv = ArgvOf(Args);
  std::vector<std::string> Env = ShellEnvironment();
  std::vector<char*> Envp = ArgvOf(Env);
  const long MaxFd = sysconf(_SC_OPEN_MAX);  // before the fork: the child only closes
  int Pipe[2] = {-1, -1};
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    R.Error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return R;
  }
  const int Null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t Parent = getpid();
  const auto Started = std::chrono::steady_clock::now();
  const pid_t Pid = fork();
  if (Pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Parent) _exit(137);
    if (Null >= 0) dup2(Null, STDIN_FILENO);
    dup2(Pipe[1], STDOUT_FILENO);
    // Sharing one pipe keeps stdout and stderr in the order in which they were written.
    dup2(Pipe[1], STDERR_FILENO);
    // Every other descriptor is closed, whoever opened it and however.
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
      for (long Fd = 3; Fd < std::min<long>(MaxFd > 0 ? MaxFd : 65536, 1 << 20); ++Fd)
        close(int(Fd));
    execve("/bin/sh", Argv.data(), Envp.data());
    static const char Text[] = "cannot start /bin/sh\n";
    ssize_t Ignored = write(STDERR_FILENO, Text, sizeof Text - 1);
    (void)Ignored;
    _exit(127);
  }
  const int ForkError = errno;
  if (Null >= 0) close(Null);
  CloseIfOpen(Pipe[1]);
  if (Pid < 0) {
    R.Error = std::string("cannot start /bin/sh: ") + std::strerror(ForkError);
    CloseIfOpen(Pipe[0]);
    return R;
  }
  setpgid(Pid, Pid);
  R.Started = true;
  TBoundedOutput Output(OutputLimit);
  const auto Deadline =
      Started + std::chrono::milliseconds(static_cast<long long>(TimeoutSeconds * 1000));
  std::optional<TChildEnd> End;
  std::optional<std::chrono::steady_clock::time_point> Ended;
  while (true) {
    // Once the end is known, waitpid is not called again. The exit is tested before the deadline
    // and Stop, so a shell found finished is not reported as timed out or stopped.
    if (!End) {
      int Status = 0;
      if (waitpid(Pid, &Status, WNOHANG) == Pid) {
        End = ChildEndOf(Status);
        // The group outlives its reaped leader while it has members, so its number still reaches
        // them.
        SignalChild(Pid, SIGKILL);  // what the shell left running in its group
      } else if (std::chrono::steady_clock::now() >= Deadline) {
        R.TimedOut = true;
      } else if (Stop && Stop()) {
        R.Stopped = true;
      }
      if (R.TimedOut || R.Stopped) {
        SignalChild(Pid, SIGKILL);
        while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
        }
        End = ChildEndOf(Status);
      }
      if (End) {
        Ended = std::chrono::steady_clock::now();
        R.Seconds = std::chrono::duration<double>(*Ended - Started).count();
      }
    }
    // After the shell's end the pipe is read until every writer has gone; one that left the
    // group (a new session) is not waited for beyond a second.
    if (End && (Pipe[0] < 0 || std::chrono::steady_clock::now() - *Ended > std::chrono::seconds(1)))
      break;
    if (Pipe[0] < 0) {  // the output closed, the shell still runs
      // Waits 50 ms, as there is no descriptor left to poll and the loop would otherwise spin.
      poll(nullptr, 0, 50);
      continue;
    }
    pollfd Fd = {Pipe[0], POLLIN, 0};
    // The short wait bounds how late the shell's end, the deadline or Stop is noticed while no
    // output comes.
    if (poll(&Fd, 1, 50) < 0 && errno != EINTR) CloseIfOpen(Pipe[0]);
    if (Pipe[0] < 0 || !(Fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char Buffer[65536];
    const ssize_t N = read(Pipe[0], Buffer, sizeof Buffer);
    if (N > 0)
      Output.Add(Buffer, static_cast<size_t>(N));
    else if (N == 0 || errno != EINTR)
      CloseIfOpen(Pipe[0]);
  }
  CloseIfOpen(Pipe[0]);
  // End is set here, since the loop's only exit requires it.
  R.End = *End;
  R.Output = Output.Text();
  return R;
}

}  // namespace orvo
