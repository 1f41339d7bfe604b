// The readers of recorded frames on any bytes, as a TIFF and as a PNG: each page is read or the
// file is refused with std::runtime_error naming it; a page read holds exactly its samples. What
// is read is held against a second, independent decode of the same bytes (a PNG through libpng's
// simplified API, a TIFF page line by line through libtiff's scanline interface) and against
// the project's own writer and reader, so a misread (a pass or a strip left out, rows out of
// place) cannot pass; a 16-bit PNG read by the one-pass decode is read by libpng alone too, to
// the same samples.
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "trainio/png_file.h"
#include "trainio/tiff_file.h"

namespace {

// --- PNG ----------------------------------------------------------------------------------------

// True when a chunk that makes libpng's simplified API change the samples is in the file: the
// colour space chunks (gamma conversion) and transparency (composition).
bool HasColourSpaceChunks(std::string_view Bytes) {
  for (size_t Pos = 8; Pos + 8 <= Bytes.size();) {
    const auto* B = reinterpret_cast<const unsigned char*>(Bytes.data() + Pos);
    const uint64_t Length =
        uint64_t(B[0]) << 24 | uint64_t(B[1]) << 16 | uint64_t(B[2]) << 8 | B[3];
    const std::string_view Type = Bytes.substr(Pos + 4, 4);
    for (const char* Changing : {"gAMA", "sRGB", "iCCP", "cHRM", "tRNS", "sBIT"})
      if (Type == Changing) return true;
    if (Type == "IEND") break;
    Pos += 12 + Length;
  }
  return false;
}

// The grey samples of a PNG as libpng's simplified API decodes them: 16-bit files as linear
// 16-bit values, the others as 8-bit values (1, 2 and 4 bits scaled to 0..255). False when it
// refuses the file.
bool SimplifiedDecode(std::string_view Bytes, int BitDepth, std::vector<uint16_t>& Samples) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&Image, Bytes.data(), Bytes.size())) return false;
  Image.format = BitDepth == 16 ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_GRAY;
  const size_t Pixels = size_t(Image.width) * Image.height;
  bool Done;
  if (BitDepth == 16) {
    Samples.resize(Pixels);
    Done = png_image_finish_read(&Image, nullptr, Samples.data(), 0, nullptr);
  } else {
    std::vector<uint8_t> Grey(Pixels);
    Done = png_image_finish_read(&Image, nullptr, Grey.data(), 0, nullptr);
    Samples.assign(Grey.begin(), Grey.end());
  }
  png_image_free(&Image);
  return Done;
}

void CheckPng(std::string_view Bytes) {
  orvo::TPngPicture P;
  try {
    P = orvo::DecodePng(Bytes, "fuzz.png");
  } catch (const std::runtime_error&) {
    return;
  }
  if (P.Colour != orvo::TPngColour::pcGrey) return;
  if (P.Samples.size() != static_cast<size_t>(P.Width) * P.Height) __builtin_trap();
  if (!HasColourSpaceChunks(Bytes)) {
    std::vector<uint16_t> Other;
    if (SimplifiedDecode(Bytes, P.BitDepth, Other)) {
      if (Other.size() != P.Samples.size()) __builtin_trap();
      const int Top = (1 << P.BitDepth) - 1;
      for (size_t i = 0; i < Other.size(); ++i) {
        const uint32_t Ours = P.BitDepth < 8 ? P.Samples[i] * 255u / Top : P.Samples[i];
        if (Ours != Other[i]) __builtin_trap();
      }
    }
  }
  if (P.BitDepth == 16) {
    // The one-pass decode reads only what libpng alone reads, to the same samples.
    try {
      if (orvo::DecodePngThroughLibpng(Bytes, "fuzz.png").Samples != P.Samples) __builtin_trap();
    } catch (const std::runtime_error&) {
      __builtin_trap();
    }
    // Written back by the project's writer, read again: the same samples.
    const orvo::TPngPicture Back =
        orvo::DecodePng(orvo::EncodePng16(P.Width, P.Height, P.Samples), "back.png");
    if (Back.Samples != P.Samples) __builtin_trap();
  }
}

// --- TIFF ---------------------------------------------------------------------------------------

struct TMemory {
  std::string_view Bytes;
  uint64_t Pos = 0;
};

tmsize_t MemoryRead(thandle_t H, void* Data, tmsize_t Size) {
  auto& M = *static_cast<TMemory*>(H);
  if (M.Pos >= M.Bytes.size()) return 0;
  const size_t N = std::min<size_t>(static_cast<size_t>(Size), M.Bytes.size() - M.Pos);
  std::memcpy(Data, M.Bytes.data() + M.Pos, N);
  M.Pos += N;
  return static_cast<tmsize_t>(N);
}
tmsize_t MemoryWrite(thandle_t, void*, tmsize_t) {
  return -1;
}
toff_t MemorySeek(thandle_t H, toff_t Offset, int Whence) {
  auto& M = *static_cast<TMemory*>(H);
  const uint64_t Base = Whence == SEEK_CUR ? M.Pos : Whence == SEEK_END ? M.Bytes.size() : 0;
  const int64_t Delta = static_cast<int64_t>(Offset);
  if (Delta < 0 && static_cast<uint64_t>(-Delta) > Base) return static_cast<toff_t>(-1);
  return M.Pos = Base + static_cast<uint64_t>(Delta);
}
int MemoryClose(thandle_t) {
  return 0;
}
toff_t MemorySize(thandle_t H) {
  return static_cast<TMemory*>(H)->Bytes.size();
}
int NoMap(thandle_t, void**, toff_t*) {
  return 0;
}
void NoUnmap(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// Page Page of the file read line by line through libtiff's scanline interface, on a handle of
// its own. False when libtiff refuses.
bool ScanlineDecode(std::string_view Bytes, int Page, int Width, int Height,
                    std::vector<uint16_t>& Samples) {
  TMemory M{Bytes};
  TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(Options, tmsize_t(32) << 20);
  TIFFOpenOptionsSetErrorHandlerExtR(Options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(Options, Quiet, nullptr);
  TIFF* T = TIFFClientOpenExt("second.tif", "rmc", &M, MemoryRead, MemoryWrite, MemorySeek,
                              MemoryClose, MemorySize, NoMap, NoUnmap, Options);
  TIFFOpenOptionsFree(Options);
  if (!T) return false;
  bool Done = TIFFSetDirectory(T, static_cast<tdir_t>(Page)) &&
              TIFFScanlineSize64(T) == uint64_t(Width) * 2;
  Samples.assign(size_t(Width) * Height, 0);
  for (int y = 0; Done && y < Height; ++y)
    Done =
        TIFFReadScanline(T, Samples.data() + size_t(y) * Width, static_cast<uint32_t>(y), 0) == 1;
  TIFFClose(T);
  return Done;
}

void CheckTiff(std::string_view Bytes) {
  try {
    orvo::TTiffReader R(Bytes, "fuzz.tif");
    std::vector<std::uint16_t> Samples, Other;
    for (int Pages = 0; Pages < 64; ++Pages) {
      const orvo::TTiffPage& P = R.Page();
      if (int64_t(P.Width) * P.Height <= (1 << 20)) {  // larger pages only cost time
        bool Read = true;
        try {
          R.ReadSamples(Samples);
        } catch (const std::runtime_error&) {
          Read = false;
        }
        if (Read) {
          if (Samples.size() != static_cast<std::size_t>(P.Width) * P.Height) __builtin_trap();
          if (ScanlineDecode(Bytes, R.PageIndex(), P.Width, P.Height, Other) && Other != Samples)
            __builtin_trap();
          const std::string Back = orvo::EncodeTiff16(
              P.Width, P.Height, 1, [&](int, std::vector<uint16_t>& S) { S = Samples; });
          orvo::TTiffReader Again(Back, "back.tif");
          Again.ReadSamples(Other);
          if (Other != Samples) __builtin_trap();
        }
      }
      if (!R.NextPage()) break;
    }
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  CheckTiff(Bytes);
  CheckPng(Bytes);
  return 0;
}
