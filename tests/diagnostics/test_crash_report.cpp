// A crash by signal is reported as an OS exception before the program ends by that signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>

#include "diagnostics/crash_report.h"
#include "diagnostics/exception_hook.h"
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

TEST(CrashReport, SignalIsReportedAsOSExceptionBeforeTheEnd) {
  if (!CrashReportingSupported()) GTEST_SKIP() << "the sanitizer's runtime owns crash signals";
  struct TCase {
    void (*Crash)();
    int Signal;
    const char* Description;
    const char* Procedure;
  } Cases[] = {
      {WriteThroughBadPointer, SIGSEGV,
       "Exception SIGSEGV: Access violation at address $0000000000000010 (OS Exception)",
       "WriteThroughBadPointer"},
      {DivideByZero, SIGFPE, "Exception SIGFPE: Integer divide by zero (OS Exception)",
       "DivideByZero"},
  };
  for (const TCase& C : Cases) {
    TScratchFolder Folder;
    const std::string LogName = Folder.File("crash.err");
    EXPECT_EXIT(
        {
          StartExceptionReporting(LogName);
          C.Crash();
        },
        ::testing::KilledBySignal(C.Signal), "");
    const auto Lines = ReadLogLines(LogName);
    ASSERT_GE(Lines.size(), 5u) << C.Description;
    EXPECT_EQ(Lines[0].Text, C.Description);
    EXPECT_NE(Lines[1].Text.find("(Module \"test_crash_report\", Procedure \"orvo::(anonymous "
                                 "namespace)::" +
                                 std::string(C.Procedure) + "()\", Unit \"test_crash_report.cpp\""),
              std::string::npos)
        << Lines[1].Text;
    EXPECT_EQ(Lines[2].Text, "  Stack frame-dump:");
    EXPECT_EQ(Lines.back().Text, "");
  }
}

}  // namespace
}  // namespace orvo
