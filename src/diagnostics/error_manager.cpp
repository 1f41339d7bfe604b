/*
 * Turns events into time-stamped lines and appends them to a text file that threads and processes
 * may share. An event enters through Log or LogLines, passes the notification, becomes text in
 * LogLineText and reaches AppendLines, which writes the whole batch. Two locks are taken in a
 * fixed order: FThreadLock among the threads using one manager, then flock on the freshly opened
 * file against other holders. Opening the file anew for each batch ties the flock to that batch,
 * since closing the descriptor gives it up. Failures end as text on stderr and do not reach the
 * caller.
 */
#include "diagnostics/error_manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "diagnostics/executable_path.h"
#include "diagnostics/printable_name.h"

namespace orvo {

namespace {

int DrawAppId() {
  std::mt19937 Generator(
      static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int>(0, 999'999'999)(Generator);
}

std::tm LocalTimeNow() {
  std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  return Local;
}

// write may accept only part of the bytes, so Done advances until the rest is out. A result of 0
// counts as failure, otherwise the loop could spin forever. Empty input succeeds without a system
// call.
bool WriteAll(int Handle, const std::string& Bytes) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    ssize_t N = ::write(Handle, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

void WriteToStderr(const std::string& Text) noexcept {
  WriteAll(STDERR_FILENO, Text);
}

std::string CannotWrite(const std::string& LogName, int Error) {
  return "event log cannot be written: " + PrintableName(LogName) + ": " + std::strerror(Error);
}

}  // namespace

int OpenLogForAppend(const std::string& LogName, bool Create) {
  // O_NONBLOCK: a FIFO planted at the log's name neither blocks the open nor a write.
  int Handle;
  do {
    Handle = ::open(LogName.c_str(),
                    O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                        (Create ? O_CREAT : 0),
                    0666);
  } while (Handle < 0 && errno == EINTR);
  if (Handle < 0) return -1;
  // The check is made on the open descriptor, not on the name, so it judges the very file that
  // will be written even if the name is replaced meanwhile.
  struct stat Info {};
  if (::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    ::close(Handle);
    // Set after close, which may change errno itself; AppendLines reads EINVAL as "not a regular
    // file".
    errno = EINVAL;
    return -1;
  }
  return Handle;
}

const TLockClock& SteadyLockClock() {
  static const TLockClock Clock{
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::microseconds Pause) { std::this_thread::sleep_for(Pause); }};
  return Clock;
}

// Polls without blocking, with pauses that double up to a cap: 200, 400, 800 and so on to 12800
// microseconds, then 20000 each time. The deadline is tested after a try, so a Timeout of zero
// still gets one attempt.
bool LockLogFile(int Handle, std::chrono::milliseconds Timeout, const TLockClock& Clock) {
  const auto Deadline = Clock.Now() + Timeout;
  auto Pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(Handle, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (Clock.Now() >= Deadline) return false;
    Clock.Sleep(Pause);
    Pause = std::min(Pause * 2, std::chrono::microseconds(20'000));
  }
}

std::string AsciiUpperCase(std::string Text) {
  for (char& C : Text)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Text;
}

const char* EventTypeTag(tEventType EventType) {
  switch (EventType) {
    case etHint:
      return "hnt ";
    case etWarning:
      return "wrn ";
    case etError:
      return "err ";
    case etDebug:
      return "dbg ";
    default:
      return "    ";
  }
}

std::string LogLineText(const std::tm& LocalTime, tEventType EventType, const std::string& Event) {
  char Stamp[32];
  std::snprintf(Stamp, sizeof Stamp, "%02d-%02d-%02d %02d:%02d:%02d ", LocalTime.tm_mday,
                LocalTime.tm_mon + 1, (LocalTime.tm_year + 1900) % 100, LocalTime.tm_hour,
                LocalTime.tm_min, LocalTime.tm_sec);
  return std::string(Stamp) + EventTypeTag(EventType) + Event;
}

std::string LogNameInExeFolder(const std::string& LogFileName) {
  const std::filesystem::path Name(LogFileName);
  // Any folder part, even a relative one, keeps the name as given: "logs/a.log" stays relative to
  // the current folder, while "a.log" moves beside the executable.
  if (Name.has_parent_path()) return LogFileName;
  const std::filesystem::path Exe = RunningExecutablePath();
  return Exe.empty() ? LogFileName : (Exe.parent_path() / Name).string();
}

tErrorManager::tErrorManager(const std::string& LogFileName)
    : FAppId(DrawAppId()),
      FAppName(RunningExecutablePath().filename().string()),
      FLogName(LogNameInExeFolder(LogFileName)) {}

void tErrorManager::Log(std::string Event, tEventType EventType) noexcept {
  try {
    std::vector<TLogEntry> One;
    One.push_back({std::move(Event), EventType});
    LogLines(std::move(One));
  } catch (...) {
  }
}

void tErrorManager::LogLines(std::vector<TLogEntry> Entries) noexcept {
  try {
    std::vector<std::string> Lines;
    Lines.reserve(Entries.size());
    for (TLogEntry& E : Entries) {
      // Runs before FThreadLock is taken: the mutex is not recursive, so a handler that logged
      // while its thread held it would block itself. If the handler throws, the line is still
      // written, with whatever it had changed by then.
      if (FOnLogEvent) {
        try {
          FOnLogEvent(E.Text, E.Type);
        } catch (...) {
        }
      }
      Lines.push_back(LogLineText(LocalTimeNow(), E.Type, E.Text));
    }
    AppendLines(Lines);
  } catch (...) {
  }
}

void tErrorManager::AppendLines(const std::vector<std::string>& Lines) noexcept {
  try {
    bool Owned = false;
    // Tries for a short while before lock() may put the thread to sleep; the guard then adopts the
    // mutex, which is already held on both paths.
    for (int I = 0; I < kLockSpinCount && !Owned; ++I) Owned = FThreadLock.try_lock();
    if (!Owned) FThreadLock.lock();
    std::lock_guard<std::mutex> Guard(FThreadLock, std::adopt_lock);
    const int Handle = OpenLogForAppend(FLogName);
    if (Handle < 0) {
      // Anything but a regular file is refused (a symbolic link, a FIFO without a reader);
      // any other failure (a folder at the log's name, a missing folder) loses the line too.
      const int Error = errno;
      if (Error == EINVAL || Error == ELOOP || Error == ENXIO)
        ShowLogFailure("event log refused: " + PrintableName(FLogName) + " is not a regular file");
      else
        ShowLogFailure(CannotWrite(FLogName, Error));
      return;
    }
    if (!LockLogFile(Handle, kLockTimeout, FLockClock)) {
      ::close(Handle);
      std::string Text;
      // Every line of the batch is quoted, and FFailureShown is not consulted, so each busy batch
      // shows up on stderr.
      for (const std::string& Line : Lines) Text += "event log busy: " + PrintableName(Line) + "\n";
      WriteToStderr(Text);
      return;
    }
    std::string Bytes;
    for (const std::string& Line : Lines) Bytes += Line + "\r\n";
    // A wait for the lock can leave EWOULDBLOCK behind; without the reset, a write of 0 bytes
    // would be reported with that stale reason.
    errno = 0;
    const bool Written = WriteAll(Handle, Bytes);
    const int Error = errno != 0 ? errno : EIO;  // a write of 0 bytes sets no errno
    ::close(Handle);                             // releases the lock
    if (!Written) ShowLogFailure(CannotWrite(FLogName, Error));
  } catch (...) {
  }
}

void tErrorManager::ShowLogFailure(const std::string& Text) noexcept {
  // The flag needs no lock of its own, because AppendLines calls this with FThreadLock held.
  if (FFailureShown) return;
  FFailureShown = true;
  WriteToStderr(Text + "\n");
}

void tErrorManager::ResetLogFile() noexcept {
  const int Handle = OpenLogForAppend(FLogName);
  if (Handle < 0) return;
  // Writers open with O_APPEND, so a write after the cut lands at the new end and leaves no gap of
  // zero bytes.
  [[maybe_unused]] const int Truncated = ::ftruncate(Handle, 0);
  ::close(Handle);
}

void tErrorManager::ProgramRun() noexcept {
  Log("Program Id:" + std::to_string(FAppId) + " run", etLog);
}

void tErrorManager::ProgramTerminate() noexcept {
  Log("Program Id:" + std::to_string(FAppId) + " terminate", etLog);
}

void tErrorManager::ExcludeModuleFromReports(const std::string& Module) {
  FExcludedModules.push_back(AsciiUpperCase(Module));
}

void tErrorManager::ExcludeTextFromReports(const std::string& TextMessage) {
  // Kept exactly as given, case included, unlike the module names.
  FTextList.push_back(TextMessage);
}

void tErrorManager::ReportOnlyException(const std::string& Module) {
  FReportedModules.push_back(AsciiUpperCase(Module));
}

}  // namespace orvo
