// A crash by signal is reported as an OS exception before the program ends by that signal, also
// when it leaves the heap's lock held while another thread works: the report never hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/crash_report.h"
#include "diagnostics/exception_hook.h"
#include "diagnostics/global_error_manager.h"
#include "log_reading.h"

namespace orvo {
namespace {

using testing::ReadLogLines;
using testing::TScratchFolder;

volatile int Zero = 0;
volatile int Quotient = 0;
volatile std::uintptr_t BadAddress = 16;

[[gnu::noinline]] void WriteThroughBadPointer() {
  *reinterpret_cast<volatile int*>(BadAddress) = 1;
}

[[gnu::noinline]] void DivideByZero() {
  Quotient = 7 / Zero;
}

// glibc detects the second free of a 4 KB block and aborts while it holds the heap's lock.
[[gnu::noinline]] void FreeTwice() {
  void* volatile Block = std::malloc(4096);
  void* volatile After = std::malloc(4096);  // keeps the block away from the heap's top
  std::free(Block);
  std::free(Block);
  std::free(After);
}

constexpr auto kLimit = std::chrono::seconds(5);

struct TChildEnd {
  bool Ended = false;  // within the limit
  int Signal = 0;      // the signal that ended it, 0 for a normal exit
  double Seconds = 0;
  pid_t Pid = 0;
};

// Runs Body in a child process with the crash reporting started on LogName; waits at most kLimit
// for the child to end and kills it otherwise.
template <typename TBody>
TChildEnd RunInChild(const std::string& LogName, TBody Body) {
  const auto Start = std::chrono::steady_clock::now();
  const pid_t Child = ::fork();
  if (Child == 0) {
    StartExceptionReporting(LogName);
    Body();
    ::_exit(0);
  }
  TChildEnd End;
  End.Pid = Child;
  int Status = 0;
  while (std::chrono::steady_clock::now() - Start < kLimit) {
    if (::waitpid(Child, &Status, WNOHANG) == Child) {
      End.Ended = true;
      End.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  End.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (!End.Ended) {
    ::kill(Child, SIGKILL);
    ::waitpid(Child, &Status, 0);
  }
  return End;
}

// Runs Crash in a child process in which a second thread keeps allocating and logging.
TChildEnd CrashInChild(const std::string& LogName, void (*Crash)()) {
  return RunInChild(LogName, [Crash] {
    std::atomic<bool> Running{false};
    std::thread Worker([&] {
      for (int I = 0;; ++I) {
        std::vector<std::string> Texts(8, "worker line " + std::to_string(I));
        if (I % 50 == 0) GlobalLog(Texts.back(), etDebug);
        Running.store(true);
      }
    });
    while (!Running.load()) std::this_thread::yield();
    Crash();
  });
}

// The crash report's lines (the log's "hnt " lines).
std::vector<std::string> ReportLines(const std::string& LogName) {
  std::vector<std::string> Report;
  for (const auto& L : ReadLogLines(LogName))
    if (L.Tag == "hnt ") Report.push_back(L.Text);
  return Report;
}

// Every line a report has: its description, the location (naming Procedure unless it is ""), the
// stack heading, two lines per stack entry with the crashing procedure among them, the empty end.
void ExpectWholeReport(const std::vector<std::string>& Report, const std::string& Description,
                       const std::string& Procedure) {
  ASSERT_GE(Report.size(), 6u) << Description;
  EXPECT_EQ(Report[0], Description);
  EXPECT_EQ(Report[1].rfind("  Exception occured at $", 0), 0u) << Report[1];
  if (!Procedure.empty()) {
    EXPECT_NE(Report[1].find("(Module \"test_crash_report\", Procedure \"" + Procedure +
                             "\", Unit \"test_crash_report.cpp\""),
              std::string::npos)
        << Report[1];
  }
  EXPECT_EQ(Report[2], "  Stack frame-dump:");
  ASSERT_EQ(Report.size() % 2, 0u) << "two lines per stack entry";
  bool CrashingFrame = false;
  for (std::size_t I = 3; I + 1 < Report.size(); I += 2) {
    EXPECT_EQ(Report[I].rfind("      Code at $", 0), 0u) << Report[I];
    EXPECT_EQ(Report[I + 1].rfind("      Module \"", 0), 0u) << Report[I + 1];
    CrashingFrame =
        CrashingFrame ||
        Report[I + 1].find("Procedure \"" + (Procedure.empty() ? "FreeTwice" : Procedure) + "\"") !=
            std::string::npos;
  }
  EXPECT_TRUE(CrashingFrame) << "the stack names the crashing procedure";
  EXPECT_EQ(Report.back(), "");
}

TEST(CrashReport, MultiThreadedCrashIsReportedAsOSExceptionWithinFiveSeconds) {
  if (!CrashReportingSupported()) GTEST_SKIP() << "the sanitizer's runtime owns crash signals";
  struct TCase {
    void (*Crash)();
    int Signal;
    const char* Description;
    const char* Procedure;  // "" when the crash lies inside the C library
  } Cases[] = {
      {WriteThroughBadPointer, SIGSEGV,
       "Exception SIGSEGV: Access violation at address $0000000000000010 (OS Exception)",
       "WriteThroughBadPointer"},
      {DivideByZero, SIGFPE, "Exception SIGFPE: Integer divide by zero (OS Exception)",
       "DivideByZero"},
      {FreeTwice, SIGABRT, "Exception SIGABRT: Aborted (OS Exception)", ""},
  };
  for (const TCase& C : Cases) {
    TScratchFolder Folder;
    const std::string LogName = Folder.File("crash.err");
    const TChildEnd End = CrashInChild(LogName, C.Crash);
    ASSERT_TRUE(End.Ended) << C.Description << ": the child hung";
    EXPECT_EQ(End.Signal, C.Signal) << C.Description;
    ExpectWholeReport(ReportLines(LogName), C.Description, C.Procedure);
  }
}

// A fault signal sent by a process carries no fault address (si_addr holds the sender's id):
// the report names the sender instead of an address that was never touched.
TEST(CrashReport, AFaultSignalSentByAProcessNamesTheSenderNotAnAddress) {
  if (!CrashReportingSupported()) GTEST_SKIP() << "the sanitizer's runtime owns crash signals";
  const struct {
    int Signal;
    const char* Description;
  } Cases[] = {{SIGSEGV, "Exception SIGSEGV: Access violation"},
               {SIGBUS, "Exception SIGBUS: Bus error"}};
  for (const auto& C : Cases) {
    TScratchFolder Folder;
    const std::string LogName = Folder.File("crash.err");
    const int Signal = C.Signal;
    const TChildEnd End = RunInChild(LogName, [Signal] { ::kill(::getpid(), Signal); });
    ASSERT_TRUE(End.Ended) << C.Description << ": the child hung";
    EXPECT_EQ(End.Signal, C.Signal);
    const std::vector<std::string> Report = ReportLines(LogName);
    ASSERT_FALSE(Report.empty()) << C.Description;
    EXPECT_EQ(Report[0], std::string(C.Description) + ", signal sent by process " +
                             std::to_string(End.Pid) + " (OS Exception)");
  }
}

// Two threads released together both write through a bad pointer: the first to fault writes its
// whole report while the other waits in the handler, and the child ends by SIGSEGV within the
// limit. Without that wait the second fault ends the process by the default action before the
// first report is written.
TEST(CrashReport, TwoThreadsFaultingTogetherLeaveOneWholeReport) {
  if (!CrashReportingSupported()) GTEST_SKIP() << "the sanitizer's runtime owns crash signals";
  for (int Run = 0; Run < 5; ++Run) {
    SCOPED_TRACE("run " + std::to_string(Run + 1) + " of 5");
    TScratchFolder Folder;
    const std::string LogName = Folder.File("crash.err");
    const TChildEnd End = RunInChild(LogName, [] {
      std::atomic<int> Waiting{2};
      const auto Fault = [&] {
        Waiting.fetch_sub(1);
        while (Waiting.load() > 0) {
        }
        WriteThroughBadPointer();
      };
      std::thread First(Fault), Second(Fault);
      First.join();
      Second.join();
    });
    ASSERT_TRUE(End.Ended) << "the child hung";
    EXPECT_EQ(End.Signal, SIGSEGV);
    const std::vector<std::string> Report = ReportLines(LogName);
    ExpectWholeReport(
        Report, "Exception SIGSEGV: Access violation at address $0000000000000010 (OS Exception)",
        "WriteThroughBadPointer");
    EXPECT_EQ(std::count_if(Report.begin(), Report.end(),
                            [](const std::string& L) { return L.rfind("Exception ", 0) == 0; }),
              1)
        << "one report";
  }
}

// The stamp's own calendar (the handler cannot call localtime) across month and year ends, leap
// days of the 4-, 100- and 400-year rules and times before 1970, against a table and against
// gmtime_r for every day from 1900 to 2100.
TEST(CrashReport, TimeStampCarriesTheDateOfItsLocalSeconds) {
  const struct {
    long long Seconds;
    const char* Stamp;
  } Cases[] = {
      {0, "01-01-70 00:00:00 "},
      {86399, "01-01-70 23:59:59 "},
      {2678399, "31-01-70 23:59:59 "},  // 31 January
      {2678400, "01-02-70 00:00:00 "},
      {5097599, "28-02-70 23:59:59 "},  // not a leap year
      {5097600, "01-03-70 00:00:00 "},
      {946684799, "31-12-99 23:59:59 "},  // year end
      {946684800, "01-01-00 00:00:00 "},
      {951782400, "29-02-00 00:00:00 "},  // 2000: divisible by 400, a leap year
      {951868800, "01-03-00 00:00:00 "},
      {1709164800, "29-02-24 00:00:00 "},  // 2024
      {1709251199, "29-02-24 23:59:59 "},
      {1709251200, "01-03-24 00:00:00 "},
      {1798761599, "31-12-26 23:59:59 "},
      {1798761600, "01-01-27 00:00:00 "},
      {4107542399, "28-02-00 23:59:59 "},  // 2100: divisible by 100, no leap day
      {4107542400, "01-03-00 00:00:00 "},
      {1782777600, "30-06-26 00:00:00 "},
      {1782863999, "30-06-26 23:59:59 "},
      {1782864000, "01-07-26 00:00:00 "},
      {-1, "31-12-69 23:59:59 "},
      {-2208988800, "01-01-00 00:00:00 "},  // 1900
  };
  char Text[kCrashTimeStampLength];
  for (const auto& C : Cases) {
    CrashTimeStamp(C.Seconds, Text);
    EXPECT_EQ(std::string(Text, sizeof Text), C.Stamp) << C.Seconds;
  }
  for (long long Day = -25567; Day <= 47482; ++Day) {
    const std::time_t Seconds = static_cast<std::time_t>(Day * 86400 + 86399);
    std::tm Civil{};
    ASSERT_NE(::gmtime_r(&Seconds, &Civil), nullptr);
    char Expected[32];
    std::snprintf(Expected, sizeof Expected, "%02d-%02d-%02d 23:59:59 ", Civil.tm_mday,
                  Civil.tm_mon + 1, (Civil.tm_year + 1900) % 100);
    CrashTimeStamp(Seconds, Text);
    ASSERT_EQ(std::string(Text, sizeof Text), Expected) << "day " << Day;
  }
}

}  // namespace
}  // namespace orvo
