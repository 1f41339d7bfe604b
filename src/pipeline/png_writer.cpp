/*
 * Builds a PNG byte by byte without a compression library. EncodePng puts a filter byte before
 * each row, StoredZlib wraps the result in uncompressed blocks, and PutChunk frames header, data
 * and end with length and checksum.
 */
#include "pipeline/png_writer.h"

#include <array>
#include <fstream>
#include <stdexcept>

#include "shell/file_access.h"

namespace orvo {

namespace {

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> T{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // One step for each bit of the index, lowest bit first. For n = 128 seven shifts bring the bit
    // down to 1, and the eighth step leaves 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    T[n] = c;
  }
  return T;
}

void PutBE32(std::string& Out, uint32_t V) {
  for (int s = 24; s >= 0; s -= 8) Out += static_cast<char>((V >> s) & 0xFF);
}

void PutChunk(std::string& Out, const char* Type, const std::string& Data) {
  PutBE32(Out, static_cast<uint32_t>(Data.size()));
  std::string Body = std::string(Type, 4) + Data;
  Out += Body;
  // The checksum covers the type and the data but not the length, and the length counts the data
  // alone.
  PutBE32(Out, Crc32(reinterpret_cast<const uint8_t*>(Body.data()), Body.size()));
}

// zlib stream of stored deflate blocks (at most 65,535 bytes each) with its Adler-32.
std::string StoredZlib(const std::string& Raw) {
  std::string Out = "\x78\x01";
  size_t Pos = 0;
  // Each block carries its length and the complement, low byte first. 70,000 bytes become blocks
  // of 65,535 and 4,465; only the second is marked last. Testing at the end gives empty input its
  // one final block.
  do {
    const size_t Len = std::min<size_t>(65535, Raw.size() - Pos);
    const bool Last = Pos + Len == Raw.size();
    Out += static_cast<char>(Last ? 1 : 0);
    Out += static_cast<char>(Len & 0xFF);
    Out += static_cast<char>(Len >> 8);
    Out += static_cast<char>(~Len & 0xFF);
    Out += static_cast<char>((~Len >> 8) & 0xFF);
    Out.append(Raw, Pos, Len);
    Pos += Len;
  } while (Pos < Raw.size());
  uint32_t A = 1, B = 0;
  for (unsigned char C : Raw) {
    A = (A + C) % 65521;
    B = (B + A) % 65521;
  }
  PutBE32(Out, (B << 16) | A);
  return Out;
}

}  // namespace

uint32_t Crc32(const uint8_t* Data, size_t Size, uint32_t Crc) {
  static const std::array<uint32_t, 256> Table = MakeCrcTable();
  // Undoes the closing inversion of an earlier result, so passing that result as Crc continues the
  // checksum over further data.
  uint32_t C = Crc ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < Size; ++i) C = Table[(C ^ Data[i]) & 0xFF] ^ (C >> 8);
  return C ^ 0xFFFFFFFFu;
}

std::string EncodePng(int Width, int Height, bool Rgb, const std::vector<uint8_t>& Pixels) {
  const size_t RowBytes = static_cast<size_t>(Width) * (Rgb ? 3 : 1);
  if (Width <= 0 || Height <= 0 || Pixels.size() != RowBytes * static_cast<size_t>(Height))
    throw std::invalid_argument("PNG picture size does not match its pixels");
  std::string Raw;
  Raw.reserve((RowBytes + 1) * static_cast<size_t>(Height));
  for (int y = 0; y < Height; ++y) {
    Raw += '\0';  // filter: none
    Raw.append(reinterpret_cast<const char*>(Pixels.data()) + y * RowBytes, RowBytes);
  }
  std::string Header;
  PutBE32(Header, static_cast<uint32_t>(Width));
  PutBE32(Header, static_cast<uint32_t>(Height));
  Header += '\x08';                  // bit depth
  Header += Rgb ? '\x02' : '\x00';   // colour type: RGB or grey
  // The explicit length is needed: without it the string would end at the first zero byte.
  Header += std::string("\0\0\0", 3);  // deflate, adaptive filters, no interlace
  std::string Out = "\x89PNG\r\n\x1a\n";
  PutChunk(Out, "IHDR", Header);
  PutChunk(Out, "IDAT", StoredZlib(Raw));
  PutChunk(Out, "IEND", "");
  return Out;
}

void WritePng(const std::string& FileName, int Width, int Height, bool Rgb,
              const std::vector<uint8_t>& Pixels) {
  WriteFileAtomically(FileName, EncodePng(Width, Height, Rgb, Pixels));
}

}  // namespace orvo
