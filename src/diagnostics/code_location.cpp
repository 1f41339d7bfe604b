#include "diagnostics/code_location.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orvo {

namespace {

constexpr std::size_t kMaxStackDepth = 128;

void IgnoreError(void*, const char*, int) {}

// One reader of the debug information at a time: libbacktrace's own thread support relies on
// atomics that thread checkers cannot see, so the state is single-threaded behind this lock.
std::mutex& DebugInfoLock() {
  static std::mutex* Lock = new std::mutex;
  return *Lock;
}

// libbacktrace allocates with mmap and reads the debug information at its first lookup, which
// also makes it usable inside a signal handler once the state exists.
std::atomic<backtrace_state*> ReaderState{nullptr};
std::atomic<bool> Loaded{false};

// Call with DebugInfoLock held.
backtrace_state* DebugInfo() {
  backtrace_state* State = ReaderState.load(std::memory_order_acquire);
  if (!State) {
    State = backtrace_create_state(nullptr, 0, IgnoreError, nullptr);
    ReaderState.store(State, std::memory_order_release);
  }
  return State;
}

std::string BaseName(const char* FileName) {
  const char* Slash = std::strrchr(FileName, '/');
  return Slash ? Slash + 1 : FileName;
}

std::string Stem(const std::string& Base) {
  const std::size_t Dot = Base.rfind('.');
  return Dot == std::string::npos || Dot == 0 ? Base : Base.substr(0, Dot);
}

// The callbacks run inside libbacktrace's C code: nothing may be thrown through it.
int AddLocation(void* Data, std::uintptr_t Pc, const char* FileName, int LineNumber,
                const char* Function) noexcept {
  try {
    auto& Locations = *static_cast<std::vector<TCodeLocation>*>(Data);
    TCodeLocation L;
    L.Address = Pc;
    if (FileName) {
      L.SourceName = BaseName(FileName);
      L.UnitName = Stem(L.SourceName);
    }
    if (Function) L.ProcedureName = DemangledName(Function);
    L.LineNumber = LineNumber;
    Locations.push_back(std::move(L));
    return 0;
  } catch (...) {
    return 1;
  }
}

void SetSymbolName(void* Data, std::uintptr_t, const char* SymbolName, std::uintptr_t,
                   std::uintptr_t) noexcept {
  try {
    if (SymbolName) static_cast<TCodeLocation*>(Data)->ProcedureName = DemangledName(SymbolName);
  } catch (...) {
  }
}

int AddAddress(void* Data, std::uintptr_t Pc) noexcept {
  auto& Stack = *static_cast<std::vector<std::uintptr_t>*>(Data);
  // The outermost frame ends the chain with a null return address (moved back by one).
  if (Pc == 0 || Pc == UINTPTR_MAX) return 1;
  Stack.push_back(Pc);
  return Stack.size() >= kMaxStackDepth ? 1 : 0;
}

}  // namespace

void PrepareCodeLocations() {
  std::lock_guard<std::mutex> Guard(DebugInfoLock());
  DebugInfo();
}

bool CodeLocationsLoaded() {
  return Loaded.load(std::memory_order_acquire);
}

std::vector<TCodeLocation> ResolveCodeAddress(std::uintptr_t Address) {
  std::vector<TCodeLocation> Locations;
  std::lock_guard<std::mutex> Guard(DebugInfoLock());
  if (backtrace_state* State = DebugInfo()) {
    backtrace_pcinfo(State, Address, AddLocation, IgnoreError, &Locations);
    Loaded.store(true, std::memory_order_release);
  }
  if (Locations.empty()) {
    TCodeLocation L;
    L.Address = Address;
    Locations.push_back(L);
  }
  for (TCodeLocation& L : Locations) L.Address = Address;
  // The debug information names a function without its namespaces and parameters; the symbol
  // table has the full name of the function the address lies in (the outermost location).
  if (backtrace_state* State = DebugInfo())
    backtrace_syminfo(State, Address, SetSymbolName, IgnoreError, &Locations.back());
  return Locations;
}

std::vector<std::uintptr_t> CallStackFrom(std::uintptr_t First) {
  std::vector<std::uintptr_t> Stack;
  Stack.reserve(kMaxStackDepth);  // no reallocation inside the unwinder's callback
  {
    std::lock_guard<std::mutex> Guard(DebugInfoLock());
    if (backtrace_state* State = DebugInfo())
      backtrace_simple(State, 0, AddAddress, IgnoreError, &Stack);
  }
  const auto Start = std::find(Stack.begin(), Stack.end(), First);
  if (Start != Stack.end()) Stack.erase(Stack.begin(), Start);
  return Stack;
}

namespace {

struct TSignalLookup {
  void (*Each)(void*, const TRawCodeLocation&);
  void* Data;
  std::uintptr_t Address;
  backtrace_state* State;
  int Found;
};

void TakeSymbolName(void* Data, std::uintptr_t, const char* SymbolName, std::uintptr_t,
                    std::uintptr_t) noexcept {
  *static_cast<const char**>(Data) = SymbolName;
}

int PassLocation(void* Data, std::uintptr_t, const char* FileName, int LineNumber,
                 const char* Function) noexcept {
  auto& Lookup = *static_cast<TSignalLookup*>(Data);
  ++Lookup.Found;
  const char* Procedure = Function;
  if (!Procedure)
    backtrace_syminfo(Lookup.State, Lookup.Address, TakeSymbolName, IgnoreError, &Procedure);
  Lookup.Each(Lookup.Data, TRawCodeLocation{FileName, FileName ? LineNumber : 0, Procedure});
  return 0;
}

struct TSignalStack {
  std::uintptr_t* Stack;
  std::size_t Capacity;
  std::size_t Count;
};

// As libbacktrace's simple backtrace: a return address is moved back into its call instruction,
// the interrupted instruction of a signal frame is kept as it is.
_Unwind_Reason_Code AddFrame(_Unwind_Context* Context, void* Data) {
  auto& S = *static_cast<TSignalStack*>(Data);
  int BeforeInstruction = 0;
  std::uintptr_t Pc = _Unwind_GetIPInfo(Context, &BeforeInstruction);
  if (!BeforeInstruction) --Pc;
  if (Pc == 0 || Pc == UINTPTR_MAX || S.Count >= S.Capacity) return _URC_END_OF_STACK;
  S.Stack[S.Count++] = Pc;
  return _URC_NO_REASON;
}

}  // namespace

bool ResolveCodeAddressInSignal(std::uintptr_t Address,
                                void (*Each)(void* Data, const TRawCodeLocation& L), void* Data) {
  backtrace_state* State = ReaderState.load(std::memory_order_acquire);
  if (!State || !DebugInfoLock().try_lock()) return false;
  TSignalLookup Lookup{Each, Data, Address, State, 0};
  backtrace_pcinfo(State, Address, PassLocation, IgnoreError, &Lookup);
  if (Lookup.Found == 0) PassLocation(&Lookup, Address, nullptr, 0, nullptr);
  Loaded.store(true, std::memory_order_release);
  DebugInfoLock().unlock();
  return true;
}

std::size_t CallStackInSignal(std::uintptr_t First, std::uintptr_t* Stack, std::size_t Capacity) {
  TSignalStack S{Stack, std::min(Capacity, kMaxStackDepth), 0};
  _Unwind_Backtrace(AddFrame, &S);
  std::size_t Start = 0;
  while (Start < S.Count && Stack[Start] != First) ++Start;
  if (Start == S.Count) return S.Count;
  for (std::size_t I = Start; I < S.Count; ++I) Stack[I - Start] = Stack[I];
  return S.Count - Start;
}

namespace {

std::string Demangled(const char* Name) {
  int Status = 0;
  char* Readable = abi::__cxa_demangle(Name, nullptr, nullptr, &Status);
  if (Status != 0 || !Readable) return Name;
  std::string Result(Readable);
  std::free(Readable);
  return Result;
}

}  // namespace

std::string DemangledName(const char* SymbolName) {
  return std::strncmp(SymbolName, "_Z", 2) == 0 ? Demangled(SymbolName) : SymbolName;
}

std::string TypeName(const std::type_info& Type) {
  return Demangled(Type.name());
}

}  // namespace orvo
