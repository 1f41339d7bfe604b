// TIFF files of 16-bit grey pictures through libtiff: a multi-page file written whole (one page a
// picture, Deflate with the horizontal predictor, one strip a page, compressed by libdeflate over
// the program's pool of threads) through the one output helper, and the pages of any TIFF file read
// back one after another through bounded, checked reads, every fault named with the file. The
// reader reads from the file only what a page needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// Fills Samples (Width * Height values, row by row from the top) with page Page's picture. Called
// from several threads at once (each with a Samples of its own), for the pages in any order.
using TTiffPageSource = std::function<void(int Page, std::vector<uint16_t>& Samples)>;
// Page Page's picture line y is the Width samples at the returned address + y * Step (Step < 0
// for rows kept bottom line first, as a frame keeps them); called as TTiffPageSource is.
using TTiffPageRows = std::function<const uint16_t*(int Page)>;

// A multi-page 16-bit grey (min-is-black) TIFF of Pages pages, little-endian; BigTIFF when the
// samples alone come near the 4 GiB a classic TIFF can address. Each page is one strip, Deflate
// (libdeflate at level kTiffLevel) of the samples with the horizontal predictor: the pages are
// compressed over every core, a batch at a time, and written in order. Throws
// std::invalid_argument for a size of zero, std::runtime_error when libtiff refuses, and
// WriteTiff16 EOutputFileError naming the file that cannot be written.
std::string EncodeTiff16(int Width, int Height, int Pages, const TTiffPageSource& Page);
std::string EncodeTiff16(int Width, int Height, int Pages, const TTiffPageRows& Top,
                         std::ptrdiff_t Step);
void WriteTiff16(const std::filesystem::path& FileName, int Width, int Height, int Pages,
                 const TTiffPageSource& Page);
inline constexpr int kTiffLevel = 2;

// How a page's samples are to be read, as its photometric tag says.
enum class TTiffColour {
  tcMinIsBlack,  // grey, 0 is black (also a one-sample page without the tag)
  tcMinIsWhite,  // grey, 0 is white
  tcColour,      // RGB, a palette, YCbCr, CMYK, ...
};
enum class TTiffSampleFormat { tsUnsigned, tsSigned, tsFloat, tsOther };

// What a page's tags say.
struct TTiffPage {
  int Width = 0;
  int Height = 0;
  int BitsPerSample = 0;
  int SamplesPerPixel = 0;
  TTiffColour Colour = TTiffColour::tcMinIsBlack;
  TTiffSampleFormat SampleFormat = TTiffSampleFormat::tsUnsigned;
  int Orientation = 1;           // 1: the first row is the top line, its first sample the left end
  int Compression = 1;           // the TIFF compression code: 1 none, 5 LZW, 8 Deflate, ...
  bool CompressionKnown = true;  // this libtiff decodes the page's compression
  bool Tiled = false;
};

// The largest page ReadSamples reads: 4096 x 4096 samples.
constexpr int64_t kMaxTiffPagePixels = int64_t(4096) * 4096;

// A TIFF file open for reading, positioned on its first page after construction. Every fault
// throws std::runtime_error "<source>: <reason>" (a missing or unreadable file, not a TIFF, a
// broken page chain, a truncated or corrupt strip). libtiff's own allocations are capped, so
// no size a file claims makes it allocate more than a few megabytes at once.
class TTiffReader {
 public:
  explicit TTiffReader(const std::filesystem::path& FileName);
  // Reads from memory; Bytes must outlive the reader.
  TTiffReader(std::string_view Bytes, std::string Source);
  ~TTiffReader();
  TTiffReader(const TTiffReader&) = delete;
  TTiffReader& operator=(const TTiffReader&) = delete;

  const std::string& Source() const;
  int PageIndex() const { return FPageIndex; }  // counted from 0
  const TTiffPage& Page() const { return FPage; }
  bool LastPage() const;
  // Moves to the next page; false after the last one.
  bool NextPage();
  // The current page's samples row by row from the top, Width * Height values. The page must be
  // 16-bit, one sample a pixel, in strips and at most kMaxTiffPagePixels; refused otherwise, and
  // so is a strip whose data decodes to fewer or more bytes than its rows (more: measured on the
  // stored data of uncompressed, Deflate, LZW and PackBits strips) or draws a warning.
  void ReadSamples(std::vector<uint16_t>& Samples);
  // The same into rows anywhere in memory: picture line y is the Width samples at Top + y * Step
  // (Step < 0 for rows kept bottom line first, as a frame keeps them). A Deflate strip of this
  // machine's byte order is inflated once by libdeflate to exactly its rows and its horizontal
  // predictor undone as the rows are put in place; any other strip, and one that does not come
  // to exactly its rows, is read through libtiff and checked as before.
  void ReadSamples(uint16_t* Top, std::ptrdiff_t Step);
  // Where the current page's directory starts in the file, and a move straight to a page found
  // at Offset on an earlier walk of the same file (Index: its number on that walk).
  uint64_t PageOffset() const;
  void SeekPage(int Index, uint64_t Offset);

  struct TState;

 private:
  void Open();
  void ReadPageTags();
  void CheckStripLength(uint32_t Strip, uint64_t Want);
  bool InflateStrip(uint32_t Strip, uint32_t Rows, uint16_t* Top, std::ptrdiff_t Step);
  [[noreturn]] void Fail(const std::string& Why) const;

  std::unique_ptr<TState> FState;
  int FPageIndex = 0;
  TTiffPage FPage;
};

}  // namespace orvo
