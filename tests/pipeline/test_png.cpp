#include <gtest/gtest.h>

#include "pipeline/png_writer.h"
#include "pipeline/run_report.h"

namespace orvo {
namespace {

uint32_t BE32(const std::string& S, size_t At) {
  return (uint32_t(uint8_t(S[At])) << 24) | (uint32_t(uint8_t(S[At + 1])) << 16) |
         (uint32_t(uint8_t(S[At + 2])) << 8) | uint32_t(uint8_t(S[At + 3]));
}

TEST(Png, AGreyPictureIsAValidStoredStream) {
  const std::string P = EncodePng(2, 1, false, {0x10, 0xF0});
  EXPECT_EQ(P.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(P.substr(12, 4), "IHDR");
  EXPECT_EQ(BE32(P, 16), 2u);
  EXPECT_EQ(BE32(P, 20), 1u);
  EXPECT_EQ(P[24], 8);  // bit depth
  EXPECT_EQ(P[25], 0);  // grey
  // IDAT: zlib header, one final stored block of 3 bytes (filter byte + 2 pixels), Adler-32.
  const size_t Idat = 8 + 25;
  EXPECT_EQ(P.substr(Idat + 4, 4), "IDAT");
  EXPECT_EQ(P.substr(Idat + 8, 14),
            std::string("\x78\x01\x01\x03\x00\xFC\xFF\x00\x10\xF0\x01\x13\x01\x01", 14));
  EXPECT_EQ(P.substr(P.size() - 8), std::string("\xAE\x42\x60\x82", 4).insert(0, "IEND"));
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
  EXPECT_THROW(EncodePng(2, 2, false, {1, 2, 3}), std::invalid_argument);
}

TEST(Png, PicturesAreWrittenTopLineFirst) {
  TGreyBuffer G{};
  G[0] = 7;                  // buffer line 0 = bottom picture line
  G[239 * 320 + 5] = 9;      // top picture line
  std::vector<uint8_t> Px = PicturePixels(G);
  EXPECT_EQ(Px[5], 9);
  EXPECT_EQ(Px[239 * 320], 7);
}

}  // namespace
}  // namespace orvo
