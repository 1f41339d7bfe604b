// Code addresses of the running program and their source locations, read from the debug
// information of the executable and of every loaded shared library (gcc's libbacktrace). In the
// system's terms a location names a unit, a procedure, a source file and a line; for C++ the unit
// is the source file's base name without extension, the procedure the demangled function name
// and the source file its base name. Where no debug information exists the texts are empty and
// the line 0 (the procedure then comes from the symbol table when there is one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

namespace orvo {

struct TCodeLocation {
  std::uintptr_t Address = 0;
  std::string UnitName;       // "test_exception_hook" for .../test_exception_hook.cpp
  std::string ProcedureName;  // "orvo::FindFrameShift(...)"
  std::string SourceName;     // "test_exception_hook.cpp"
  int LineNumber = 0;
};

// Sets up the reader of the debug information without reading it: the debug information itself
// is read at the first address resolved, so start-up does not pay for it. The crash handler
// needs the reader to exist beforehand. Safe to call more than once.
void PrepareCodeLocations();
// Whether the debug information has been read (by the first address resolved).
bool CodeLocationsLoaded();

// The locations of one code address, innermost first: more than one where functions were
// inlined there, always at least one.
std::vector<TCodeLocation> ResolveCodeAddress(std::uintptr_t Address);

// The calling thread's call stack as code addresses (each a return address moved back into its
// call instruction), starting at the frame whose address is First; the whole stack when First
// is not on it.
std::vector<std::uintptr_t> CallStackFrom(std::uintptr_t First);

// For the crash handler, safe inside a signal handler: no allocation from the heap, no lock that
// can block. One location of an address as the debug information gives it; the texts live only
// for the call of the callback and may be null.
struct TRawCodeLocation {
  const char* SourcePath;  // full path of the source file
  int LineNumber;
  const char* Procedure;  // the function's name in the debug information, else its symbol
};
// Calls Each for every location of Address, innermost first. Returns false, without calling it,
// when the reader is not set up or another thread is using it at this moment.
bool ResolveCodeAddressInSignal(std::uintptr_t Address,
                                void (*Each)(void* Data, const TRawCodeLocation& L), void* Data);
// The calling thread's call stack as CallStackFrom gives it, into Stack (at most Capacity
// addresses); returns the count.
std::size_t CallStackInSignal(std::uintptr_t First, std::uintptr_t* Stack, std::size_t Capacity);

// A symbol name in readable form; names that are not mangled C++ names stay as they are.
std::string DemangledName(const char* SymbolName);
// The readable name of a C++ type: "std::runtime_error", "int".
std::string TypeName(const std::type_info& Type);

}  // namespace orvo
