// The throw hook lives in the same object file as the start-up step, so every executable that
// starts the reporting also links the interposed __cxa_throw, even when it links this library
// statically and only the runtime library itself throws.
#include "diagnostics/exception_hook.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "diagnostics/code_location.h"
#include "diagnostics/crash_report.h"
#include "diagnostics/exception_report.h"
#include "diagnostics/executable_path.h"
#include "diagnostics/global_error_manager.h"

namespace orvo {

namespace {

std::atomic<bool> Tracking{false};

using TCxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

TCxaThrow RuntimeThrow() {
  static const TCxaThrow Real = reinterpret_cast<TCxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (!Real) std::abort();
  return Real;
}

// The station's standard filters: the units of a networking library whose routine connection
// errors need no full report (they stay listed whether or not such units are linked), and the
// code of the thread-naming notification that another platform raises as an exception.
void SetReportFilters(tErrorManager& Manager) {
  for (const char* Unit : {"idtcpconnection", "idstack", "idiohandlersocket", "IdStackBSDBase"})
    Manager.ReportOnlyException(Unit);
  Manager.ExcludeModuleFromReports("IdCustomTCPServer");
  Manager.ExcludeTextFromReports("406D1388");
}

// Runs inside __cxa_throw: the exception object is built, no handler has run yet.
void ReportThrow(void* Object, const std::type_info* Type, std::uintptr_t ExceptAddr) noexcept {
  if (!Tracking.load(std::memory_order_acquire) || ReportInProgress()) return;
  TReportScope Scope;
  try {
    TRaisedException E;
    E.ClassName = TypeName(*Type);
    void* Adjusted = Object;
    if (typeid(std::exception).__do_catch(Type, &Adjusted, 1)) {
      E.IsExceptionObject = true;
      E.Message = static_cast<const std::exception*>(Adjusted)->what();
    }
    E.ExceptAddr = ExceptAddr;
    E.CallStack = CallStackFrom(ExceptAddr);
    ErrorReportNotifier(E);
  } catch (...) {
  }
}

}  // namespace

std::string ExceptionLogName() {
  const std::filesystem::path Exe = RunningExecutablePath();
  if (Exe.empty()) return ".err";
  return (WorkingFolderRoot(Exe.parent_path()) / Exe.filename()).string() + ".err";
}

bool StartExceptionReporting() {
  try {
    return StartExceptionReporting(ExceptionLogName());
  } catch (...) {
    return false;
  }
}

bool StartExceptionReporting(const std::string& LogFileName) {
  StopExceptionReporting();
  try {
    auto Manager = std::make_shared<tErrorManager>(LogFileName);
    SetReportFilters(*Manager);
    PrepareCodeLocations();
    RuntimeThrow();
    SetGlobalErrorManager(std::move(Manager));
  } catch (...) {
    return false;
  }
  Tracking.store(true, std::memory_order_release);
  InstallCrashReporting();
  return true;
}

void StopExceptionReporting() noexcept {
  Tracking.store(false, std::memory_order_release);
  RemoveCrashReporting();
  try {
    SetGlobalErrorManager(nullptr);
  } catch (...) {
  }
}

bool ExceptionReportingActive() {
  return Tracking.load(std::memory_order_acquire);
}

}  // namespace orvo

// Every C++ throw of the program comes through here, also those inside the runtime library; the
// runtime's own __cxa_throw does the throwing. The type argument is declared void* as in the
// compiler's own implicit declaration (it is the thrown object's std::type_info).
extern "C" [[noreturn]] void __cxa_throw(void* Object, void* Type, void (*Destructor)(void*)) {
  const auto ReturnAddress = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  auto* ThrownType = static_cast<std::type_info*>(Type);
  orvo::ReportThrow(Object, ThrownType, ReturnAddress - 1);
  orvo::RuntimeThrow()(Object, ThrownType, Destructor);
  __builtin_unreachable();
}
