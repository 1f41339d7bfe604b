// TIFF files of 16-bit grey pages: what the workbench writes is read back to the bit with the
// tags it promises, what other programs write is read in every strip layout and byte order, and
// every broken file is refused with its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "trainio/tiff_file.h"
#include "trainio/tiff_test_writer.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using testing::TTiffLayout;
using testing::WriteTestTiff;

// Page p: a ramp over every bit of a sample, different on every page.
uint16_t RampValue(int Page, size_t i) {
  return static_cast<uint16_t>(i * 13 + static_cast<size_t>(Page) * 4099);
}
std::vector<uint16_t> Ramp(int Page, size_t Count) {
  std::vector<uint16_t> S(Count);
  for (size_t i = 0; i < Count; ++i) S[i] = RampValue(Page, i);
  return S;
}

class TiffFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-tiff-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  // Every page of the reader's file, in order.
  static std::vector<std::vector<uint16_t>> AllPages(TTiffReader& R) {
    std::vector<std::vector<uint16_t>> Pages;
    do {
      Pages.emplace_back();
      R.ReadSamples(Pages.back());
    } while (R.NextPage());
    return Pages;
  }
  fs::path Dir;
};

TEST_F(TiffFiles, WrittenPagesAreDeflatedMinIsBlackStripsReadBackToTheBit) {
  const auto Source = [](int Page, std::vector<uint16_t>& S) { S = Ramp(Page, 320 * 240); };
  const std::string Bytes = EncodeTiff16(320, 240, 3, Source);
  EXPECT_EQ(Bytes.substr(0, 4), std::string("II*\0", 4));  // little-endian classic TIFF
  EXPECT_LT(Bytes.size(), 3 * 320 * 240 * 2 / 4);          // a smooth picture packs well below raw
  TTiffReader R(Bytes, "memory.tif");
  const TTiffPage& P = R.Page();
  EXPECT_EQ(P.Width, 320);
  EXPECT_EQ(P.Height, 240);
  EXPECT_EQ(P.BitsPerSample, 16);
  EXPECT_EQ(P.SamplesPerPixel, 1);
  EXPECT_EQ(P.Colour, TTiffColour::tcMinIsBlack);
  EXPECT_EQ(P.SampleFormat, TTiffSampleFormat::tsUnsigned);
  EXPECT_EQ(P.Compression, COMPRESSION_ADOBE_DEFLATE);
  EXPECT_FALSE(P.Tiled);
  std::vector<uint64_t> Offsets = {R.PageOffset()};
  const auto Pages = AllPages(R);
  ASSERT_EQ(Pages.size(), 3u);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(Pages[p], Ramp(p, 320 * 240)) << p;
  // A reader sent straight to a page reads it and the pages after it; rows go anywhere (here
  // bottom line first, as a frame keeps them).
  TTiffReader Walk(Bytes, "memory.tif");
  while (Walk.NextPage()) Offsets.push_back(Walk.PageOffset());
  TTiffReader Sent(Bytes, "memory.tif");
  Sent.SeekPage(1, Offsets[1]);
  EXPECT_EQ(Sent.PageIndex(), 1);
  std::vector<uint16_t> Flipped(320 * 240);
  Sent.ReadSamples(Flipped.data() + 239 * 320, -320);
  for (int y = 0; y < 240; ++y)
    EXPECT_TRUE(std::equal(Flipped.begin() + (239 - y) * 320, Flipped.begin() + (240 - y) * 320,
                           Pages[1].begin() + y * 320))
        << y;
  ASSERT_TRUE(Sent.NextPage());
  EXPECT_EQ(AllPages(Sent), std::vector<std::vector<uint16_t>>{Pages[2]});

  // The file on disk holds the same bytes; libtiff itself sees the predictor and page numbers.
  WriteTiff16(Dir / "pages.tif", 320, 240, 3, Source);
  TTiffReader FromFile(Dir / "pages.tif");
  EXPECT_EQ(AllPages(FromFile), Pages);
  TIFF* T = TIFFOpen((Dir / "pages.tif").c_str(), "r");
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(T), 3);
  TIFFSetDirectory(T, 2);
  uint16_t Predictor = 0, Page = 0, Of = 0;
  TIFFGetField(T, TIFFTAG_PREDICTOR, &Predictor);
  TIFFGetField(T, TIFFTAG_PAGENUMBER, &Page, &Of);
  EXPECT_EQ(Predictor, PREDICTOR_HORIZONTAL);
  EXPECT_EQ(Page, 2);
  EXPECT_EQ(Of, 3);
  EXPECT_EQ(TIFFNumberOfStrips(T), 1u);
  TIFFClose(T);

  EXPECT_THROW(EncodeTiff16(320, 240, 0, Source), std::invalid_argument);
  EXPECT_THROW(EncodeTiff16(2, 2, 1, [](int, std::vector<uint16_t>& S) { S.assign(3, 0); }),
               std::invalid_argument);
}

// Pages are compressed over every core a batch at a time and written in order: libtiff's own
// scanline reader finds every page of two batches in its place, and rows kept bottom line first
// give the same file.
TEST_F(TiffFiles, PagesCompressedInParallelAreWrittenInOrder) {
  constexpr int kPages = 300, kPixels = 320 * 240;
  const std::string Bytes = EncodeTiff16(
      320, 240, kPages, [](int Page, std::vector<uint16_t>& S) { S = Ramp(Page, kPixels); });
  std::vector<std::vector<uint16_t>> Flipped(kPages);
  for (int p = 0; p < kPages; ++p) {
    const std::vector<uint16_t> S = Ramp(p, kPixels);
    for (int y = 0; y < 240; ++y)
      Flipped[p].insert(Flipped[p].begin(), S.begin() + y * 320, S.begin() + (y + 1) * 320);
  }
  EXPECT_EQ(EncodeTiff16(
                320, 240, kPages,
                [&](int Page) { return Flipped[size_t(Page)].data() + 239 * 320; }, -320),
            Bytes);
  std::ofstream(Dir / "many.tif", std::ios::binary) << Bytes;
  TIFF* T = TIFFOpen((Dir / "many.tif").c_str(), "r");
  ASSERT_NE(T, nullptr);
  std::vector<uint16_t> Line(320);
  int Page = 0;
  do {
    const std::vector<uint16_t> Want = Ramp(Page, kPixels);
    for (uint32_t y = 0; y < 240; ++y) {
      ASSERT_EQ(TIFFReadScanline(T, Line.data(), y, 0), 1);
      ASSERT_TRUE(std::equal(Line.begin(), Line.end(), Want.begin() + y * 320)) << Page << " " << y;
    }
    ++Page;
  } while (TIFFReadDirectory(T));
  TIFFClose(T);
  EXPECT_EQ(Page, kPages);
}

TEST_F(TiffFiles, OtherProgramsLayoutsAreReadToTheBit) {
  const struct {
    const char* Name;
    TTiffLayout Layout;
  } Cases[] = {
      {"uncompressed, 8 rows a strip", {.RowsPerStrip = 8}},
      {"big-endian", {.BigEndian = true}},
      {"big-endian, Deflate, predictor",
       {.Compression = COMPRESSION_ADOBE_DEFLATE,
        .Predictor = PREDICTOR_HORIZONTAL,
        .BigEndian = true}},
      {"LZW, a short last strip", {.Compression = COMPRESSION_LZW, .RowsPerStrip = 100}},
      {"PackBits, one row a strip", {.Compression = COMPRESSION_PACKBITS, .RowsPerStrip = 1}},
      {"BigTIFF, two pages",
       {.Pages = 2, .Compression = COMPRESSION_ADOBE_DEFLATE, .BigTiff = true}},
      // Inflated in one pass (this machine's byte order), as the workbench's own pages are.
      {"Deflate, predictor, 7 rows a strip",
       {.Pages = 2,
        .Compression = COMPRESSION_ADOBE_DEFLATE,
        .Predictor = PREDICTOR_HORIZONTAL,
        .RowsPerStrip = 7}},
      {"old-style Deflate, no predictor",
       {.Compression = COMPRESSION_DEFLATE, .RowsPerStrip = 100}},
  };
  for (const auto& C : Cases) {
    const fs::path File = Dir / "foreign.tif";
    WriteTestTiff(File, C.Layout, [](int p, size_t i) { return RampValue(p, i); });
    TTiffReader R(File);
    const auto Pages = AllPages(R);
    ASSERT_EQ(Pages.size(), static_cast<size_t>(C.Layout.Pages)) << C.Name;
    for (int p = 0; p < C.Layout.Pages; ++p) EXPECT_EQ(Pages[p], Ramp(p, 320 * 240)) << C.Name;
  }
}

TEST_F(TiffFiles, EveryBrokenFileIsRefusedWithItsName) {
  const std::string Good =
      EncodeTiff16(320, 240, 2, [](int p, std::vector<uint16_t>& S) { S = Ramp(p, 320 * 240); });
  std::string Corrupt = Good;
  for (size_t i = 100; i < 400; ++i) Corrupt[i] = static_cast<char>(Corrupt[i] ^ 0x5A);
  // The second page's directory lies at the end: cut there, the first page still reads.
  const std::string SecondPageCut = Good.substr(0, Good.size() - 20);
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Says;  // part of the reason
  } Cases[] = {
      {"empty.tif", "", ""},
      {"not-tiff.tif", "P5\n320 240\n65535\n", ""},
      {"truncated.tif", Good.substr(0, Good.size() / 4), ""},
      {"corrupt.tif", Corrupt, "page 0: "},
      {"cut.tif", SecondPageCut, "page 1: "},
  };
  for (const auto& C : Cases) {
    const fs::path File = Dir / C.Name;
    std::ofstream(File, std::ios::binary) << C.Bytes;
    try {
      TTiffReader R(File);
      AllPages(R);
      ADD_FAILURE() << C.Name << " was read";
    } catch (const std::runtime_error& E) {
      const std::string What = E.what();
      EXPECT_EQ(What.rfind(File.string() + ": ", 0), 0u) << What;
      EXPECT_NE(What.find(C.Says), std::string::npos) << What;
    }
  }
  EXPECT_THROW(TTiffReader{Dir / "missing.tif"}, std::runtime_error);
  EXPECT_THROW(TTiffReader{Dir}, std::runtime_error);  // a folder
}

}  // namespace
}  // namespace orvo
