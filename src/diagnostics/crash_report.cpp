#include "diagnostics/crash_report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "diagnostics/code_location.h"
#include "diagnostics/error_manager.h"
#include "diagnostics/global_error_manager.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVO_SANITIZER_OWNS_SIGNALS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVO_SANITIZER_OWNS_SIGNALS 1
#endif
#endif

namespace orvo {

namespace {

// Everything the handler uses is made before it can run: the log's descriptor (when the log
// exists already), the local time's
// offset from UTC and the manager whose filters steer the report. Inside the handler there is no
// allocation, no lock that can block and no stdio, because the crash may have left the heap's
// lock or any other lock held (an abort on a double free does).

constexpr int kCrashSignals[] = {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr std::size_t kAltStackSize = 256 * 1024;
constexpr std::size_t kMaxCrashStack = 128;
// A report that stalls (a lock held by the crashed code inside the unwinder or the debug
// information reader) is ended by SIGALRM after this many seconds.
constexpr unsigned kReportSeconds = 3;
// How long the report waits for the log's lock before it writes without it.
constexpr int kLockWaitMilliseconds = 500;

struct sigaction PreviousActions[kSignalCount];
bool Installed = false;
int LogHandle = -1;
long UtcOffsetSeconds = 0;
std::shared_ptr<tErrorManager> ReportManager;
std::atomic<long> ReportingThread{0};
std::uintptr_t CrashStack[kMaxCrashStack];

// A line being written, in a fixed buffer; text beyond its room is cut.
class TCrashText {
 public:
  void Clear() { FLength = 0; }
  TCrashText& Add(std::string_view Text) {
    const std::size_t N = std::min(Text.size(), sizeof FText - FLength);
    std::memcpy(FText + FLength, Text.data(), N);
    FLength += N;
    return *this;
  }
  TCrashText& Add(const char* Text) { return Add(std::string_view(Text ? Text : "")); }
  TCrashText& Hex16(std::uintptr_t Value) {
    char Digits[16];
    for (int I = 15; I >= 0; --I, Value >>= 4) Digits[I] = "0123456789ABCDEF"[Value & 0xF];
    return Add(std::string_view(Digits, 16));
  }
  TCrashText& Decimal(long Value, int Width = 0) {
    char Digits[24];
    int N = 0;
    const bool Negative = Value < 0;
    unsigned long V = Negative ? 0ul - static_cast<unsigned long>(Value) : Value;
    do {
      Digits[N++] = static_cast<char>('0' + V % 10);
      V /= 10;
    } while (V != 0);
    while (N < Width) Digits[N++] = '0';
    if (Negative) Digits[N++] = '-';
    while (N > 0) Add(std::string_view(&Digits[--N], 1));
    return *this;
  }
  std::string_view View() const { return {FText, FLength}; }

 private:
  char FText[1024];
  std::size_t FLength = 0;
};

// The report's bytes gathered into a block that is written whenever it fills.
class TCrashWriter {
 public:
  void Line(const TCrashText& Text) {
    Stamp();
    Append(Text.View());
    Append("\r\n");
  }
  void Flush() {
    std::size_t Done = 0;
    while (Done < FLength) {
      const ssize_t N = ::write(LogHandle, FBlock + Done, FLength - Done);
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Done += static_cast<std::size_t>(N);
    }
    FLength = 0;
  }

 private:
  void Append(std::string_view Bytes) {
    if (FLength + Bytes.size() > sizeof FBlock) Flush();
    const std::size_t N = std::min(Bytes.size(), sizeof FBlock);
    std::memcpy(FBlock + FLength, Bytes.data(), N);
    FLength += N;
  }
  // "dd-mm-yy hh:mm:ss hnt ": the local time from the clock and the offset taken beforehand.
  void Stamp() {
    timespec Now{};
    ::clock_gettime(CLOCK_REALTIME, &Now);
    char Text[kCrashTimeStampLength];
    CrashTimeStamp(static_cast<long long>(Now.tv_sec) + UtcOffsetSeconds, Text);
    Append(std::string_view(Text, sizeof Text));
    Append(EventTypeTag(etHint));
  }

  char FBlock[8192];
  std::size_t FLength = 0;
};

TCrashText Line;
TCrashWriter Writer;

void PutTwoDigits(char* At, long long Value) {
  At[0] = static_cast<char>('0' + Value / 10 % 10);
  At[1] = static_cast<char>('0' + Value % 10);
}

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

void AddSignalMessage(TCrashText& T, int Signal, const siginfo_t* Info) {
  // A fault signal that a process sent (kill, sigqueue, tgkill: si_code <= 0) has no fault
  // address: its si_addr holds the sender's process id, so the sender is named instead.
  const auto At = [&] {
    if (Info->si_code <= 0)
      T.Add(", signal sent by process ").Decimal(Info->si_pid);
    else
      T.Add(" at address $").Hex16(reinterpret_cast<std::uintptr_t>(Info->si_addr));
  };
  switch (Signal) {
    case SIGSEGV:
      T.Add("Access violation"), At();
      return;
    case SIGBUS:
      T.Add("Bus error"), At();
      return;
    case SIGILL:
      T.Add("Illegal instruction");
      return;
    case SIGABRT:
      T.Add("Aborted");
      return;
    default:
      break;
  }
  switch (Info->si_code) {
    case FPE_INTDIV:
      T.Add("Integer divide by zero");
      return;
    case FPE_INTOVF:
      T.Add("Integer overflow");
      return;
    case FPE_FLTDIV:
      T.Add("Floating point divide by zero");
      return;
    default:
      T.Add("Floating point exception");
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

std::string_view BaseName(const char* Path) {
  if (!Path) return {};
  const char* Slash = std::strrchr(Path, '/');
  return Slash ? Slash + 1 : Path;
}

std::string_view Stem(std::string_view Base) {
  const std::size_t Dot = Base.rfind('.');
  return Dot == std::string_view::npos || Dot == 0 ? Base : Base.substr(0, Dot);
}

void AddLocationFields(TCrashText& T, const TRawCodeLocation& L) {
  const std::string_view Source = BaseName(L.SourcePath);
  T.Add("Module \"").Add(Stem(Source)).Add("\", Procedure \"").Add(L.Procedure);
  T.Add("\", Unit \"").Add(Source).Add("\", Line ").Decimal(L.LineNumber);
}

bool SameUpperCase(std::string_view Unit, const std::string& Upper) {
  if (Unit.size() != Upper.size()) return false;
  for (std::size_t I = 0; I < Unit.size(); ++I) {
    char C = Unit[I];
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    if (C != Upper[I]) return false;
  }
  return true;
}

bool UnitListed(const std::vector<std::string>& List, std::string_view Unit) {
  for (const std::string& Entry : List)
    if (SameUpperCase(Unit, Entry)) return true;
  return false;
}

// The crash location: the innermost location of the interrupted instruction.
struct TCrashPlace {
  std::uintptr_t Address;
  TRawCodeLocation Location;
  bool Known;
};

void TakeInnermost(void* Data, const TRawCodeLocation& L) {
  auto& Place = *static_cast<TCrashPlace*>(Data);
  if (!Place.Known) Place.Location = L, Place.Known = true;
}

void WriteStackEntry(void* Data, const TRawCodeLocation& L) {
  const std::uintptr_t A = *static_cast<const std::uintptr_t*>(Data);
  Line.Clear();
  Writer.Line(Line.Add("      Code at $").Hex16(A));
  Line.Clear();
  Line.Add("      ");
  AddLocationFields(Line, L);
  Writer.Line(Line);
}

void PauseMilliseconds(long Milliseconds) {
  timespec Pause{0, Milliseconds * 1'000'000};
  ::nanosleep(&Pause, nullptr);
}

// The report, as the exception reports read: description, location, stack, empty line. The
// description is written on its own first, so that it is in the log whatever happens next.
void WriteCrashReport(int Signal, const siginfo_t* Info, const void* Context) {
  if (!ReportManager) return;
  const tErrorManager& Manager = *ReportManager;
  if (LogHandle < 0) LogHandle = OpenLogForAppend(Manager.LogName());
  if (LogHandle < 0) return;
  TCrashPlace Place{InterruptedCode(Context), {nullptr, 0, nullptr}, false};
  ResolveCodeAddressInSignal(Place.Address, TakeInnermost, &Place);
  const std::string_view Unit = Stem(BaseName(Place.Location.SourcePath));
  if (UnitListed(Manager.ExcludedModules(), Unit)) return;
  Line.Clear();
  Line.Add("Exception ").Add(SignalName(Signal)).Add(": ");
  AddSignalMessage(Line, Signal, Info);
  Line.Add(" (OS Exception)");
  for (const std::string& Text : Manager.TextList())
    if (!Text.empty() && Line.View().find(Text) != std::string_view::npos) return;

  bool Locked = false;
  for (int Waited = 0; !Locked && Waited <= kLockWaitMilliseconds; Waited += 10) {
    Locked = ::flock(LogHandle, LOCK_EX | LOCK_NB) == 0;
    if (!Locked) PauseMilliseconds(10);
  }
  Writer.Line(Line);
  Writer.Flush();
  if (!UnitListed(Manager.ReportedModules(), Unit)) {
    Line.Clear();
    Line.Add("  Exception occured at $").Hex16(Place.Address).Add(" (");
    AddLocationFields(Line, Place.Location);
    Writer.Line(Line.Add(")"));
    Line.Clear();
    Writer.Line(Line.Add("  Stack frame-dump:"));
    const std::size_t Depth = CallStackInSignal(Place.Address, CrashStack, kMaxCrashStack);
    for (std::size_t I = 0; I < Depth; ++I) {
      if (!ResolveCodeAddressInSignal(CrashStack[I], WriteStackEntry, &CrashStack[I]))
        WriteStackEntry(&CrashStack[I], TRawCodeLocation{nullptr, 0, nullptr});
    }
    Line.Clear();
    Writer.Line(Line);
    Writer.Flush();
  }
  if (Locked) ::flock(LogHandle, LOCK_UN);
}

// The guard: SIGALRM with its default action ends the process if the report stalls.
void StartReportAlarm() {
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  ::sigaction(SIGALRM, &Default, nullptr);
  sigset_t Alarm;
  sigemptyset(&Alarm);
  sigaddset(&Alarm, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &Alarm, nullptr);
  ::alarm(kReportSeconds);
}

// Ends the process by Signal with its default action, at once: the signal is unblocked (the
// handler runs with it blocked), so the raise does not wait for the handler to return.
[[noreturn]] void EndBySignal(int Signal) {
  ::signal(Signal, SIG_DFL);
  sigset_t Only;
  sigemptyset(&Only);
  sigaddset(&Only, Signal);
  ::pthread_sigmask(SIG_UNBLOCK, &Only, nullptr);
  ::raise(Signal);
  // A signal that the default action ignores cannot reach here (only crash signals are handled);
  // should it still return, the process ends as a signal's default would end it.
  ::_exit(128 + Signal);
}

// The first thread that faults writes the whole report and then ends the process by its signal;
// every other thread that faults meanwhile waits here (the report ends the process, or the
// alarm does), so that no second fault can end it before the report is written. A fault inside
// the report itself, in the reporting thread, ends the process at once by its default action: a
// second signal of the same kind is blocked during the handler, so the kernel applies the default
// action to it; another kind arrives here and ends it.
void CrashHandler(int Signal, siginfo_t* Info, void* Context) {
  const long Self = static_cast<long>(::syscall(SYS_gettid));
  long Expected = 0;
  if (ReportingThread.compare_exchange_strong(Expected, Self)) {
    StartReportAlarm();
    WriteCrashReport(Signal, Info, Context);
  } else if (Expected != Self) {
    for (;;) PauseMilliseconds(100);
  }
  EndBySignal(Signal);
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

long LocalUtcOffset() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  return Local.tm_gmtoff;
}

}  // namespace

void CrashTimeStamp(long long LocalSeconds, char (&Text)[kCrashTimeStampLength]) {
  long long Days = LocalSeconds / 86400, Seconds = LocalSeconds % 86400;
  if (Seconds < 0) Seconds += 86400, --Days;
  // Days since 1970-01-01 to the civil date (proleptic Gregorian calendar): the year counted
  // from 1 March, so that a leap day is the last day of its year, in eras of 400 years.
  const long long Z = Days + 719468;
  const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const long long DayOfEra = Z - Era * 146097;
  const long long YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const long long DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const long long MonthIndex = (5 * DayOfYear + 2) / 153;
  const long long Day = DayOfYear - (153 * MonthIndex + 2) / 5 + 1;
  const long long Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
  const long long Year = YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0);
  const long long Date[] = {Day, Month, (Year % 100 + 100) % 100};
  const long long Time[] = {Seconds / 3600, Seconds / 60 % 60, Seconds % 60};
  for (int I = 0; I < 3; ++I) {
    PutTwoDigits(Text + 3 * I, Date[I]);
    Text[3 * I + 2] = I < 2 ? '-' : ' ';
    PutTwoDigits(Text + 9 + 3 * I, Time[I]);
    Text[9 + 3 * I + 2] = I < 2 ? ':' : ' ';
  }
}

bool CrashReportingSupported() {
#ifdef ORVO_SANITIZER_OWNS_SIGNALS
  return false;
#else
  return true;
#endif
}

void InstallCrashReporting() {
  if (!CrashReportingSupported() || Installed) return;
  ReportManager = GlobalErrorManager();
  // A log that does not exist yet is created by the report itself (open(2) is safe there).
  if (ReportManager) LogHandle = OpenLogForAppend(ReportManager->LogName(), false);
  UtcOffsetSeconds = LocalUtcOffset();
  PrepareCodeLocations();
  CallStackInSignal(0, CrashStack, kMaxCrashStack);  // the unwinder's first use happens here
  EnsureAltStack();
  struct sigaction Action {};
  Action.sa_sigaction = CrashHandler;
  // No SA_RESETHAND: a second thread's fault during the report must reach the handler and wait,
  // not end the process by the default action before the report is written.
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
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
  if (LogHandle >= 0) ::close(LogHandle);
  LogHandle = -1;
  ReportManager.reset();
}

}  // namespace orvo
