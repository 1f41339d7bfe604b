// A small PNG writer for the runner's pictures (frames, average images, heat maps): 8-bit grey
// or 8-bit RGB, no interlace, stored (uncompressed) deflate blocks, so it needs no library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

// Pixels row by row from the top: Width * Height bytes (grey) or Width * Height * 3 (RGB).
// Throws std::runtime_error naming the file when it cannot be written.
void WritePng(const std::string& FileName, int Width, int Height, bool Rgb,
              const std::vector<uint8_t>& Pixels);

// The PNG bytes themselves.
std::string EncodePng(int Width, int Height, bool Rgb, const std::vector<uint8_t>& Pixels);

uint32_t Crc32(const uint8_t* Data, size_t Size, uint32_t Crc = 0);

}  // namespace orvo
