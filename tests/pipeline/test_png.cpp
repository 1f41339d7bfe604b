/*
 * Checks the PNG encoders against the decoder: pictures are encoded in memory, decoded and
 * compared sample by sample, and a few header bytes are read straight from the encoded string.
 * Broken files, mostly made by altering one good encoding, go through a temporary folder to
 * ReadPng, whose error must contain the file's path. The last test covers the line order of pixels
 * taken from a frame buffer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <zlib.h>

#include "pipeline/png_file.h"
#include "pipeline/run_report.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

TEST(Png, GreyPicturesAreCompressedAndReadBackExactly) {
  std::vector<uint8_t> Grey(320 * 240, 0);
  for (int x = 0; x < 320; ++x) Grey[100 * 320 + x] = static_cast<uint8_t>(x);
  const std::string P = EncodePng(320, 240, false, Grey);
  EXPECT_EQ(P.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_LT(P.size(), Grey.size() / 20);  // a mostly black frame packs far below its raw size
  const TPngPicture Back = DecodePng(P, "grey.png");
  EXPECT_EQ(Back.Width, 320);
  EXPECT_EQ(Back.Height, 240);
  EXPECT_EQ(Back.BitDepth, 8);
  EXPECT_EQ(Back.Colour, TPngColour::pcGrey);
  EXPECT_EQ(std::vector<uint8_t>(Back.Samples.begin(), Back.Samples.end()), Grey);

  const TPngPicture Rgb = DecodePng(EncodePng(2, 1, true, {1, 2, 3, 4, 5, 6}), "rgb.png");
  EXPECT_EQ(Rgb.Colour, TPngColour::pcRgb);
  EXPECT_TRUE(Rgb.Samples.empty());
  EXPECT_THROW(EncodePng(2, 2, false, {1, 2, 3}), std::invalid_argument);
}

TEST(Png, SixteenBitSamplesKeepEveryBit) {
  std::vector<uint16_t> S(5 * 3);
  const uint16_t Values[] = {0, 1, 255, 256, 0x1234, 0xFFFE, 0xFFFF};
  for (size_t i = 0; i < S.size(); ++i) S[i] = Values[i % 7];
  const std::string P = EncodePng16(5, 3, S);
  // Offset 24 is 8 bytes of signature, 4 of chunk length, 4 of chunk type, then 4 each of width
  // and height.
  EXPECT_EQ(P[24], 16);  // IHDR bit depth
  EXPECT_EQ(P[25], 0);   // grey
  const TPngPicture Back = DecodePng(P, "s.png");
  EXPECT_EQ(Back.BitDepth, 16);
  EXPECT_EQ(Back.Samples, S);
}

TEST(Png, EveryBrokenFileIsRefusedWithItsName) {
  const fs::path Dir = fs::temp_directory_path() / ("orvo-png-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const std::string Good = EncodePng16(320, 240, std::vector<uint16_t>(320 * 240, 700));
  std::string Corrupt = Good;
  Corrupt[Corrupt.size() / 2] ^= 0x5A;  // inside the compressed rows: checksum or data fault
  // A header that claims 16384 x 16384 samples (512 MiB) for the same few bytes of rows.
  std::string Huge = Good;
  for (int Field : {16, 20}) Huge.replace(Field, 4, std::string("\0\0\x40\0", 4));
  // The checksum covers the chunk type and its 13 data bytes, 17 from offset 12, and is stored at
  // 29. It is made anew so that the false size, not a CRC error, is the reason for refusal.
  const uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(Huge.data() + 12), 17);
  for (int i = 0; i < 4; ++i) Huge[29 + i] = static_cast<char>(Crc >> (24 - 8 * i));
  const std::pair<const char*, std::string> Cases[] = {
      {"empty.png", ""},
      {"not-png.png", "P5\n320 240\n65535\n"},
      {"truncated.png", Good.substr(0, Good.size() / 2)},
      {"no-end.png", Good.substr(0, Good.size() - 12)},
      {"corrupt.png", Corrupt},
      {"huge.png", Huge},
  };
  for (const auto& [Name, Bytes] : Cases) {
    std::ofstream(Dir / Name, std::ios::binary) << Bytes;
    try {
      ReadPng(Dir / Name);
      ADD_FAILURE() << Name << " was read";
    } catch (const std::runtime_error& E) {
      EXPECT_NE(std::string(E.what()).find((Dir / Name).string()), std::string::npos) << E.what();
      if (std::string(Name) == "huge.png") {  // refused before its rows are allocated
        EXPECT_NE(std::string(E.what()).find("larger than any picture read"), std::string::npos)
            << E.what();
      }
    }
  }
  EXPECT_THROW(ReadPng(Dir / "missing.png"), std::runtime_error);
  fs::remove_all(Dir);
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
