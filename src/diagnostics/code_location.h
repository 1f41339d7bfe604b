// Code addresses of the running program and their source locations, read from the debug
// information of the executable and of every loaded shared library (gcc's libbacktrace). In the
// system's terms a location names a unit, a procedure, a source file and a line; for C++ the unit
// is the source file's base name without extension, the procedure the demangled function name
// and the source file its base name. Where no debug information exists the texts are empty and
// the line 0 (the procedure then comes from the symbol table when there is one).
#pragma once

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

// Reads the debug information up front, so that the first report (perhaps from a crash) does
// not have to. Safe to call more than once.
void PrepareCodeLocations();

// The locations of one code address, innermost first: more than one where functions were
// inlined there, always at least one.
std::vector<TCodeLocation> ResolveCodeAddress(std::uintptr_t Address);

// The calling thread's call stack as code addresses (each a return address moved back into its
// call instruction), starting at the frame whose address is First; the whole stack when First
// is not on it.
std::vector<std::uintptr_t> CallStackFrom(std::uintptr_t First);

// A symbol name in readable form; names that are not mangled C++ names stay as they are.
std::string DemangledName(const char* SymbolName);
// The readable name of a C++ type: "std::runtime_error", "int".
std::string TypeName(const std::type_info& Type);

}  // namespace orvo
