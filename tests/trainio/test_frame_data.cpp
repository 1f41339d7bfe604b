// Frame files read whole or refused: an interlaced PNG is decoded in all its passes to the very
// samples of the plain file, and image data that ends before the picture, goes on beyond it or
// draws a warning from the decoder is refused with the file named; a TIFF page likewise, with
// its page named.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "trainio/png_file.h"
#include "trainio/tiff_file.h"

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

// --- TIFF files made with libtiff --------------------------------------------------------------

std::string FileBytes(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// A page's strip as stored: its tags and the strip's data.
struct TTiffStrip {
  int Bits = 16;
  uint16_t Compression = COMPRESSION_NONE;
  uint16_t Predictor = PREDICTOR_NONE;
  std::string Data;
};

void SetPageTags(TIFF* T, int Width, int Height, const TTiffStrip& S) {
  TIFFSetField(T, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Width));
  TIFFSetField(T, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(Height));
  TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, S.Bits);
  TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(Height));
  TIFFSetField(T, TIFFTAG_COMPRESSION, S.Compression);
  if (S.Predictor != PREDICTOR_NONE) TIFFSetField(T, TIFFTAG_PREDICTOR, S.Predictor);
}

// F's samples as libtiff compresses them into one strip.
TTiffStrip Encoded(const TFixture& F, uint16_t Compression, uint16_t Predictor = PREDICTOR_NONE) {
  const fs::path File = fs::temp_directory_path() / ("orvo-strip-" + std::to_string(::getpid()));
  TTiffStrip S{16, Compression, Predictor, ""};
  TIFF* T = TIFFOpen(File.c_str(), "wl");
  SetPageTags(T, F.Width, F.Height, S);
  std::vector<uint16_t> Samples = F.Samples;  // libtiff may difference them in place
  TIFFWriteEncodedStrip(T, 0, Samples.data(), static_cast<tmsize_t>(2 * Samples.size()));
  TIFFClose(T);
  T = TIFFOpen(File.c_str(), "r");
  S.Data.resize(static_cast<size_t>(TIFFGetStrileByteCount(T, 0)));
  TIFFReadRawStrip(T, 0, S.Data.data(), static_cast<tmsize_t>(S.Data.size()));
  TIFFClose(T);
  fs::remove(File);
  return S;
}

// F's samples as they are stored uncompressed (little-endian), with Extra bytes after them.
TTiffStrip Stored(const TFixture& F, const std::string& Extra = "") {
  std::string Data(reinterpret_cast<const char*>(F.Samples.data()), 2 * F.Samples.size());
  return {16, COMPRESSION_NONE, PREDICTOR_NONE, Data + Extra};
}

// PackBits data of 153,500 bytes as they are and a run of 128 bytes: 28 beyond a frame.
std::string PackBitsRunAcrossTheEnd() {
  std::string Data;
  for (int Left = 153500; Left > 0; Left -= 128) {
    const int n = std::min(Left, 128);
    Data += static_cast<char>(n - 1);
    Data += std::string(static_cast<size_t>(n), '\x11');
  }
  return Data + static_cast<char>(-127) + '\x22';
}

// PackBits data of exactly a frame's 153,600 bytes in literal runs of 100 bytes: every row of
// 640 bytes ends inside a run, where each row must be packed on its own.
std::string PackBitsRunsAcrossRows() {
  std::string Data;
  for (int Left = 153600; Left > 0; Left -= 100) {
    Data += static_cast<char>(99);
    Data += std::string(100, '\x11');
  }
  return Data;
}

// A little-endian TIFF of 320 x 240 pages, one strip each, as the strips are given.
std::string TiffOf(const std::vector<TTiffStrip>& Pages) {
  const fs::path File = fs::temp_directory_path() / ("orvo-pages-" + std::to_string(::getpid()));
  TIFF* T = TIFFOpen(File.c_str(), "wl");
  for (const TTiffStrip& S : Pages) {
    SetPageTags(T, 320, 240, S);
    TIFFWriteRawStrip(T, 0, const_cast<char*>(S.Data.data()), static_cast<tmsize_t>(S.Data.size()));
    TIFFWriteDirectory(T);
  }
  TIFFClose(T);
  std::string Bytes = FileBytes(File);
  fs::remove(File);
  return Bytes;
}

// --- the table ----------------------------------------------------------------------------------

enum class TFormat { fPng, fTiff };

struct TFrameCase {
  const char* Name;
  TFormat Format;
  std::function<std::string()> Bytes;  // the file
  TFixture Picture;                    // what it holds: a TIFF's pages one after another
  const char* Refusal;                 // part of the reason it is refused, nullptr: it is read
};

// The file's picture: a PNG's, or a TIFF's pages one after another (the size of the last).
TFixture ReadFrameFile(const fs::path& File, TFormat Format) {
  if (Format == TFormat::fPng) {
    TPngPicture P = ReadPng(File);
    return {P.Width, P.Height, std::move(P.Samples)};
  }
  TTiffReader R(File);
  TFixture F{0, 0, {}};
  std::vector<uint16_t> Page;
  do {
    R.ReadSamples(Page);
    F.Width = R.Page().Width, F.Height = R.Page().Height;
    F.Samples.insert(F.Samples.end(), Page.begin(), Page.end());
  } while (R.NextPage());
  return F;
}

TEST(FrameFiles, ReadWholeOrRefusedNamingTheFile) {
  const TFixture Frame = Ramp(320, 240), Small = Ramp(5, 3), Odd = Ramp(7, 9), Dot = Ramp(1, 1);
  const std::string Raw = RawRows(Frame);
  const std::string Row = Raw.substr(0, 1 + 2 * 320);
  const std::string Stream = Deflated(Raw);
  const TFrameCase Cases[] = {
      {"PNG, plain, as libpng writes it", TFormat::fPng,
       [&] { return LibpngWritten(Frame, false); }, Frame, nullptr},
      {"PNG, interlaced 320 x 240", TFormat::fPng, [&] { return LibpngWritten(Frame, true); },
       Frame, nullptr},
      {"PNG, interlaced 5 x 3 (passes without columns)", TFormat::fPng,
       [&] { return LibpngWritten(Small, true); }, Small, nullptr},
      {"PNG, interlaced 7 x 9", TFormat::fPng, [&] { return LibpngWritten(Odd, true); }, Odd,
       nullptr},
      {"PNG, interlaced 1 x 1 (one pass only)", TFormat::fPng,
       [&] { return LibpngWritten(Dot, true); }, Dot, nullptr},
      {"PNG, image data in three chunks", TFormat::fPng,
       [&] {
         const size_t Third = Stream.size() / 3;
         return PngOf(Frame, Chunk("IDAT", Stream.substr(0, Third)) +
                                 Chunk("IDAT", Stream.substr(Third, Third)) +
                                 Chunk("IDAT", Stream.substr(2 * Third)) + Chunk("IDAT", ""));
       },
       Frame, nullptr},
      {"PNG, a row beyond the picture", TFormat::fPng,
       [&] { return PngOf(Frame, Chunk("IDAT", Deflated(Raw + Row))); }, Frame, "over-long"},
      {"PNG, 200 MB beyond the picture", TFormat::fPng,
       [&] { return PngOf(Frame, Chunk("IDAT", Deflated(Raw, size_t(200) << 20))); }, Frame,
       "over-long"},
      {"PNG, a row short", TFormat::fPng,
       [&] {
         return PngOf(Frame, Chunk("IDAT", Deflated(Raw.substr(0, Raw.size() - Row.size()))));
       },
       Frame, "short"},
      {"PNG, interlaced header over plain rows", TFormat::fPng,
       [&] { return Header(320, 240, true) + Chunk("IDAT", Stream) + Chunk("IEND", ""); }, Frame,
       "short"},
      {"PNG, bytes after the compressed stream", TFormat::fPng,
       [&] { return PngOf(Frame, Chunk("IDAT", Stream + "more")); }, Frame,
       "goes on after the end of its compressed stream"},
      {"PNG, compressed stream without its end", TFormat::fPng,
       [&] { return PngOf(Frame, Chunk("IDAT", Stream.substr(0, Stream.size() - 4))); }, Frame,
       "has no end of its compressed stream"},
      {"PNG, image data after a later chunk", TFormat::fPng,
       [&] {
         const size_t Half = Stream.size() / 2;
         return PngOf(Frame, Chunk("IDAT", Stream.substr(0, Half)) + Chunk("tEXt", "a\0b") +
                                 Chunk("IDAT", Stream.substr(Half)));
       },
       Frame, "after the chunks that follow its image data"},
      {"PNG, no image data", TFormat::fPng, [&] { return PngOf(Frame, Chunk("tEXt", "a\0b")); },
       Frame, "IEND: out of place"},
      {"PNG, a damaged chunk after the image data (a warning of libpng)", TFormat::fPng,
       [&] {
         return PngOf(Frame, Chunk("IDAT", Stream) + Chunk("tEXt", std::string("a\0b", 3), true));
       },
       Frame, "CRC error"},
      {"PNG, bytes after the end chunk", TFormat::fPng,
       [&] { return PngOf(Frame, Chunk("IDAT", Stream)) + "x"; }, Frame,
       "1 bytes after its end chunk"},
  };
  // TIFF: two pages; the second one is at fault where one is.
  TFixture Next = Frame;
  for (uint16_t& V : Next.Samples) ++V;
  TFixture Pages = Frame;
  Pages.Samples.insert(Pages.Samples.end(), Next.Samples.begin(), Next.Samples.end());
  const TFixture Longer = Ramp(320, 241), Shorter = Ramp(320, 239);
  const std::string RowLE(2 * 320, '\x5A');
  const auto Second = [&](TTiffStrip S) { return [&, S] { return TiffOf({Stored(Frame), S}); }; };
  const TFrameCase TiffCases[] = {
      {"TIFF, read", TFormat::fTiff,
       [&] {
         return TiffOf(
             {Stored(Frame), Encoded(Next, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL)});
       },
       Pages, nullptr},
      {"TIFF, LZW and PackBits read", TFormat::fTiff,
       [&] {
         return TiffOf({Encoded(Frame, COMPRESSION_LZW), Encoded(Next, COMPRESSION_PACKBITS)});
       },
       Pages, nullptr},
      {"TIFF, uncompressed, a row beyond", TFormat::fTiff, Second(Stored(Frame, RowLE)), Pages,
       "over-long"},
      {"TIFF, uncompressed, a row short", TFormat::fTiff, Second(Stored(Shorter)), Pages, ""},
      // libtiff takes a single uncompressed strip that looks short for a bogus length and reads
      // the picture's size from where the strip starts: here the last sample from the directory.
      {"TIFF, uncompressed, a sample short (a byte count libtiff guesses)", TFormat::fTiff,
       Second(
           {16, COMPRESSION_NONE, PREDICTOR_NONE, Stored(Frame).Data.substr(0, 2 * 320 * 240 - 2)}),
       Pages, "StripByteCounts"},
      {"TIFF, Deflate, a row beyond", TFormat::fTiff,
       Second(Encoded(Longer, COMPRESSION_ADOBE_DEFLATE)), Pages, "over-long"},
      {"TIFF, Deflate and predictor, a row beyond", TFormat::fTiff,
       Second(Encoded(Longer, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL)), Pages,
       "over-long"},
      {"TIFF, Deflate, 20 MB beyond", TFormat::fTiff,
       Second({16, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE,
               Deflated(Stored(Frame).Data, size_t(20) << 20)}),
       Pages, "over-long"},
      {"TIFF, Deflate, 200 MB beyond (more data than rows need)", TFormat::fTiff,
       Second({16, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE,
               Deflated(Stored(Frame).Data, size_t(200) << 20)}),
       Pages, "over-long"},
      {"TIFF, Deflate, a row short", TFormat::fTiff,
       Second(Encoded(Shorter, COMPRESSION_ADOBE_DEFLATE)), Pages, ""},
      {"TIFF, LZW, a row beyond", TFormat::fTiff, Second(Encoded(Longer, COMPRESSION_LZW)), Pages,
       "over-long"},
      {"TIFF, LZW, a row short", TFormat::fTiff, Second(Encoded(Shorter, COMPRESSION_LZW)), Pages,
       ""},
      {"TIFF, PackBits, a row beyond", TFormat::fTiff,
       Second(Encoded(Longer, COMPRESSION_PACKBITS)), Pages, "over-long"},
      {"TIFF, PackBits, a run across the end (a warning of libtiff)", TFormat::fTiff,
       Second({16, COMPRESSION_PACKBITS, PREDICTOR_NONE, PackBitsRunAcrossTheEnd()}), Pages,
       "Discarding"},
      {"TIFF, PackBits, runs across the rows' ends (read whole and row by row differently)",
       TFormat::fTiff, Second({16, COMPRESSION_PACKBITS, PREDICTOR_NONE, PackBitsRunsAcrossRows()}),
       Pages, "a PackBits run goes on past the end of a row"},
      {"TIFF, PackBits, a row short", TFormat::fTiff,
       Second(Encoded(Shorter, COMPRESSION_PACKBITS)), Pages, "Not enough data"},
      {"TIFF, an 8-bit page among 16-bit pages", TFormat::fTiff,
       Second({8, COMPRESSION_NONE, PREDICTOR_NONE, std::string(320 * 240, '\x11')}), Pages,
       "only pages of 16-bit samples"},
  };
  const fs::path Dir =
      fs::temp_directory_path() / ("orvo-frame-data-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  std::vector<const TFrameCase*> All;
  for (const TFrameCase& C : Cases) All.push_back(&C);
  for (const TFrameCase& C : TiffCases) All.push_back(&C);
  for (const TFrameCase* Case : All) {
    const TFrameCase& C = *Case;
    const fs::path File = Dir / (C.Format == TFormat::fPng ? "frame.png" : "frames.tif");
    std::ofstream(File, std::ios::binary | std::ios::trunc) << C.Bytes();
    try {
      const TFixture P = ReadFrameFile(File, C.Format);
      EXPECT_EQ(C.Refusal, nullptr) << C.Name << " was read";
      EXPECT_EQ(P.Width, C.Picture.Width) << C.Name;
      EXPECT_EQ(P.Height, C.Picture.Height) << C.Name;
      EXPECT_TRUE(P.Samples == C.Picture.Samples) << C.Name << ": other samples";
    } catch (const std::runtime_error& E) {
      const std::string What = E.what();
      ASSERT_NE(C.Refusal, nullptr) << C.Name << ": " << What;
      EXPECT_EQ(What.rfind(File.string() + ": ", 0), 0u) << C.Name << ": " << What;
      EXPECT_NE(What.find(C.Refusal), std::string::npos) << C.Name << ": " << What;
      if (C.Format == TFormat::fTiff) {
        EXPECT_NE(What.find(": page 1: "), std::string::npos) << C.Name << ": " << What;
      }
    }
  }
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace orvo
