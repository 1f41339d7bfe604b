// The binary delta-file loader on any bytes: it loads the values the file announces or refuses
// it with EDeltaListError, leaving the list empty.
#include <cstdint>
#include <string>

#include "wagons/delta_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  orvo::TDeltaList List;
  const std::string Image(reinterpret_cast<const char*>(Data), Size);
  try {
    List.LoadFromBinaryImage(Image, "video0_delta.bin");
    if (4 + 8 * static_cast<std::size_t>(List.Count()) > Size) __builtin_trap();
  } catch (const orvo::EDeltaListError&) {
    if (List.Count() != 0) __builtin_trap();
  }
  return 0;
}
