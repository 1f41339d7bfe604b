// The event log: line format and tags to the byte, naming rule, notification, lost lines, the
// lock on the log file shared between processes, and what the log refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "diagnostics/error_manager.h"
#include "diagnostics/executable_path.h"
#include "log_reading.h"

namespace orvo {
namespace {

using testing::ReadLogLines;
using testing::ReadLogTexts;
using testing::ReadWholeFile;
using testing::TScratchFolder;

// std::tm counts years from 1900 and months from 0, so 21 December 2026 is stored as year 126,
// month 11. The weekday and the daylight-saving flag stay 0.
std::tm LocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  std::tm T{};
  T.tm_year = Year - 1900;
  T.tm_mon = Month - 1;
  T.tm_mday = Day;
  T.tm_hour = Hour;
  T.tm_min = Minute;
  T.tm_sec = Second;
  return T;
}

std::tm Now() {
  std::time_t T = std::time(nullptr);
  std::tm Local{};
  localtime_r(&T, &Local);
  return Local;
}

TEST(EventLog, LineIsTimestampTagAndText) {
  const std::tm Dec21 = LocalTime(2026, 12, 21, 14, 3, 7);
  // Single digits in every field but the year show that each is padded with a zero, and a day that
  // differs from the month shows that the day comes first.
  const std::tm Feb1 = LocalTime(2009, 2, 1, 3, 4, 5);
  struct TCase {
    std::tm Time;
    tEventType Type;
    const char* Text;
    const char* Line;
  } Cases[] = {
      {Dec21, etLog, "abc", "21-12-26 14:03:07     abc"},
      {Dec21, etHint, "abc", "21-12-26 14:03:07 hnt abc"},
      {Dec21, etWarning, "abc", "21-12-26 14:03:07 wrn abc"},
      {Dec21, etError, "abc", "21-12-26 14:03:07 err abc"},
      {Dec21, etDebug, "abc", "21-12-26 14:03:07 dbg abc"},
      {Feb1, etDebug, "", "01-02-09 03:04:05 dbg "},
      {Feb1, etLog, "", "01-02-09 03:04:05     "},
      {LocalTime(2000, 1, 9, 0, 0, 0), etHint, " x ", "09-01-00 00:00:00 hnt  x "},
  };
  // The text starts at offset 22 for each type: 18 characters of timestamp with its blank, then a
  // tag of four, which for etLog is four blanks. An empty text keeps the tag's trailing blank, and
  // blanks around a text are not trimmed.
  for (const TCase& C : Cases) EXPECT_EQ(LogLineText(C.Time, C.Type, C.Text), C.Line);
}

TEST(EventLog, AppendsLinesWithCrLfToExistingFile) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("emul.err");
  // The file exists before the manager does, so a log that truncated on opening would lose this
  // line. Binary mode keeps the CR LF as written.
  std::FILE* F = std::fopen(Name.c_str(), "wb");
  std::fputs("old line\r\n", F);
  std::fclose(F);

  tErrorManager Manager(Name);
  // Before and After bracket the three calls, since the exact second in which a line is stamped
  // can't be known.
  const std::tm Before = Now();
  Manager.Log("abc", etLog);
  Manager.Log("", etHint);
  Manager.Log("wheel 3", etError);
  const std::tm After = Now();

  const std::string Bytes = ReadWholeFile(Name);
  const std::string Expected[] = {"    abc", "hnt ", "err wheel 3"};
  ASSERT_EQ(Bytes.substr(0, 10), "old line\r\n");
  std::size_t Pos = 10;
  for (const std::string& Rest : Expected) {
    const std::string Line = Rest + "\r\n";
    // The clock may move to the next second between the calls, so either bracketing stamp is
    // accepted. The first 18 characters of a formatted line are its timestamp; the tag and text
    // come from Rest.
    const std::string Early = LogLineText(Before, etLog, "").substr(0, 18) + Line;
    const std::string Late = LogLineText(After, etLog, "").substr(0, 18) + Line;
    const std::string Got = Bytes.substr(Pos, Early.size());
    EXPECT_TRUE(Got == Early || Got == Late) << Got;
    Pos += Early.size();
  }
  // Ending exactly at the file's size proves that nothing was written beyond the three lines.
  EXPECT_EQ(Pos, Bytes.size());
}

// A program whose install's data folder holds the install's marker keeps its files in the
// state folder although it may write its own folder (root and /usr/bin); the same folder without
// the marker (a build tree) keeps them beside the program.
TEST(StateFolder, AnInstalledProgramUsesItWhateverItMayWrite) {
  namespace fs = std::filesystem;
  const fs::path Top = fs::temp_directory_path() / ("orvo-installed-" + std::to_string(getpid()));
  const fs::path Bin = Top / "bin";
  fs::remove_all(Top);
  fs::create_directories(Bin);
  const char* OldState = std::getenv("XDG_STATE_HOME");
  const std::optional<std::string> Saved =
      OldState ? std::optional<std::string>(OldState) : std::nullopt;
  setenv("XDG_STATE_HOME", (Top / "state").c_str(), 1);
  EXPECT_FALSE(InstalledProgram(Bin));
  EXPECT_EQ(WorkingFolderRoot(Bin), Bin);
  fs::create_directories(InstalledDataFolder(Bin));
  std::ofstream(InstalledDataFolder(Bin) / kInstalledMarker) << "installed\n";
  EXPECT_TRUE(InstalledProgram(Bin));
  EXPECT_EQ(WorkingFolderRoot(Bin), Top / "state" / "orvo");
  if (Saved)
    setenv("XDG_STATE_HOME", Saved->c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
  fs::remove_all(Top);
}

// An installed program that may not write its own folder keeps its files in the state folder;
// the test's own folder is writable, so it stays the root there.
TEST(StateFolder, FromXdgStateHomeWhenAbsoluteElseFromTheHomeFolder) {
  struct TCase {
    const char* XdgStateHome;  // nullptr: unset
    const char* Home;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"/var/state", "/home/u", "/var/state/orvo"},
      {nullptr, "/home/u", "/home/u/.local/state/orvo"},
      {"", "/home/u", "/home/u/.local/state/orvo"},
      {"relative/state", "/home/u", "/home/u/.local/state/orvo"},
  };
  const auto Saved = [](const char* Name) {
    const char* V = std::getenv(Name);
    return V ? std::optional<std::string>(V) : std::nullopt;
  };
  const auto Restore = [](const char* Name, const std::optional<std::string>& V) {
    if (V)
      setenv(Name, V->c_str(), 1);
    else
      unsetenv(Name);
  };
  const auto SavedState = Saved("XDG_STATE_HOME"), SavedHome = Saved("HOME");
  for (const TCase& C : Cases) {
    Restore("XDG_STATE_HOME",
            C.XdgStateHome ? std::optional<std::string>(C.XdgStateHome) : std::nullopt);
    setenv("HOME", C.Home, 1);
    EXPECT_EQ(StateFolder(), std::filesystem::path(C.Expected))
        << (C.XdgStateHome ? C.XdgStateHome : "(unset)");
  }
  const std::filesystem::path Folder = RunningExecutablePath().parent_path();
  EXPECT_EQ(WorkingFolderRoot(Folder), Folder);
  Restore("XDG_STATE_HOME", SavedState);
  Restore("HOME", SavedHome);
}

TEST(EventLog, NameWithoutFolderGoesBesideTheExecutable) {
  const std::filesystem::path Exe = RunningExecutablePath();
  ASSERT_FALSE(Exe.empty());
  // Only a bare name is moved beside the executable. A name with a folder part, absolute or
  // relative, comes back unchanged.
  EXPECT_EQ(LogNameInExeFolder("emul.err"), (Exe.parent_path() / "emul.err").string());
  EXPECT_EQ(LogNameInExeFolder("/var/log/emul.err"), "/var/log/emul.err");
  EXPECT_EQ(LogNameInExeFolder("logs/emul.err"), "logs/emul.err");

  tErrorManager Manager("emul.err");
  EXPECT_EQ(Manager.LogName(), (Exe.parent_path() / "emul.err").string());
  EXPECT_EQ(Manager.AppName(), Exe.filename().string());
  // A later change of name goes through the same folder rule as the constructor's argument.
  Manager.SetLogName("other.err");
  EXPECT_EQ(Manager.LogName(), (Exe.parent_path() / "other.err").string());
  EXPECT_TRUE(Manager.ShowMessages());
  EXPECT_GE(Manager.AppId(), 0);
  EXPECT_LE(Manager.AppId(), 999'999'999);
}

TEST(EventLog, NotificationMayChangeTextAndTypeAndMayThrow) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("n.err");
  tErrorManager Manager(Name);
  // The handler gets the text and the type by reference and runs before the line is formatted, so
  // both changes reach the file: "speed" as etLog is written as "wrn [speed]".
  Manager.SetOnLogEvent([](std::string& Event, tEventType& Type) {
    Event = "[" + Event + "]";
    Type = etWarning;
  });
  Manager.Log("speed", etLog);
  // What the handler changed before it threw still counts, and the exception doesn't leave Log:
  // the line is written as "dbg diameter changed".
  Manager.SetOnLogEvent([](std::string& Event, tEventType& Type) {
    Event += " changed";
    Type = etDebug;
    throw std::runtime_error("notification failed");
  });
  Manager.Log("diameter", etHint);

  const auto Lines = ReadLogLines(Name);
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0].Tag + Lines[0].Text, "wrn [speed]");
  EXPECT_EQ(Lines[1].Tag + Lines[1].Text, "dbg diameter changed");
}

TEST(EventLog, ResetAndProgramLines) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("r.err");
  tErrorManager Manager(Name);
  // The first reset creates the missing file empty; the second, below, empties one that already
  // holds a line.
  Manager.ResetLogFile();
  EXPECT_TRUE(std::filesystem::exists(Name));
  EXPECT_EQ(std::filesystem::file_size(Name), 0u);
  Manager.Log("before reset");
  Manager.ResetLogFile();
  Manager.ProgramRun();
  Manager.ProgramTerminate();
  const std::string Id = std::to_string(Manager.AppId());
  const auto Lines = ReadLogLines(Name);
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0].Tag + Lines[0].Text, "    Program Id:" + Id + " run");
  EXPECT_EQ(Lines[1].Tag + Lines[1].Text, "    Program Id:" + Id + " terminate");
}

// Unit names are stored in upper case so that they can be matched whatever their case, while an
// excluded text is stored exactly as given.
TEST(EventLog, FilterListsKeepUnitNamesInUpperCase) {
  tErrorManager Manager("/tmp/unused.err");
  Manager.ExcludeModuleFromReports("IdCustomTCPServer");
  Manager.ReportOnlyException("idStack");
  Manager.ExcludeTextFromReports("406d1388 Thread");
  EXPECT_EQ(Manager.ExcludedModules(), std::vector<std::string>{"IDCUSTOMTCPSERVER"});
  EXPECT_EQ(Manager.ReportedModules(), std::vector<std::string>{"IDSTACK"});
  EXPECT_EQ(Manager.TextList(), std::vector<std::string>{"406d1388 Thread"});
}

TEST(EventLog, ThreadsLoggingAtOnceKeepEveryLineWhole) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("threads.err");
  tErrorManager Manager(Name);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> Workers;
  // All the threads share one manager, so this exercises its locking between threads; the tests
  // with child processes cover the lock on the file.
  for (int K = 0; K < kThreads; ++K)
    Workers.emplace_back([&Manager, K] {
      for (int I = 0; I < kLines; ++I)
        Manager.Log("thread " + std::to_string(K) + " line " + std::to_string(I), etWarning);
    });
  for (std::thread& W : Workers) W.join();
  std::set<std::string> Seen;
  for (const auto& L : ReadLogLines(Name)) Seen.insert(L.Tag + L.Text);
  // Each text is unique, so a lost line would leave fewer than 4 * 200 = 800 entries. A torn line
  // would already have failed in ReadLogLines or changed a text.
  EXPECT_EQ(Seen.size(), static_cast<std::size_t>(kThreads * kLines));
  EXPECT_TRUE(Seen.count("wrn thread 3 line 199"));
}

// Runs Body in Count child processes at once; true when every child exited with 0.
template <typename TBody>
bool RunInChildren(int Count, TBody Body) {
  // All children are started before the first wait, so that their writes overlap.
  std::vector<pid_t> Children;
  for (int K = 0; K < Count; ++K) {
    const pid_t Pid = ::fork();
    // The child must end with _exit and never return into the test. It holds a copy of the
    // caller's scratch folder object, whose destructor would delete the folder while the other
    // processes still use it.
    if (Pid == 0) {
      Body(K);
      ::_exit(0);
    }
    Children.push_back(Pid);
  }
  bool AllDone = true;
  for (pid_t Pid : Children) {
    int Status = 0;
    // waitpid stands first in the condition so that every child is waited for even after an
    // earlier one has failed.
    AllDone = ::waitpid(Pid, &Status, 0) == Pid && WIFEXITED(Status) && WEXITSTATUS(Status) == 0 &&
              AllDone;
  }
  return AllDone;
}

TEST(EventLog, ProcessesLoggingIntoOneFileNeverInterleave) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("shared.err");
  constexpr int kProcesses = 4;
  constexpr int kLines = 300;
  const std::string Padding(200, '.');
  // Each child builds its own manager after the fork, so nothing in memory is shared and only the
  // lock on the file keeps the lines apart.
  ASSERT_TRUE(RunInChildren(kProcesses, [&](int K) {
    tErrorManager Manager(Name);
    for (int I = 0; I < kLines; ++I)
      Manager.Log("process " + std::to_string(K) + " line " + std::to_string(I) + Padding, etDebug);
  }));
  std::set<std::string> Seen;
  for (const auto& L : ReadLogLines(Name)) {
    EXPECT_EQ(L.Tag, "dbg ");
    Seen.insert(L.Text);
  }
  // 4 processes with 300 distinct lines each must give 1200 entries.
  EXPECT_EQ(Seen.size(), static_cast<std::size_t>(kProcesses * kLines));
  for (int K = 0; K < kProcesses; ++K)
    EXPECT_TRUE(Seen.count("process " + std::to_string(K) + " line " + std::to_string(kLines - 1) +
                           Padding));
}

// Each child writes 100 reports of three lines: under one lock per report no other child's line
// comes between the lines of a report.
TEST(EventLog, MultiLineReportIsWrittenUnderOneLock) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("reports.err");
  ASSERT_TRUE(RunInChildren(3, [&](int K) {
    tErrorManager Manager(Name);
    const std::string Who = std::to_string(K);
    for (int I = 0; I < 100; ++I)
      Manager.LogLines(
          {{"begin " + Who, etHint}, {"middle " + Who, etHint}, {"end " + Who, etHint}});
  }));
  const auto Texts = ReadLogTexts(Name);
  ASSERT_EQ(Texts.size(), 900u);
  for (std::size_t I = 0; I < Texts.size(); I += 3) {
    const std::string Who = Texts[I].substr(Texts[I].find(' ') + 1);
    EXPECT_EQ(Texts[I], "begin " + Who);
    EXPECT_EQ(Texts[I + 1], "middle " + Who);
    EXPECT_EQ(Texts[I + 2], "end " + Who);
  }
}

// What lands on stderr while Body runs.
template <typename TBody>
std::string CapturedStderr(TBody Body) {
  ::testing::internal::CaptureStderr();
  // The capture redirects the stderr descriptor itself, so output that bypasses the C++ streams is
  // caught too. Only one capture can be active at a time: calls must not be nested.
  Body();
  return ::testing::internal::GetCapturedStderr();
}

// A log that cannot be written loses its lines, says so once on stderr naming the log and the
// reason, and the program goes on; a writable log name takes the lines again.
TEST(EventLog, ALogThatCannotBeWrittenSaysSoOnceAndLosesOnlyItsLines) {
  TScratchFolder Folder;
  std::filesystem::create_directory(Folder.File("folder.err"));
  struct TCase {
    std::string Name;
    const char* Reason;
    std::string Shown;  // the name as stderr shows it: an ESC in it cannot act on the terminal
  } Cases[] = {
      {Folder.File("missing/sub/x.err"), "No such file or directory",
       Folder.File("missing/sub/x.err")},
      {Folder.File("folder.err"), "Is a directory", Folder.File("folder.err")},
      {Folder.File("missing\x1b[2J/x.err"), "No such file or directory",
       Folder.File("missing\\x1b[2J/x.err")},
  };
  for (const TCase& C : Cases) {
    tErrorManager Manager(C.Name);
    const std::string Err = CapturedStderr([&] {
      Manager.Log("lost", etError);
      Manager.LogLines({{"lost too", etHint}, {"and this", etHint}});
    });
    EXPECT_EQ(Err, "event log cannot be written: " + C.Shown + ": " + C.Reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(Folder.File("missing")));

    Manager.SetLogName(Folder.File("x.err"));
    Manager.Log("kept", etError);
  }
  EXPECT_EQ(ReadLogTexts(Folder.File("x.err")), std::vector<std::string>(std::size(Cases), "kept"));
}

TEST(EventLog, LockHeldElsewhereSendsTheLineToStderrAfterTwoSeconds) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("held.err");
  tErrorManager Manager(Name);
  // The wait runs on a clock of the test's own: each pause moves it on, nothing sleeps.
  const auto Start = std::chrono::steady_clock::time_point{};
  auto Now = Start;
  int Tries = 0;
  Manager.SetLockClock(
      {[&] { return Now; }, [&](std::chrono::microseconds Pause) { Now += Pause, ++Tries; }});
  Manager.Log("first", etLog);
  EXPECT_EQ(Tries, 0);  // a free lock is taken at once
  // A foreign holder: another open of the same file keeps flock on it.
  const int Holder = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Holder, 0);
  ASSERT_EQ(::flock(Holder, LOCK_EX), 0);
  const std::string Err = CapturedStderr([&] { Manager.Log("while\x1b[2J held", etError); });
  // It kept trying for the holder the whole two seconds, and gave up at their end: within one
  // pause (at most 20 ms) past them.
  EXPECT_GE(Now - Start, tErrorManager::kLockTimeout);
  EXPECT_LE(Now - Start, tErrorManager::kLockTimeout + std::chrono::milliseconds(20));
  EXPECT_GT(Tries, 10);
  EXPECT_NE(Err.find("event log busy: "), std::string::npos) << Err;
  EXPECT_NE(Err.find("err while\\x1b[2J held"), std::string::npos) << Err;  // escaped there
  ::close(Holder);  // the holder lets go: lines reach the log again
  Manager.Log("after", etLog);
  EXPECT_EQ(ReadLogTexts(Name), (std::vector<std::string>{"first", "after"}));
}

TEST(EventLog, FifoOrSymbolicLinkAtTheLogsNameIsRefusedWithoutBlocking) {
  TScratchFolder Folder;
  const std::string Fifo = Folder.File("fifo.err");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  const std::string Target = Folder.File("target.txt");
  const std::string Link = Folder.File("link.err");
  // The link's target doesn't exist, so opening the log through the link would create it; the
  // check after the loop looks for that.
  std::filesystem::create_symlink(Target, Link);
  for (const std::string& Name : {Fifo, Link}) {
    tErrorManager Manager(Name);
    const std::string Err = CapturedStderr([&] {
      Manager.Log("one", etError);
      Manager.Log("two", etError);
      Manager.ResetLogFile();
    });
    // Two lines and a reset are refused, yet the message appears once for each manager and name.
    // The comparison is exact, so a repeated message would fail.
    EXPECT_EQ(Err, "event log refused: " + Name + " is not a regular file\n") << Name;
  }
  EXPECT_FALSE(std::filesystem::exists(Target)) << "the symbolic link was followed";
  // A FIFO that has a reader is refused as well, and the reader gets nothing.
  const int Reader = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(Reader, 0);
  tErrorManager Manager(Fifo);
  CapturedStderr([&] { Manager.Log("three", etError); });
  char Byte;
  // read gives 0 when no writer has the FIFO open and -1 when one has it open without data. A
  // positive result would mean that a byte got through.
  EXPECT_LE(::read(Reader, &Byte, 1), 0);
  ::close(Reader);
}

}  // namespace
}  // namespace orvo
