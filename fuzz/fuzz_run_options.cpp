// orvo-run's argument parser on any argument list (the bytes split at NUL characters): it
// returns options within their documented ranges or throws std::invalid_argument whose message
// carries no control character (arguments are quoted escaped).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/run_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::string> Args(1);
  for (std::size_t i = 0; i < Size; ++i) {
    if (Data[i] == 0)
      Args.emplace_back();
    else
      Args.back() += static_cast<char>(Data[i]);
  }
  try {
    const orvo::TRunOptions O = orvo::ParseRunOptions(Args);
    if (!O.Help && !O.Sweep && (O.Speed < 1 || O.Speed > 60 || O.Wagons < 1 || O.Wagons > 60))
      __builtin_trap();
  } catch (const std::invalid_argument& E) {
    for (const char* C = E.what(); *C; ++C)
      if (static_cast<unsigned char>(*C) < 0x20 || *C == 0x7F) __builtin_trap();
  }
  return 0;
}
