// A crash by signal is reported as an OS exception before the program ends by that signal, also
// when it leaves the heap's lock held while another thread works: the report never hangs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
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
};

// Runs Crash in a child process in which a second thread keeps allocating and logging; waits at
// most kLimit for the child to end and kills it otherwise.
TChildEnd CrashInChild(const std::string& LogName, void (*Crash)()) {
  const auto Start = std::chrono::steady_clock::now();
  const pid_t Child = ::fork();
  if (Child == 0) {
    StartExceptionReporting(LogName);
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
    ::_exit(0);
  }
  TChildEnd End;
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
    std::vector<std::string> Report;
    for (const auto& L : ReadLogLines(LogName))
      if (L.Tag == "hnt ") Report.push_back(L.Text);
    ASSERT_GE(Report.size(), 5u) << C.Description;
    EXPECT_EQ(Report[0], C.Description);
    EXPECT_EQ(Report[1].rfind("  Exception occured at $", 0), 0u) << Report[1];
    if (*C.Procedure) {
      EXPECT_NE(Report[1].find("(Module \"test_crash_report\", Procedure \"" +
                               std::string(C.Procedure) + "\", Unit \"test_crash_report.cpp\""),
                std::string::npos)
          << Report[1];
    }
    EXPECT_EQ(Report[2], "  Stack frame-dump:");
    bool CrashingFrame = false;
    for (const std::string& Text : Report)
      CrashingFrame = CrashingFrame || Text.find(std::string("Procedure \"") +
                                                 (*C.Procedure ? C.Procedure : "FreeTwice") +
                                                 "\"") != std::string::npos;
    EXPECT_TRUE(CrashingFrame) << "the stack names the crashing procedure";
    EXPECT_EQ(Report.back(), "");
  }
}

}  // namespace
}  // namespace orvo
