// The report of one raised exception in the program-wide event log: its description, where it
// was raised and the call stack, every line as etHint. The filters of the log steer it: a unit in
// ExcludedModules gives no report, a unit in ReportedModules the description only, a text of
// TextList inside the description no report. Raised by the exception hook and the crash handler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

struct TRaisedException {
  std::string ClassName;                  // "std::runtime_error", "SIGSEGV"
  bool IsExceptionObject = false;         // has a message: a std::exception, or a crash
  std::string Message;                    // what()
  bool OSException = false;               // a hardware or system fault (a crash signal)
  std::uintptr_t ExceptAddr = 0;          // where it was raised
  std::vector<std::uintptr_t> CallStack;  // innermost first, starting at ExceptAddr's frame
};

// "Exception " + class [+ ": " + message] [+ " (OS Exception)"].
std::string ExceptionDescription(const TRaisedException& E);
// The address as 16 upper-case hexadecimal digits.
std::string AddressText(std::uintptr_t Address);

// Writes the report into GlobalErrorManager; does nothing while it is empty. Errors are
// swallowed, and exceptions raised while it runs are not reported themselves.
void ErrorReportNotifier(const TRaisedException& E) noexcept;

// Marks the calling thread as writing a report for as long as it lives.
class TReportScope {
 public:
  TReportScope();
  ~TReportScope();
  TReportScope(const TReportScope&) = delete;
  TReportScope& operator=(const TReportScope&) = delete;

 private:
  bool FOuter;
};
bool ReportInProgress();

}  // namespace orvo
