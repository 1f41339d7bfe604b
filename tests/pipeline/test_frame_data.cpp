// Frame files read whole or refused: an interlaced PNG is decoded in all its passes to the very
// samples of the plain file, and image data that ends before the picture, goes on beyond it or
// draws a warning from the decoder is refused with the file named.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/png_file.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// A picture of Width x Height 16-bit samples, every one different and every bit used.
struct TFixture {
  int Width, Height;
  std::vector<uint16_t> Samples;
};
TFixture Ramp(int Width, int Height) {
  TFixture F{Width, Height, std::vector<uint16_t>(size_t(Width) * size_t(Height))};
  for (size_t i = 0; i < F.Samples.size(); ++i) F.Samples[i] = static_cast<uint16_t>(i * 4099 + 77);
  return F;
}

// --- PNG files made with libpng and zlib -------------------------------------------------------

void AppendBigEndian(std::string& Out, uint32_t V) {
  for (int s = 24; s >= 0; s -= 8) Out += static_cast<char>(V >> s);
}

std::string Chunk(const char* Type, const std::string& Data, bool BadCrc = false) {
  std::string C;
  AppendBigEndian(C, static_cast<uint32_t>(Data.size()));
  C += std::string(Type, 4) + Data;
  const uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(C.data() + 4), C.size() - 4);
  AppendBigEndian(C, static_cast<uint32_t>(Crc) ^ (BadCrc ? 1u : 0u));
  return C;
}

// The rows of a plain (not interlaced) 16-bit grey picture as they are inflated: each row its
// filter byte 0 and its samples big-endian.
std::string RawRows(const TFixture& F) {
  std::string Raw;
  for (int y = 0; y < F.Height; ++y) {
    Raw += '\0';
    for (int x = 0; x < F.Width; ++x) {
      const uint16_t V = F.Samples[size_t(y) * size_t(F.Width) + size_t(x)];
      Raw += static_cast<char>(V >> 8);
      Raw += static_cast<char>(V & 0xFF);
    }
  }
  return Raw;
}

// Raw followed by Zeros zero bytes as one zlib stream, compressed a piece at a time.
std::string Deflated(const std::string& Raw, size_t Zeros = 0) {
  z_stream Z{};
  deflateInit(&Z, 9);
  std::string Out;
  std::vector<char> Buffer(1 << 16);
  const std::string Zero(1 << 20, '\0');
  auto Feed = [&](const char* Data, size_t Size, int Flush) {
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
    Z.avail_in = static_cast<uInt>(Size);
    do {
      Z.next_out = reinterpret_cast<Bytef*>(Buffer.data());
      Z.avail_out = static_cast<uInt>(Buffer.size());
      deflate(&Z, Flush);
      Out.append(Buffer.data(), Buffer.size() - Z.avail_out);
    } while (Z.avail_out == 0 || Z.avail_in > 0);
  };
  Feed(Raw.data(), Raw.size(), Z_NO_FLUSH);
  for (size_t Left = Zeros; Left > 0; Left -= std::min(Left, Zero.size()))
    Feed(Zero.data(), std::min(Left, Zero.size()), Z_NO_FLUSH);
  Feed(nullptr, 0, Z_FINISH);
  deflateEnd(&Z);
  return Out;
}

std::string Header(int Width, int Height, bool Interlaced = false) {
  std::string H;
  AppendBigEndian(H, static_cast<uint32_t>(Width));
  AppendBigEndian(H, static_cast<uint32_t>(Height));
  H += std::string("\x10\0\0\0", 4) + static_cast<char>(Interlaced ? 1 : 0);
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", H);
}

// A 16-bit grey PNG of F's size whose chunks after the header are Body.
std::string PngOf(const TFixture& F, const std::string& Body) {
  return Header(F.Width, F.Height) + Body + Chunk("IEND", "");
}

// F as libpng writes it, interlaced (Adam7) or not.
std::string LibpngWritten(const TFixture& F, bool Interlaced) {
  std::string Out;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(png_jmpbuf(Png))) throw std::runtime_error("libpng cannot write the fixture");
  png_set_write_fn(
      Png, &Out,
      [](png_structp P, png_bytep Data, png_size_t Size) {
        static_cast<std::string*>(png_get_io_ptr(P))->append(reinterpret_cast<char*>(Data), Size);
      },
      nullptr);
  png_set_IHDR(Png, Info, F.Width, F.Height, 16, PNG_COLOR_TYPE_GRAY,
               Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  const std::string Raw = RawRows(F);  // filter byte, then the row's bytes
  std::vector<png_bytep> Rows(F.Height);
  for (int y = 0; y < F.Height; ++y)
    Rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(Raw.data())) + 1 +
              size_t(y) * (1 + 2 * size_t(F.Width));
  png_write_image(Png, Rows.data());  // every pass of an interlaced picture
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  return Out;
}

// --- the table ----------------------------------------------------------------------------------

struct TFrameCase {
  const char* Name;
  std::function<std::string()> Bytes;  // the file
  TFixture Picture;                    // what it holds
  const char* Refusal;                 // part of the reason it is refused, nullptr: it is read
};

TEST(FrameFiles, ReadWholeOrRefusedNamingTheFile) {
  const TFixture Frame = Ramp(320, 240), Small = Ramp(5, 3), Odd = Ramp(7, 9), Dot = Ramp(1, 1);
  const std::string Raw = RawRows(Frame);
  const std::string Row = Raw.substr(0, 1 + 2 * 320);
  const std::string Stream = Deflated(Raw);
  const TFrameCase Cases[] = {
      {"plain, as libpng writes it", [&] { return LibpngWritten(Frame, false); }, Frame, nullptr},
      {"interlaced 320 x 240", [&] { return LibpngWritten(Frame, true); }, Frame, nullptr},
      {"interlaced 5 x 3 (passes without columns)", [&] { return LibpngWritten(Small, true); },
       Small, nullptr},
      {"interlaced 7 x 9", [&] { return LibpngWritten(Odd, true); }, Odd, nullptr},
      {"interlaced 1 x 1 (one pass only)", [&] { return LibpngWritten(Dot, true); }, Dot, nullptr},
      {"image data in three chunks", [&] {
         const size_t Third = Stream.size() / 3;
         return PngOf(Frame, Chunk("IDAT", Stream.substr(0, Third)) +
                                 Chunk("IDAT", Stream.substr(Third, Third)) +
                                 Chunk("IDAT", Stream.substr(2 * Third)) + Chunk("IDAT", ""));
       }, Frame, nullptr},
      {"a row beyond the picture", [&] { return PngOf(Frame, Chunk("IDAT", Deflated(Raw + Row))); },
       Frame, "over-long"},
      {"200 MB beyond the picture", [&] {
         return PngOf(Frame, Chunk("IDAT", Deflated(Raw, size_t(200) << 20)));
       }, Frame, "over-long"},
      {"a row short", [&] {
         return PngOf(Frame, Chunk("IDAT", Deflated(Raw.substr(0, Raw.size() - Row.size()))));
       }, Frame, "short"},
      {"interlaced header over plain rows", [&] {
         return Header(320, 240, true) + Chunk("IDAT", Stream) + Chunk("IEND", "");
       }, Frame, "short"},
      {"bytes after the compressed stream", [&] {
         return PngOf(Frame, Chunk("IDAT", Stream + "more"));
       }, Frame, "after the end of its compressed image data"},
      {"compressed stream without its end", [&] {
         return PngOf(Frame, Chunk("IDAT", Stream.substr(0, Stream.size() - 4)));
       }, Frame, "has no end"},
      {"image data after a later chunk", [&] {
         const size_t Half = Stream.size() / 2;
         return PngOf(Frame, Chunk("IDAT", Stream.substr(0, Half)) + Chunk("tEXt", "a\0b") +
                                 Chunk("IDAT", Stream.substr(Half)));
       }, Frame, "after the chunks that follow its image data"},
      {"no image data", [&] { return PngOf(Frame, Chunk("tEXt", "a\0b")); }, Frame,
       "IEND: out of place"},
      {"a damaged chunk after the image data (a warning of libpng)", [&] {
         return PngOf(Frame, Chunk("IDAT", Stream) + Chunk("tEXt", std::string("a\0b", 3), true));
       }, Frame, "CRC error"},
      {"bytes after the end chunk", [&] { return PngOf(Frame, Chunk("IDAT", Stream)) + "x"; },
       Frame, "1 bytes after its end chunk"},
  };
  const fs::path Dir = fs::temp_directory_path() / ("orvo-frame-data-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  for (const TFrameCase& C : Cases) {
    const fs::path File = Dir / "frame.png";
    std::ofstream(File, std::ios::binary | std::ios::trunc) << C.Bytes();
    try {
      const TPngPicture P = ReadPng(File);
      EXPECT_EQ(C.Refusal, nullptr) << C.Name << " was read";
      EXPECT_EQ(P.Width, C.Picture.Width) << C.Name;
      EXPECT_EQ(P.Height, C.Picture.Height) << C.Name;
      EXPECT_TRUE(P.Samples == C.Picture.Samples) << C.Name << ": other samples";
    } catch (const std::runtime_error& E) {
      const std::string What = E.what();
      ASSERT_NE(C.Refusal, nullptr) << C.Name << ": " << What;
      EXPECT_EQ(What.rfind(File.string() + ": ", 0), 0u) << C.Name << ": " << What;
      EXPECT_NE(What.find(C.Refusal), std::string::npos) << C.Name << ": " << What;
    }
  }
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace orvo
