#include "diagnostics/crash_report.h"

#include <signal.h>
#include <ucontext.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "diagnostics/code_location.h"
#include "diagnostics/exception_report.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVO_SANITIZER_OWNS_SIGNALS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVO_SANITIZER_OWNS_SIGNALS 1
#endif
#endif

namespace orvo {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr std::size_t kAltStackSize = 256 * 1024;

struct sigaction PreviousActions[kSignalCount];
bool Installed = false;

const char* SignalName(int Signal) {
  switch (Signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGFPE:
      return "SIGFPE";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    default:
      return "SIGABRT";
  }
}

std::string SignalMessage(int Signal, const siginfo_t* Info) {
  const std::string At =
      " at address $" + AddressText(reinterpret_cast<std::uintptr_t>(Info->si_addr));
  switch (Signal) {
    case SIGSEGV:
      return "Access violation" + At;
    case SIGBUS:
      return "Bus error" + At;
    case SIGILL:
      return "Illegal instruction";
    case SIGABRT:
      return "Aborted";
    default:
      break;
  }
  switch (Info->si_code) {
    case FPE_INTDIV:
      return "Integer divide by zero";
    case FPE_INTOVF:
      return "Integer overflow";
    case FPE_FLTDIV:
      return "Floating point divide by zero";
    default:
      return "Floating point exception";
  }
}

std::uintptr_t InterruptedCode(const void* Context) {
  const auto* U = static_cast<const ucontext_t*>(Context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(U->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(U->uc_mcontext.pc);
#else
  (void)U;
  return 0;
#endif
}

void ReportCrash(int Signal, const siginfo_t* Info, const void* Context) {
  if (ReportInProgress()) return;  // the report itself crashed: end without one
  TRaisedException E;
  E.ClassName = SignalName(Signal);
  E.IsExceptionObject = true;
  E.Message = SignalMessage(Signal, Info);
  E.OSException = true;
  E.ExceptAddr = InterruptedCode(Context);
  E.CallStack = CallStackFrom(E.ExceptAddr);
  ErrorReportNotifier(E);
}

// SA_RESETHAND has already put the default action back: a second fault inside the report ends
// the program at once. Raising the signal again makes it end by the same signal once the
// handler returns, also for a signal that was sent rather than caused by a fault.
void CrashHandler(int Signal, siginfo_t* Info, void* Context) {
  const int SavedErrno = errno;
  try {
    ReportCrash(Signal, Info, Context);
  } catch (...) {
  }
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
  errno = SavedErrno;
}

void EnsureAltStack() {
  stack_t Current{};
  if (::sigaltstack(nullptr, &Current) == 0 && !(Current.ss_flags & SS_DISABLE)) return;
  // Kept for the life of the process: a thread may still run on it after the handlers go.
  static void* Memory = std::malloc(kAltStackSize);
  if (!Memory) return;
  stack_t Stack{};
  Stack.ss_sp = Memory;
  Stack.ss_size = kAltStackSize;
  ::sigaltstack(&Stack, nullptr);
}

}  // namespace

bool CrashReportingSupported() {
#ifdef ORVO_SANITIZER_OWNS_SIGNALS
  return false;
#else
  return true;
#endif
}

void InstallCrashReporting() {
  if (!CrashReportingSupported() || Installed) return;
  EnsureAltStack();
  struct sigaction Action {};
  Action.sa_sigaction = CrashHandler;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&Action.sa_mask);
  for (int I = 0; I < kSignalCount; ++I)
    ::sigaction(kCrashSignals[I], &Action, &PreviousActions[I]);
  Installed = true;
}

void RemoveCrashReporting() {
  if (!Installed) return;
  for (int I = 0; I < kSignalCount; ++I)
    ::sigaction(kCrashSignals[I], &PreviousActions[I], nullptr);
  Installed = false;
}

}  // namespace orvo
