// PNG files through libpng: compressed 8-bit grey (the frames and images as the window shows
// them), 8-bit RGB (pictures), 16-bit grey (a frame's samples, as a saved train keeps them), and
// reading them back with every fault named. Files are written whole through the one output
// helper; files are read bounded.
#pragma once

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

// 16-bit grey samples row by row from the top: Width * Height values.
void WritePng16(const std::string& FileName, int Width, int Height,
                const std::vector<uint16_t>& Samples);
std::string EncodePng16(int Width, int Height, const std::vector<uint16_t>& Samples);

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

}  // namespace orvo
