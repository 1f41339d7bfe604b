// The text delta-file loader on any bytes: every line is a value or the load stops with
// EDeltaListError, keeping the values before the bad line.
#include <cstdint>
#include <string>

#include "wagons/delta_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  orvo::TDeltaList List;
  List.Add(1.0);
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  try {
    List.LoadFromTxtText(Text, "video0_delta.txt");
  } catch (const orvo::EDeltaListError& E) {
    if (std::string(E.what()).size() > 400) __builtin_trap();  // the message quotes little
  }
  if (List.Count() < 1 || static_cast<std::size_t>(List.Count()) > Size + 1) __builtin_trap();
  return 0;
}
