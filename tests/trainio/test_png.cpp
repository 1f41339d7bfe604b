#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pipeline/run_report.h"
#include "trainio/png_file.h"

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
  G[0] = 7;              // buffer line 0 = bottom picture line
  G[239 * 320 + 5] = 9;  // top picture line
  std::vector<uint8_t> Px = PicturePixels(G);
  EXPECT_EQ(Px[5], 9);
  EXPECT_EQ(Px[239 * 320], 7);
}

// A 16-bit grey picture written by libpng itself with the given filters, interlaced or not, and
// with a text chunk after the image data or not: the files of other programs.
std::string LibpngFile(int Width, int Height, const std::vector<uint16_t>& S, int Filters,
                       bool Interlaced, bool TextAfter) {
  std::string Out;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  png_set_write_fn(
      Png, &Out,
      [](png_structp P, png_bytep D, png_size_t N) {
        static_cast<std::string*>(png_get_io_ptr(P))->append(reinterpret_cast<char*>(D), N);
      },
      [](png_structp) {});
  png_set_IHDR(Png, Info, Width, Height, 16, PNG_COLOR_TYPE_GRAY,
               Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(Png, PNG_FILTER_TYPE_BASE, Filters);
  png_write_info(Png, Info);
  png_set_swap(Png);  // the samples are in this machine's (little-endian) order
  std::vector<png_bytep> Rows;
  for (int y = 0; y < Height; ++y)
    Rows.push_back(reinterpret_cast<png_bytep>(const_cast<uint16_t*>(S.data() + y * Width)));
  png_write_image(Png, Rows.data());
  if (TextAfter) {
    png_text Text{};
    Text.compression = PNG_TEXT_COMPRESSION_NONE;
    Text.key = const_cast<char*>("Comment");
    Text.text = const_cast<char*>("after the rows");
    png_set_text(Png, Info, &Text, 1);
  }
  png_write_end(Png, Info);
  png_destroy_write_struct(&Png, &Info);
  return Out;
}

// Samples of a camera-like picture: a smooth ramp with noise over every bit of a sample.
std::vector<uint16_t> NoisyRamp(int Width, int Height, uint32_t Seed) {
  std::vector<uint16_t> S(static_cast<size_t>(Width) * Height);
  for (size_t i = 0; i < S.size(); ++i) {
    Seed = Seed * 1664525u + 1013904223u;
    S[i] = static_cast<uint16_t>(20000 + 30 * (i % Width) + 7 * (i / Width) + (Seed >> 24) +
                                 (i % 97 == 0 ? 40000 : 0));
  }
  return S;
}

// The one-pass decode reads every filter of PNG (libpng's adaptive choice mixes all five in one
// picture, each filter alone tries its own), in one image data chunk or libpng's many, to the
// samples libpng reads; what it does not read (interlaced, a chunk after the rows, a fault) it
// leaves to libpng, which reads or refuses the file as before.
TEST(Png, TheOnePassDecodeReadsWhatLibpngReads) {
  const int W = 320, H = 240;
  const std::vector<uint16_t> S = NoisyRamp(W, H, 5);
  std::vector<uint16_t> Rows(S.size());
  const auto OnePass = [&](const std::string& File) {
    std::fill(Rows.begin(), Rows.end(), 0);
    return DecodePng16Into(File, W, H, Rows.data(), W);
  };
  for (const int Filters : {PNG_ALL_FILTERS, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP,
                            PNG_FILTER_AVG, PNG_FILTER_PAETH}) {
    const std::string File = LibpngFile(W, H, S, Filters, false, false);
    EXPECT_EQ(DecodePngThroughLibpng(File, "libpng.png").Samples, S) << Filters;
    ASSERT_TRUE(OnePass(File)) << Filters;
    EXPECT_EQ(Rows, S) << Filters;
    EXPECT_EQ(DecodePng(File, "libpng.png").Samples, S) << Filters;
  }
  // The workbench's own file: one chunk of unfiltered rows; frames kept bottom line first.
  const std::string Own = EncodePng16(W, H, S);
  ASSERT_TRUE(OnePass(Own));
  EXPECT_EQ(Rows, S);
  EXPECT_EQ(DecodePngThroughLibpng(Own, "own.png").Samples, S);
  ASSERT_TRUE(DecodePng16Into(Own, W, H, Rows.data() + (H - 1) * W, -W));
  for (int y = 0; y < H; ++y)
    ASSERT_TRUE(
        std::equal(S.begin() + y * W, S.begin() + (y + 1) * W, Rows.begin() + (H - 1 - y) * W));
  EXPECT_EQ(EncodePng16(W, H, Rows.data() + (H - 1) * W, -W), Own);
  // Left to libpng: read the same, or refused in its words.
  for (const std::string& Other : {LibpngFile(W, H, S, PNG_ALL_FILTERS, true, false),
                                   LibpngFile(W, H, S, PNG_ALL_FILTERS, false, true)}) {
    EXPECT_FALSE(OnePass(Other));
    EXPECT_EQ(DecodePng(Other, "other.png").Samples, S);
  }
  EXPECT_FALSE(DecodePng16Into(Own, W, H - 1, Rows.data(), W));  // another size
  std::string BadCrc = Own, BadData = Own, Trailing = Own + "x", BadFilter = Own;
  BadCrc[BadCrc.size() - 13] ^= 1;      // the image data chunk's checksum
  BadData[BadData.size() / 2] ^= 0x20;  // inside the compressed rows
  for (const std::string* Broken : {&BadCrc, &BadData, &Trailing}) {
    EXPECT_FALSE(OnePass(*Broken));
    EXPECT_THROW(DecodePng(*Broken, "broken.png"), std::runtime_error);
  }
}

}  // namespace
}  // namespace orvo
