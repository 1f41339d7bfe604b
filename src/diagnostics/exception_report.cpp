/*
 * Decides whether a raised exception is logged and in how much detail. ErrorReportNotifier marks
 * the thread as reporting and calls WriteReport, which resolves the throw address, applies the
 * manager's filters, builds the entries and hands them to LogLines in one batch.
 */
#include "diagnostics/exception_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "diagnostics/code_location.h"
#include "diagnostics/global_error_manager.h"

namespace orvo {

namespace {

// Per thread, so a report in one thread doesn't suppress those of others.
thread_local bool InReport = false;

bool Listed(const std::vector<std::string>& List, const std::string& Entry) {
  return std::find(List.begin(), List.end(), Entry) != List.end();
}

bool ContainsListedText(const std::vector<std::string>& TextList, const std::string& Text) {
  return std::any_of(TextList.begin(), TextList.end(), [&](const std::string& T) {
    // An empty entry is skipped because find would match it in every description.
    return !T.empty() && Text.find(T) != std::string::npos;
  });
}

std::string LocationFields(const TCodeLocation& L) {
  return "Module \"" + L.UnitName + "\", Procedure \"" + L.ProcedureName + "\", Unit \"" +
         L.SourceName + "\", Line " + std::to_string(L.LineNumber);
}

void AddStack(std::vector<TLogEntry>& Report, const std::vector<std::uintptr_t>& CallStack) {
  Report.push_back({"  Stack frame-dump:", etHint});
  for (std::uintptr_t A : CallStack) {
    // One address can yield several locations, and each gets its own pair of lines.
    for (const TCodeLocation& M : ResolveCodeAddress(A)) {
      Report.push_back({"      Code at $" + AddressText(A), etHint});
      Report.push_back({"      " + LocationFields(M), etHint});
    }
  }
}

// The report is gathered first and written as a whole, under one lock of the log.
void WriteReport(const TRaisedException& E) {
  // Holding the shared pointer keeps the manager alive until the report is written, even if the
  // global one is cleared meanwhile.
  const std::shared_ptr<tErrorManager> Manager = GlobalErrorManager();
  if (!Manager) return;
  // front() requires at least one location in the result.
  const TCodeLocation L = ResolveCodeAddress(E.ExceptAddr).front();
  const std::string Unit = AsciiUpperCase(L.UnitName);
  if (Listed(Manager->ExcludedModules(), Unit)) return;
  const std::string D = ExceptionDescription(E);
  if (ContainsListedText(Manager->TextList(), D)) return;
  std::vector<TLogEntry> Report;
  Report.push_back({D, etHint});
  if (!Listed(Manager->ReportedModules(), Unit)) {
    Report.push_back(
        {"  Exception occured at $" + AddressText(L.Address) + " (" + LocationFields(L) + ")",
         etHint});
    AddStack(Report, E.CallStack);
    Report.push_back({"", etHint});
  }
  Manager->LogLines(std::move(Report));
}

}  // namespace

// For example, ClassName SIGSEGV with only OSException set gives "Exception SIGSEGV (OS
// Exception)".
std::string ExceptionDescription(const TRaisedException& E) {
  std::string D = "Exception " + E.ClassName;
  if (E.IsExceptionObject) D += ": " + E.Message;
  if (E.OSException) D += " (OS Exception)";
  return D;
}

std::string AddressText(std::uintptr_t Address) {
  char Text[24];
  // Padded to 16 digits: 0x401A2C becomes 0000000000401A2C.
  std::snprintf(Text, sizeof Text, "%016" PRIXPTR, Address);
  return Text;
}

void ErrorReportNotifier(const TRaisedException& E) noexcept {
  TReportScope Scope;
  try {
    WriteReport(E);
  } catch (...) {
  }
}

// Scopes nest, as ReportThrow and ErrorReportNotifier each open one. Restoring the saved value
// keeps the flag set until the outermost scope ends.
TReportScope::TReportScope() : FOuter(InReport) {
  InReport = true;
}
TReportScope::~TReportScope() {
  InReport = FOuter;
}
bool ReportInProgress() {
  return InReport;
}

}  // namespace orvo
