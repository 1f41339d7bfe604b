// Exception reporting for the whole program. Once started, every C++ exception thrown in any
// thread, also one that is caught afterwards, is reported into GlobalErrorManager before any
// handler runs (the runtime's __cxa_throw is interposed here), and a crash by SIGSEGV, SIGFPE,
// SIGBUS, SIGILL or SIGABRT is reported as an OS exception before the program ends. main() runs
// StartExceptionReporting first and StopExceptionReporting last, or holds a
// TExceptionReportingGuard.
#pragma once

#include <string>

namespace orvo {

// The program's event log: the executable's full path followed by ".err"; for a program that
// may not write its own folder, the executable's name and ".err" in WorkingFolderRoot's folder.
std::string ExceptionLogName();

// Creates GlobalErrorManager on the log (ExceptionLogName() by default), sets the report filters
// and starts tracking exceptions and crashes. Returns false, with nothing started, when it cannot
// be set up; a running reporting is stopped first.
bool StartExceptionReporting();
bool StartExceptionReporting(const std::string& LogFileName);

// Stops tracking, clears GlobalErrorManager and lets the manager go; errors are swallowed.
void StopExceptionReporting() noexcept;

bool ExceptionReportingActive();

// Reporting for the lifetime of main().
class TExceptionReportingGuard {
 public:
  TExceptionReportingGuard() { StartExceptionReporting(); }
  explicit TExceptionReportingGuard(const std::string& LogFileName) {
    StartExceptionReporting(LogFileName);
  }
  ~TExceptionReportingGuard() { StopExceptionReporting(); }
  TExceptionReportingGuard(const TExceptionReportingGuard&) = delete;
  TExceptionReportingGuard& operator=(const TExceptionReportingGuard&) = delete;
};

}  // namespace orvo
