// The readers of recorded frames on any bytes, as a TIFF and as a PNG: each page is read or the
// file is refused with std::runtime_error naming it; a page read holds exactly its samples.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/png_file.h"
#include "pipeline/tiff_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  try {
    orvo::TTiffReader R(Bytes, "fuzz.tif");
    std::vector<std::uint16_t> Samples;
    for (int Pages = 0; Pages < 64; ++Pages) {
      const orvo::TTiffPage& P = R.Page();
      if (int64_t(P.Width) * P.Height <= (1 << 20)) {  // larger pages only cost time
        try {
          R.ReadSamples(Samples);
          if (Samples.size() != static_cast<std::size_t>(P.Width) * P.Height) __builtin_trap();
        } catch (const std::runtime_error&) {
        }
      }
      if (!R.NextPage()) break;
    }
  } catch (const std::runtime_error&) {
  }
  try {
    const orvo::TPngPicture P = orvo::DecodePng(Bytes, "fuzz.png");
    if (P.Colour == orvo::TPngColour::pcGrey &&
        P.Samples.size() != static_cast<std::size_t>(P.Width) * P.Height)
      __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
