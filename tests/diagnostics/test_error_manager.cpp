// The event log: line format and tags to the byte, naming rule, notification, lost lines, and
// the lock shared between processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "diagnostics/error_manager.h"
#include "diagnostics/executable_path.h"
#include "diagnostics/named_lock.h"
#include "log_reading.h"

namespace orvo {
namespace {

using testing::ReadLogLines;
using testing::ReadLogTexts;
using testing::ReadWholeFile;
using testing::TScratchFolder;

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
  for (const TCase& C : Cases) EXPECT_EQ(LogLineText(C.Time, C.Type, C.Text), C.Line);
}

TEST(EventLog, AppendsLinesWithCrLfToExistingFile) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("emul.err");
  std::FILE* F = std::fopen(Name.c_str(), "wb");
  std::fputs("old line\r\n", F);
  std::fclose(F);

  tErrorManager Manager(Name);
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
    const std::string Early = LogLineText(Before, etLog, "").substr(0, 18) + Line;
    const std::string Late = LogLineText(After, etLog, "").substr(0, 18) + Line;
    const std::string Got = Bytes.substr(Pos, Early.size());
    EXPECT_TRUE(Got == Early || Got == Late) << Got;
    Pos += Early.size();
  }
  EXPECT_EQ(Pos, Bytes.size());
}

TEST(EventLog, NameWithoutFolderGoesBesideTheExecutable) {
  const std::filesystem::path Exe = RunningExecutablePath();
  ASSERT_FALSE(Exe.empty());
  EXPECT_EQ(LogNameInExeFolder("emul.err"), (Exe.parent_path() / "emul.err").string());
  EXPECT_EQ(LogNameInExeFolder("/var/log/emul.err"), "/var/log/emul.err");
  EXPECT_EQ(LogNameInExeFolder("logs/emul.err"), "logs/emul.err");

  tErrorManager Manager("emul.err");
  EXPECT_EQ(Manager.LogName(), (Exe.parent_path() / "emul.err").string());
  EXPECT_EQ(Manager.AppName(), Exe.filename().string());
  Manager.SetLogName("other.err");
  EXPECT_EQ(Manager.LogName(), (Exe.parent_path() / "other.err").string());
  EXPECT_TRUE(Manager.ShowMessages());
  EXPECT_GE(Manager.AppId(), 0);
  EXPECT_LE(Manager.AppId(), 999'999'999);
}

TEST(EventLog, LockNameDropsEverySlash) {
  EXPECT_EQ(LogLockName("D:\\bench\\emul.err"), "ErrorManager_D:benchemul.err");
  EXPECT_EQ(tErrorManager("/work/bin/orvo-run.err").LockName(), "ErrorManager_workbinorvo-run.err");
  EXPECT_EQ(TNamedLock(LogLockName("/a/b.err"), 1).FileName(), "/tmp/ErrorManager_ab.err.lock");
  const std::string Long = TNamedLock(std::string(400, 'x') + "/y", 1).FileName();
  EXPECT_EQ(Long.size(), std::string("/tmp/").size() + 255);
  EXPECT_EQ(Long.find('/', 5), std::string::npos);
}

TEST(EventLog, NotificationMayChangeTextAndTypeAndMayThrow) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("n.err");
  tErrorManager Manager(Name);
  Manager.SetOnLogEvent([](std::string& Event, tEventType& Type) {
    Event = "[" + Event + "]";
    Type = etWarning;
  });
  Manager.Log("speed", etLog);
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

TEST(EventLog, MissingFolderLosesTheLineSilentlyAndLeavesTheLockFree) {
  TScratchFolder Folder;
  tErrorManager Manager(Folder.File("missing/sub/x.err"));
  Manager.Log("lost", etError);
  EXPECT_FALSE(std::filesystem::exists(Folder.File("missing")));

  TNamedLock Other(Manager.LockName(), 1);
  ASSERT_TRUE(Other.try_lock());
  Other.unlock();

  Manager.SetLogName(Folder.File("x.err"));
  Manager.Log("kept", etError);
  EXPECT_EQ(ReadLogTexts(Folder.File("x.err")), std::vector<std::string>{"kept"});
}

TEST(EventLog, ResetAndProgramLines) {
  TScratchFolder Folder;
  const std::string Name = Folder.File("r.err");
  tErrorManager Manager(Name);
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
  for (int K = 0; K < kThreads; ++K)
    Workers.emplace_back([&Manager, K] {
      for (int I = 0; I < kLines; ++I)
        Manager.Log("thread " + std::to_string(K) + " line " + std::to_string(I), etWarning);
    });
  for (std::thread& W : Workers) W.join();
  std::set<std::string> Seen;
  for (const auto& L : ReadLogLines(Name)) Seen.insert(L.Tag + L.Text);
  EXPECT_EQ(Seen.size(), static_cast<std::size_t>(kThreads * kLines));
  EXPECT_TRUE(Seen.count("wrn thread 3 line 199"));
}

// Runs Body in Count child processes at once; true when every child exited with 0.
template <typename TBody>
bool RunInChildren(int Count, TBody Body) {
  std::vector<pid_t> Children;
  for (int K = 0; K < Count; ++K) {
    const pid_t Pid = ::fork();
    if (Pid == 0) {
      Body(K);
      ::_exit(0);
    }
    Children.push_back(Pid);
  }
  bool AllDone = true;
  for (pid_t Pid : Children) {
    int Status = 0;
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
  EXPECT_EQ(Seen.size(), static_cast<std::size_t>(kProcesses * kLines));
  for (int K = 0; K < kProcesses; ++K)
    EXPECT_TRUE(Seen.count("process " + std::to_string(K) + " line " + std::to_string(kLines - 1) +
                           Padding));
}

// Each holder writes "begin" and "end" with separate writes while it holds the lock: with the
// lock working across processes no other holder's line comes between them.
TEST(NamedLock, ExcludesOtherProcessesAndIsFreedWhenTheHolderDies) {
  TScratchFolder Folder;
  const std::string Name = "orvo_diag_test_" + std::to_string(::getpid());
  const std::string Trace = Folder.File("trace.txt");
  ASSERT_TRUE(RunInChildren(3, [&](int K) {
    TNamedLock Lock(Name, 10);
    for (int I = 0; I < 100; ++I) {
      Lock.lock();
      for (const char* Step : {"begin", "end"}) {
        std::FILE* F = std::fopen(Trace.c_str(), "ab");
        std::fprintf(F, "%s %d\n", Step, K);
        std::fclose(F);
      }
      Lock.unlock();
    }
  }));
  std::FILE* F = std::fopen(Trace.c_str(), "rb");
  ASSERT_NE(F, nullptr);
  char Step[8];
  int K = 0, Holder = -1, Pairs = 0;
  while (std::fscanf(F, "%7s %d", Step, &K) == 2) {
    if (std::string(Step) == "begin") {
      EXPECT_EQ(Holder, -1) << "process " << K << " entered while " << Holder << " held the lock";
      Holder = K;
    } else {
      EXPECT_EQ(Holder, K);
      Holder = -1;
      ++Pairs;
    }
  }
  std::fclose(F);
  EXPECT_EQ(Pairs, 300);

  ASSERT_TRUE(RunInChildren(1, [&](int) {
    static TNamedLock Abandoned(Name, 1);
    Abandoned.lock();  // never unlocked: the process ends holding it
  }));
  TNamedLock Lock(Name, 1);
  EXPECT_TRUE(Lock.try_lock());
  Lock.unlock();
  std::filesystem::remove(Lock.FileName());
}

TEST(NamedLock, HeldLockIsBusyForOthersInTheSameProcess) {
  const std::string Name = "orvo_diag_busy_" + std::to_string(::getpid());
  TNamedLock A(Name, 1), B(Name, 1);
  A.lock();
  EXPECT_FALSE(B.try_lock());
  A.unlock();
  EXPECT_TRUE(B.try_lock());
  B.unlock();
  std::filesystem::remove(A.FileName());
}

}  // namespace
}  // namespace orvo
