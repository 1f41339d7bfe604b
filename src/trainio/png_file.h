// PNG files: compressed 8-bit grey (the frames and images as the window shows them) and 8-bit RGB
// (pictures) through libpng, 16-bit grey (a frame's samples, as a saved train keeps them) through
// libdeflate, and reading them back with every fault named (libpng, with a one-pass decode of
// plain 16-bit grey files beside it). Files are written whole through the one output helper;
// files are read bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// Pixels row by row from the top: Width * Height bytes (grey) or Width * Height * 3 (RGB).
// Throws std::invalid_argument when the sizes disagree, std::runtime_error naming the file when
// it cannot be written.
void WritePng(const std::string& FileName, int Width, int Height, bool Rgb,
              const std::vector<uint8_t>& Pixels);
std::string EncodePng(int Width, int Height, bool Rgb, const std::vector<uint8_t>& Pixels);

// 16-bit grey samples row by row from the top: Width * Height values. The rows are stored
// unfiltered (filter type 0) in one image data chunk compressed by libdeflate at level
// kPng16Level: on a train's frames the fixed filters make the data larger and an adaptive choice
// a row costs more time than the compression itself, and level 2 is the fastest level there.
void WritePng16(const std::string& FileName, int Width, int Height,
                const std::vector<uint16_t>& Samples);
std::string EncodePng16(int Width, int Height, const std::vector<uint16_t>& Samples);
// The same from rows anywhere in memory: picture line y is the Width samples at Top + y * Step
// (Step < 0 for rows kept bottom line first, as a frame keeps them). Safe to call from several
// threads at once.
std::string EncodePng16(int Width, int Height, const uint16_t* Top, std::ptrdiff_t Step);
inline constexpr int kPng16Level = 2;

enum class TPngColour { pcGrey, pcGreyAlpha, pcRgb, pcRgbAlpha, pcPalette };

// What a PNG file holds. Samples are filled for grey pictures only (any bit depth, values as
// stored: 0..255 for 8 bits, 0..65535 for 16), row by row from the top.
struct TPngPicture {
  int Width = 0;
  int Height = 0;
  int BitDepth = 0;
  TPngColour Colour = TPngColour::pcGrey;
  std::vector<uint16_t> Samples;
};

// The largest PNG file read; a 320 x 240 16-bit frame is at most about 155 kB.
constexpr std::size_t kMaxPngFileBytes = 64u << 20;
// The largest picture decoded, in bytes of its rows: a file's header claims its size, and a
// small file can claim gigabytes, so the claim is refused before the rows are allocated.
constexpr std::size_t kMaxPngPictureBytes = 64u << 20;

// Reads and decodes a PNG file, an interlaced one in all its passes. Throws std::runtime_error
// "<file>: <reason>" for a missing, unreadable, truncated or corrupt file (bad signature,
// checksum, compressed data, missing end), for image data that does not inflate to exactly the
// picture's rows (short, or over-long: inflating stops just past the picture's size), for data
// after the compressed stream, the image data chunks or the end chunk, for any warning of libpng
// about the image data and the chunks after it, and for a picture larger than
// kMaxPngPictureBytes.
TPngPicture ReadPng(const std::filesystem::path& FileName);
TPngPicture DecodePng(std::string_view Bytes, const std::string& Source);

// The one-pass decode of a plain 16-bit grey file of Width x Height: not interlaced, its image
// data in consecutive chunks right before the end chunk, a zlib stream of a 32 KiB window. The
// header is read by libpng as ReadPng reads it; the chunks from the image data on are checked
// (lengths, checksums, nothing after the end chunk), the data inflated once by libdeflate to
// exactly the picture's rows and the rows unfiltered straight into picture line y at Top + y *
// Step. Returns false, with the rows undefined, for any other file and any fault: ReadPng or
// DecodePng then reads it or refuses it in their own words. A file it reads, they read to the
// same samples. DecodePng uses it for every file it fits. Safe to call from several threads.
bool DecodePng16Into(std::string_view Bytes, int Width, int Height, uint16_t* Top,
                     std::ptrdiff_t Step);
// DecodePng without the one-pass decode: libpng alone (the reference it is held against).
TPngPicture DecodePngThroughLibpng(std::string_view Bytes, const std::string& Source);

}  // namespace orvo
