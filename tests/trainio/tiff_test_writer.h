// TIFF files as other programs write them, made with libtiff for the tests: any size, depth,
// sample count, photometric, sample format, byte order, compression, strip height or tiling.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvo::testing {

// Bits must be 8 or 16: the writer divides it by 8 for the sample size and has one branch for two
// bytes and one for a single byte.
struct TTiffLayout {
  int Width = 320;
  int Height = 240;
  int Pages = 1;
  int Bits = 16;
  int Samples = 1;
  uint16_t Photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t SampleFormat = SAMPLEFORMAT_UINT;
  uint16_t Compression = COMPRESSION_NONE;
  uint16_t Predictor = PREDICTOR_NONE;
  uint16_t Orientation = ORIENTATION_TOPLEFT;
  // Read only when Tiled is false. The default equals the default Height, so such a page is one
  // strip.
  uint32_t RowsPerStrip = 240;
  bool Tiled = false;  // 16 x 16 tiles
  bool BigEndian = false;
  bool BigTiff = false;
};

// Page p's value of sample i (each pixel has Layout.Samples of them): the page's samples in the
// pattern the caller gives, cut to the sample's bits.
using TSampleValue = std::function<uint32_t(int Page, size_t Sample)>;

inline void WriteTestTiff(const std::filesystem::path& File, const TTiffLayout& S,
                          const TSampleValue& Value) {
  std::string Mode = "w";
  // The letter fixes the file's byte order whatever the host's: "wl" or "wb", and "wb8" for a
  // big-endian BigTIFF.
  Mode += S.BigEndian ? 'b' : 'l';
  if (S.BigTiff) Mode += '8';
  TIFF* T = TIFFOpen(File.c_str(), Mode.c_str());
  if (!T) throw std::runtime_error("cannot write the test TIFF " + File.string());
  const size_t PerRow = static_cast<size_t>(S.Width) * static_cast<size_t>(S.Samples);
  const size_t Bytes = static_cast<size_t>(S.Bits) / 8;
  for (int p = 0; p < S.Pages; ++p) {
    // Tags are set again for each page, because libtiff starts every new directory from its
    // defaults.
    TIFFSetField(T, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(S.Width));
    TIFFSetField(T, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(S.Height));
    TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, S.Bits);
    TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, S.Samples);
    TIFFSetField(T, TIFFTAG_PHOTOMETRIC, S.Photometric);
    TIFFSetField(T, TIFFTAG_SAMPLEFORMAT, S.SampleFormat);
    TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(T, TIFFTAG_COMPRESSION, S.Compression);
    // The predictor tag belongs to the codec, so libtiff knows it only once the compression above
    // is set.
    if (S.Predictor != PREDICTOR_NONE) TIFFSetField(T, TIFFTAG_PREDICTOR, S.Predictor);
    if (S.Orientation != ORIENTATION_TOPLEFT) TIFFSetField(T, TIFFTAG_ORIENTATION, S.Orientation);
    if (S.Photometric == PHOTOMETRIC_PALETTE) {
      // One entry per sample value, 256 for 8 bits, all black. libtiff takes the length from
      // BITSPERSAMPLE, which must therefore be set before, and copies the arrays, so Map may end
      // with this block.
      std::vector<uint16_t> Map(size_t(1) << S.Bits, 0);
      TIFFSetField(T, TIFFTAG_COLORMAP, Map.data(), Map.data(), Map.data());
    }
    std::vector<uint8_t> Picture(PerRow * static_cast<size_t>(S.Height) * Bytes);
    for (size_t i = 0; i < PerRow * static_cast<size_t>(S.Height); ++i) {
      // Index i runs through interleaved samples row by row: with Width 320 and 3 samples, row 1
      // starts at 960. The casts keep the low bits, so 0x12345 becomes 0x2345 at 16 bits.
      const uint32_t V = Value(p, i);
      if (Bytes == 2) {
        const uint16_t W = static_cast<uint16_t>(V);
        std::memcpy(&Picture[2 * i], &W, 2);  // native order: libtiff swaps for the file
      } else {
        Picture[i] = static_cast<uint8_t>(V);
      }
    }
    if (S.Tiled) {
      TIFFSetField(T, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(T, TIFFTAG_TILELENGTH, 16);
      std::vector<uint8_t> Tile(16 * 16 * static_cast<size_t>(S.Samples) * Bytes);
      for (int ty = 0; ty < S.Height; ty += 16)
        for (int tx = 0; tx < S.Width; tx += 16) {
          for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
              for (size_t b = 0; b < static_cast<size_t>(S.Samples) * Bytes; ++b) {
                // Tiles are always full size, so places beyond the picture repeat its last row or
                // column. With Width 20, the tile at tx 16 fills columns 20 to 31 from column 19.
                const int Y = std::min(ty + y, S.Height - 1), X = std::min(tx + x, S.Width - 1);
                Tile[(static_cast<size_t>(y) * 16 + static_cast<size_t>(x)) * S.Samples * Bytes +
                     b] =
                    Picture[(static_cast<size_t>(Y) * PerRow + static_cast<size_t>(X) * S.Samples) *
                                Bytes +
                            b];
              }
          TIFFWriteTile(T, Tile.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0, 0);
        }
    } else {
      // The last strip may be shorter: 240 rows at 100 per strip give 100, 100 and 40. Rows go in
      // ascending order, as compressed strips need.
      TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, S.RowsPerStrip);
      for (int y = 0; y < S.Height; ++y)
        TIFFWriteScanline(T, &Picture[static_cast<size_t>(y) * PerRow * Bytes],
                          static_cast<uint32_t>(y), 0);
    }
    // Ends this page; tags set afterwards belong to the next one.
    TIFFWriteDirectory(T);
  }
  TIFFClose(T);
}

}  // namespace orvo::testing
