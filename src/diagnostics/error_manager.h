// tErrorManager: the event log. Writes time-stamped lines ("dd-mm-yy hh:mm:ss " + four-character
// tag + text, CR LF) to the end of a text file, one open-write-close per write. The lock that all
// processes logging into the same file share is flock() on the opened log itself: same file, same
// lock, and nothing kept in a shared temporary folder. The log must be a regular file and is
// never reached through a symbolic link; a lock held elsewhere for more than two seconds sends
// the line to stderr ("event log busy: ...") instead of blocking the program. A log that is
// refused or cannot be written (a folder at its name, a missing folder, a full disk) loses its
// lines and says so once on stderr ("event log cannot be written: <log>: <reason>"). What these
// stderr lines quote (the log's name, a busy line) goes through PrintableName, so no byte of it
// acts on the terminal. It also keeps the three lists that steer the exception reports. Logging
// never fails the program: every error inside Log is swallowed.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

enum tEventType { etLog, etHint, etWarning, etError, etDebug };

// Called before each line is written; may change the text and the type.
using tLogEvent = std::function<void(std::string& Event, tEventType& EventType)>;

// Unit names are compared in upper case (ASCII letters only).
std::string AsciiUpperCase(std::string Text);
// The four-character tag of an event type: "    ", "hnt ", "wrn ", "err ", "dbg ".
const char* EventTypeTag(tEventType EventType);
// One log line without its line break, stamped with the given local time.
std::string LogLineText(const std::tm& LocalTime, tEventType EventType, const std::string& Event);
// The naming rule: a name without a folder goes into the executable's folder.
std::string LogNameInExeFolder(const std::string& LogFileName);
// Opens the log for appending (created when missing, if Create) without following a symbolic
// link and without blocking on a FIFO; -1 unless it is a regular file. The descriptor is
// close-on-exec. Uses system calls only, so the crash handler may call it too.
int OpenLogForAppend(const std::string& LogName, bool Create = true);
// The time a wait for the log's lock is measured in and the pauses between its tries: the
// steady clock and real sleeps, or a test's own.
struct TLockClock {
  std::function<std::chrono::steady_clock::time_point()> Now;
  std::function<void(std::chrono::microseconds)> Sleep;
};
const TLockClock& SteadyLockClock();
// Takes flock() on the opened log, waiting at most Timeout; false when another holder keeps it.
bool LockLogFile(int Handle, std::chrono::milliseconds Timeout,
                 const TLockClock& Clock = SteadyLockClock());

// One line of a report written as a whole.
struct TLogEntry {
  std::string Text;
  tEventType Type = etLog;
};

// Settings and lists are meant to be set up before the manager is shared between threads; Log
// itself may be called from every thread at once.
class tErrorManager {
 public:
  static constexpr int kLockSpinCount = 4000;
  // How long a line waits for the lock on the log before it goes to stderr instead.
  static constexpr std::chrono::milliseconds kLockTimeout{2000};

  explicit tErrorManager(const std::string& LogFileName);
  tErrorManager(const tErrorManager&) = delete;
  tErrorManager& operator=(const tErrorManager&) = delete;

  void Log(std::string Event, tEventType EventType = etLog) noexcept;
  // The lines in order under one acquisition of the lock, so that no other writer's line comes
  // between them. The notification runs for each line before the lock is taken.
  void LogLines(std::vector<TLogEntry> Entries) noexcept;
  // Empties the log file (creates it when missing); does not take the lock.
  void ResetLogFile() noexcept;
  // "Program Id:%d run" / "Program Id:%d terminate" as etLog. This code is always linked into
  // the executable, so the forms for a loadable library module never apply.
  void ProgramRun() noexcept;
  void ProgramTerminate() noexcept;

  void ExcludeModuleFromReports(const std::string& Module);
  void ExcludeTextFromReports(const std::string& TextMessage);
  void ReportOnlyException(const std::string& Module);

  int AppId() const { return FAppId; }
  const std::string& LogName() const { return FLogName; }
  void SetLogName(const std::string& LogFileName) { FLogName = LogNameInExeFolder(LogFileName); }
  bool ShowMessages() const { return FShowMessages; }
  void SetShowMessages(bool Value) { FShowMessages = Value; }
  const std::string& AppName() const { return FAppName; }
  void SetAppName(const std::string& Value) { FAppName = Value; }
  const tLogEvent& OnLogEvent() const { return FOnLogEvent; }
  // The clock the wait for the log's lock runs on (SteadyLockClock unless a test sets its own).
  void SetLockClock(TLockClock Clock) { FLockClock = std::move(Clock); }
  void SetOnLogEvent(tLogEvent Value) { FOnLogEvent = std::move(Value); }

  // Upper-case unit names whose exceptions are not reported at all.
  const std::vector<std::string>& ExcludedModules() const { return FExcludedModules; }
  // Upper-case unit names whose exceptions are reported by their first line only.
  const std::vector<std::string>& ReportedModules() const { return FReportedModules; }
  // Texts: an exception whose description contains one of them is not reported.
  const std::vector<std::string>& TextList() const { return FTextList; }

 private:
  // Lines without their CR LF; adds it to each.
  void AppendLines(const std::vector<std::string>& Lines) noexcept;
  // Says once per manager on stderr, in one line, why lines are lost (the log is refused or
  // cannot be written); the program goes on.
  void ShowLogFailure(const std::string& Text) noexcept;

  int FAppId;
  bool FShowMessages = true;
  std::string FAppName;
  tLogEvent FOnLogEvent;
  std::string FLogName;
  std::mutex FThreadLock;  // one writer of this process at a time; flock excludes the others
  bool FFailureShown = false;
  TLockClock FLockClock = SteadyLockClock();
  std::vector<std::string> FExcludedModules;
  std::vector<std::string> FReportedModules;
  std::vector<std::string> FTextList;
};

}  // namespace orvo
