#include "trainio/tiff_file.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "shell/file_access.h"
#include "shell/text_format.h"
#include "shell/work_sharing.h"
#include "trainio/inflate_check.h"

namespace orvo {

namespace {

// No single allocation of libtiff's for one file exceeds this: a page of 4096 x 4096 16-bit
// samples in one strip. Sizes and counts that a file claims beyond it are refused by libtiff.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t(32) << 20;
// Above this many bytes of samples a file is written as BigTIFF (a classic TIFF's offsets end
// at 4 GiB; the margin covers the directories and incompressible pages).
constexpr uint64_t kClassicTiffSampleBytes = uint64_t(7) << 29;  // 3.5 GiB

// The first error libtiff reports for a file is kept as the reason. The reader keeps its warnings
// too (KeepReaderWarning: while strips are decoded a warning is a refusal, and so is one about
// the strips while a page's directory is read); the writer drops them.
int KeepFirst(TIFF*, void* User, const char*, const char* Format, va_list Args) {
  std::string& Text = *static_cast<std::string*>(User);
  if (Text.empty()) {
    char Line[512];
    std::vsnprintf(Line, sizeof Line, Format, Args);
    Text = Line;
  }
  return 1;  // handled: libtiff's global handler (stderr) stays silent
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// Whether a warning of libtiff's is about where a page's image data lies: it then guessed the
// strips' lengths or places ("Bogus "StripByteCounts" field, ignoring and calculating from
// imagelength", a missing StripByteCounts) and would read the picture from bytes the file does
// not give it. Other directory warnings (a private tag it does not know) leave the data alone.
bool NamesTheStrips(const std::string& Warning) {
  return Warning.find("StripByteCounts") != std::string::npos ||
         Warning.find("StripOffsets") != std::string::npos;
}

// Open options with the error handlers writing into Error (and Warning) and libtiff's
// allocations capped.
struct TOpenOptions {
  // The warnings go to Warning (with User), or are dropped.
  explicit TOpenOptions(std::string& Error, TIFFErrorHandlerExtR Warning = DropWarning,
                        void* User = nullptr)
      : Options(TIFFOpenOptionsAlloc()) {
    if (!Options) throw std::bad_alloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(Options, kMaxTiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(Options, KeepFirst, &Error);
    TIFFOpenOptionsSetWarningHandlerExtR(Options, Warning, User);
  }
  ~TOpenOptions() { TIFFOpenOptionsFree(Options); }
  TIFFOpenOptions* Options;
};

struct TTiffCloser {
  void operator()(TIFF* Tiff) const { TIFFClose(Tiff); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

toff_t SeekTo(uint64_t& Pos, uint64_t Size, toff_t Offset, int Whence) {
  const uint64_t Base = Whence == SEEK_CUR ? Pos : Whence == SEEK_END ? Size : 0;
  const int64_t Delta = static_cast<int64_t>(Offset);  // toff_t carries a signed offset
  if (Delta < 0 && static_cast<uint64_t>(-Delta) > Base) return static_cast<toff_t>(-1);
  Pos = Base + static_cast<uint64_t>(Delta);
  return Pos;
}

int NoMap(thandle_t, void**, toff_t*) {
  return 0;
}
void NoUnmap(thandle_t, void*, toff_t) {}
int NoClose(thandle_t) {
  return 0;
}

// --- writing into memory ------------------------------------------------------------------------

struct TSink {
  std::string Out;
  uint64_t Pos = 0;
  std::string Error;
};

tmsize_t SinkWrite(thandle_t H, void* Data, tmsize_t Size) {
  auto& S = *static_cast<TSink*>(H);
  try {
    if (S.Pos + static_cast<uint64_t>(Size) > S.Out.size())
      S.Out.resize(static_cast<size_t>(S.Pos + static_cast<uint64_t>(Size)));
  } catch (const std::bad_alloc&) {
    if (S.Error.empty()) S.Error = "not enough memory for the file";
    return -1;
  }
  std::memcpy(S.Out.data() + S.Pos, Data, static_cast<size_t>(Size));
  S.Pos += static_cast<uint64_t>(Size);
  return Size;
}

tmsize_t SinkRead(thandle_t H, void* Data, tmsize_t Size) {
  auto& S = *static_cast<TSink*>(H);
  if (S.Pos >= S.Out.size()) return 0;
  const size_t N = std::min<size_t>(static_cast<size_t>(Size), S.Out.size() - S.Pos);
  std::memcpy(Data, S.Out.data() + S.Pos, N);
  S.Pos += N;
  return static_cast<tmsize_t>(N);
}

toff_t SinkSeek(thandle_t H, toff_t Offset, int Whence) {
  auto& S = *static_cast<TSink*>(H);
  return SeekTo(S.Pos, S.Out.size(), Offset, Whence);
}

toff_t SinkSize(thandle_t H) {
  return static_cast<TSink*>(H)->Out.size();
}

[[noreturn]] void EncodingFailed(const TSink& S, const char* What) {
  throw std::runtime_error(std::string("TIFF encoding failed: ") +
                           (S.Error.empty() ? What : S.Error));
}

}  // namespace

// --- reading from a file or from memory ---------------------------------------------------------

struct TTiffReader::TState {
  std::string Source;
  int Handle = -1;  // the file read, or -1 when reading Bytes
  std::string_view Bytes;
  uint64_t Size = 0;
  uint64_t Pos = 0;
  std::string Error;               // the first fault libtiff reported
  std::string Warning;             // the first warning since it was last emptied
  std::string StripWarning;        // the first warning about the strips since it was last emptied
  std::vector<unsigned char> Raw;  // a strip's data as stored, to check its length
  std::vector<uint16_t> Rows;      // a strip's rows, inflated or decoded by libtiff
  TIFF* Tiff = nullptr;
  ~TState() {
    if (Tiff) TIFFClose(Tiff);
    if (Handle >= 0) ::close(Handle);
  }
};

namespace {

tmsize_t SourceRead(thandle_t H, void* Data, tmsize_t Size) {
  auto& S = *static_cast<TTiffReader::TState*>(H);
  if (S.Handle < 0) {
    if (S.Pos >= S.Bytes.size()) return 0;
    const size_t N = std::min<size_t>(static_cast<size_t>(Size), S.Bytes.size() - S.Pos);
    std::memcpy(Data, S.Bytes.data() + S.Pos, N);
    S.Pos += N;
    return static_cast<tmsize_t>(N);
  }
  tmsize_t Done = 0;
  while (Done < Size) {
    const ssize_t N = ::pread(S.Handle, static_cast<char*>(Data) + Done,
                              static_cast<size_t>(Size - Done), static_cast<off_t>(S.Pos));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return -1;
    if (N == 0) break;
    Done += N;
    S.Pos += static_cast<uint64_t>(N);
  }
  return Done;
}

tmsize_t SourceWrite(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SourceSeek(thandle_t H, toff_t Offset, int Whence) {
  auto& S = *static_cast<TTiffReader::TState*>(H);
  return SeekTo(S.Pos, S.Size, Offset, Whence);
}

toff_t SourceSize(thandle_t H) {
  return static_cast<TTiffReader::TState*>(H)->Size;
}

// The reader's warnings: the first one is kept, and the first about the strips as well.
int KeepReaderWarning(TIFF*, void* User, const char*, const char* Format, va_list Args) {
  auto& S = *static_cast<TTiffReader::TState*>(User);
  char Line[512];
  std::vsnprintf(Line, sizeof Line, Format, Args);
  if (S.Warning.empty()) S.Warning = Line;
  if (S.StripWarning.empty() && NamesTheStrips(Line)) S.StripWarning = Line;
  return 1;
}

int Clamped(uint32_t Value) {
  return static_cast<int>(std::min<uint32_t>(Value, INT_MAX));
}

}  // namespace

TTiffReader::TTiffReader(const std::filesystem::path& FileName) : FState(new TState) {
  FState->Source = FileName.string();
  int Handle;
  do {  // O_NONBLOCK: a FIFO does not wait for a writer; it is refused below
    Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (Handle < 0 && errno == EINTR);
  if (Handle < 0) Fail(std::strerror(errno));
  FState->Handle = Handle;
  struct stat Info {};
  if (::fstat(Handle, &Info) != 0) Fail(std::strerror(errno));
  if (!S_ISREG(Info.st_mode)) Fail("not a regular file");
  FState->Size = static_cast<uint64_t>(Info.st_size);
  Open();
}

TTiffReader::TTiffReader(std::string_view Bytes, std::string Source) : FState(new TState) {
  FState->Source = std::move(Source);
  FState->Bytes = Bytes;
  FState->Size = Bytes.size();
  Open();
}

TTiffReader::~TTiffReader() = default;

const std::string& TTiffReader::Source() const {
  return FState->Source;
}

void TTiffReader::Fail(const std::string& Why) const {
  // A file of several pages names the page at fault; libtiff's texts that start with the file's
  // name do not name it twice.
  const bool Pages = FState->Tiff && (FPageIndex > 0 || !LastPage());
  const std::string Prefix = FState->Source + ": ";
  const bool Named = Why.compare(0, Prefix.size(), Prefix) == 0;
  throw std::runtime_error(PrintableName(FState->Source) + ": " +
                           (Pages ? Format("page %d: ", FPageIndex) : "") +
                           (Named ? Why.substr(Prefix.size()) : Why));
}

void TTiffReader::Open() {
  TOpenOptions Options(FState->Error, KeepReaderWarning, FState.get());
  // "m": never map the file; every read goes through SourceRead. "c": a single uncompressed
  // strip is not chopped into strips of libtiff's own, so its stored length stays what the file
  // says and data beyond its rows is seen.
  FState->Tiff =
      TIFFClientOpenExt(FState->Source.c_str(), "rmc", FState.get(), SourceRead, SourceWrite,
                        SourceSeek, NoClose, SourceSize, NoMap, NoUnmap, Options.Options);
  if (!FState->Tiff) Fail(FState->Error.empty() ? "not a TIFF file" : FState->Error);
  ReadPageTags();
}

void TTiffReader::ReadPageTags() {
  // A page whose strips libtiff had to guess is refused: its samples would be read from bytes
  // the file does not give them.
  if (!FState->StripWarning.empty())
    Fail("its strips are not where or as long as the file says (" + FState->StripWarning + ")");
  TIFF* T = FState->Tiff;
  uint32_t Width = 0, Height = 0;
  uint16_t Bits = 1, Samples = 1, Photometric = PHOTOMETRIC_MINISBLACK, Format = SAMPLEFORMAT_UINT,
           Orientation = ORIENTATION_TOPLEFT, Compression = COMPRESSION_NONE;
  TIFFGetField(T, TIFFTAG_IMAGEWIDTH, &Width);
  TIFFGetField(T, TIFFTAG_IMAGELENGTH, &Height);
  TIFFGetFieldDefaulted(T, TIFFTAG_BITSPERSAMPLE, &Bits);
  TIFFGetFieldDefaulted(T, TIFFTAG_SAMPLESPERPIXEL, &Samples);
  TIFFGetField(T, TIFFTAG_PHOTOMETRIC, &Photometric);
  TIFFGetFieldDefaulted(T, TIFFTAG_SAMPLEFORMAT, &Format);
  TIFFGetFieldDefaulted(T, TIFFTAG_ORIENTATION, &Orientation);
  TIFFGetFieldDefaulted(T, TIFFTAG_COMPRESSION, &Compression);
  TTiffPage P;
  P.Width = Clamped(Width);
  P.Height = Clamped(Height);
  P.BitsPerSample = Bits;
  P.SamplesPerPixel = Samples;
  P.Colour = Photometric == PHOTOMETRIC_MINISBLACK   ? TTiffColour::tcMinIsBlack
             : Photometric == PHOTOMETRIC_MINISWHITE ? TTiffColour::tcMinIsWhite
                                                     : TTiffColour::tcColour;
  P.SampleFormat = Format == SAMPLEFORMAT_UINT     ? TTiffSampleFormat::tsUnsigned
                   : Format == SAMPLEFORMAT_INT    ? TTiffSampleFormat::tsSigned
                   : Format == SAMPLEFORMAT_IEEEFP ? TTiffSampleFormat::tsFloat
                                                   : TTiffSampleFormat::tsOther;
  P.Orientation = Orientation;
  P.Compression = Compression;
  P.CompressionKnown = TIFFIsCODECConfigured(Compression) != 0;
  P.Tiled = TIFFIsTiled(T) != 0;
  FPage = P;
}

bool TTiffReader::LastPage() const {
  return TIFFLastDirectory(FState->Tiff) != 0;
}

bool TTiffReader::NextPage() {
  if (LastPage()) return false;
  FState->Error.clear();
  FState->StripWarning.clear();
  ++FPageIndex;
  if (!TIFFReadDirectory(FState->Tiff))
    Fail(FState->Error.empty() ? "the page cannot be read" : FState->Error);
  ReadPageTags();
  return true;
}

void TTiffReader::ReadSamples(std::vector<uint16_t>& Samples) {
  const int64_t Pixels = int64_t(FPage.Width) * FPage.Height;
  if (Pixels > 0 && Pixels <= kMaxTiffPagePixels) Samples.resize(static_cast<size_t>(Pixels));
  ReadSamples(Samples.data(), FPage.Width);
}

uint64_t TTiffReader::PageOffset() const {
  return TIFFCurrentDirOffset(FState->Tiff);
}

void TTiffReader::SeekPage(int Index, uint64_t Offset) {
  FState->Error.clear();
  FPageIndex = Index;
  if (!TIFFSetSubDirectory(FState->Tiff, Offset))
    Fail(FState->Error.empty() ? "the page cannot be read" : FState->Error);
  ReadPageTags();
}

void TTiffReader::ReadSamples(uint16_t* Top, std::ptrdiff_t Step) {
  const TTiffPage& P = FPage;
  if (P.BitsPerSample != 16 || P.SamplesPerPixel != 1 || P.Tiled)
    Fail("only pages of 16-bit samples, one a pixel, in strips are read");
  const int64_t Pixels = int64_t(P.Width) * P.Height;
  if (Pixels <= 0 || Pixels > kMaxTiffPagePixels)
    Fail(Format("is %d x %d, not a picture that is read", P.Width, P.Height));
  TIFF* T = FState->Tiff;
  uint32_t RowsPerStrip = 0;
  TIFFGetFieldDefaulted(T, TIFFTAG_ROWSPERSTRIP, &RowsPerStrip);
  if (RowsPerStrip == 0) Fail("has strips of 0 rows");
  const uint32_t Height = static_cast<uint32_t>(P.Height);
  RowsPerStrip = std::min(RowsPerStrip, Height);
  const uint32_t Strips = TIFFNumberOfStrips(T);
  if (Strips != (Height + RowsPerStrip - 1) / RowsPerStrip)
    Fail(Format("has %u strips for %u rows of %u rows a strip", Strips, Height, RowsPerStrip));
  const size_t Width = static_cast<size_t>(P.Width), RowBytes = Width * sizeof(uint16_t);
  FState->Error.clear();
  for (uint32_t s = 0; s < Strips; ++s) {
    const uint32_t Row = s * RowsPerStrip, Rows = std::min(RowsPerStrip, Height - Row);
    uint16_t* Into = Top + static_cast<std::ptrdiff_t>(Row) * Step;
    if (InflateStrip(s, Rows, Into, Step)) continue;
    const tmsize_t Want = static_cast<tmsize_t>(Rows * RowBytes);
    std::vector<uint16_t>& Decoded = FState->Rows;
    Decoded.resize(Rows * Width);
    FState->Warning.clear();
    const tmsize_t Got = TIFFReadEncodedStrip(T, s, Decoded.data(), Want);
    if (Got != Want)
      Fail(!FState->Error.empty()
               ? FState->Error
               : Format("strip %u holds %lld bytes, %lld expected (truncated or corrupt)", s,
                        static_cast<long long>(Got), static_cast<long long>(Want)));
    if (!FState->Warning.empty()) Fail(Format("strip %u: ", s) + FState->Warning);
    CheckStripLength(s, static_cast<uint64_t>(Want));
    for (uint32_t y = 0; y < Rows; ++y)
      std::copy_n(Decoded.data() + y * Width, Width, Into + static_cast<std::ptrdiff_t>(y) * Step);
  }
}

namespace {

libdeflate_decompressor* ThreadDecompressor() {
  struct TFree {
    void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
  };
  thread_local std::unique_ptr<libdeflate_decompressor, TFree> D(libdeflate_alloc_decompressor());
  return D.get();
}

}  // namespace

// The one-pass read of a strip that libtiff and the length check would read to the same rows:
// Deflate in this machine's byte order (little-endian files here), bits from the high end, no
// predictor or the horizontal one; the stored data a zlib stream of a 32 KiB window that
// inflates to exactly the strip's rows and ends with the stored bytes. False, with nothing
// reported, for anything else.
bool TTiffReader::InflateStrip(uint32_t Strip, uint32_t Rows, uint16_t* Top, std::ptrdiff_t Step) {
  TIFF* T = FState->Tiff;
  if (FPage.Compression != COMPRESSION_ADOBE_DEFLATE && FPage.Compression != COMPRESSION_DEFLATE)
    return false;
  uint16_t FillOrder = FILLORDER_MSB2LSB, Predictor = PREDICTOR_NONE;
  TIFFGetFieldDefaulted(T, TIFFTAG_FILLORDER, &FillOrder);
  TIFFGetFieldDefaulted(T, TIFFTAG_PREDICTOR, &Predictor);
  if (TIFFIsByteSwapped(T) || FillOrder != FILLORDER_MSB2LSB ||
      (Predictor != PREDICTOR_NONE && Predictor != PREDICTOR_HORIZONTAL))
    return false;
  const size_t Width = static_cast<size_t>(FPage.Width), Want = Rows * Width * sizeof(uint16_t);
  const uint64_t Stored = TIFFGetStrileByteCount(T, Strip);
  // Deflate packs at most 1032 bytes into one: a strip claiming more is left to libtiff before
  // its rows are allocated.
  if (Stored < 2 || Stored > 2 * Want + 4096 || Want > 1032 * Stored + 1024) return false;
  std::vector<unsigned char>& Raw = FState->Raw;
  Raw.resize(static_cast<size_t>(Stored));
  FState->Error.clear();
  if (TIFFReadRawStrip(T, Strip, Raw.data(), static_cast<tmsize_t>(Stored)) !=
          static_cast<tmsize_t>(Stored) ||
      Raw[0] != 0x78) {
    FState->Error.clear();
    return false;
  }
  libdeflate_decompressor* D = ThreadDecompressor();
  std::vector<uint16_t>& Inflated = FState->Rows;
  Inflated.resize(Rows * Width);
  size_t Read = 0, Got = 0;
  if (!D ||
      libdeflate_zlib_decompress_ex(D, Raw.data(), Raw.size(), Inflated.data(), Want, &Read,
                                    &Got) != LIBDEFLATE_SUCCESS ||
      Read != Raw.size() || Got != Want)
    return false;
  for (uint32_t y = 0; y < Rows; ++y) {
    const uint16_t* In = Inflated.data() + y * Width;
    uint16_t* Out = Top + static_cast<std::ptrdiff_t>(y) * Step;
    if (Predictor == PREDICTOR_NONE) {
      std::copy_n(In, Width, Out);
      continue;
    }
    uint16_t Sum = 0;  // each sample is kept as its difference to the one before, modulo 2^16
    for (size_t x = 0; x < Width; ++x) Out[x] = Sum = static_cast<uint16_t>(Sum + In[x]);
  }
  return true;
}

namespace {

// The bytes a PackBits strip decodes to, counted up to one beyond Limit. Each row is packed on
// its own: CrossesRow is set for a run that goes on past the end of a row of RowBytes, which
// libtiff decodes one way when it reads the strip whole and another when it reads it row by row.
uint64_t PackBitsLength(const unsigned char* Data, size_t Size, uint64_t Limit, uint64_t RowBytes,
                        bool& CrossesRow) {
  uint64_t Out = 0;
  CrossesRow = false;
  const auto Run = [&](uint64_t Length) {
    if (RowBytes > 0 && Out / RowBytes != (Out + Length - 1) / RowBytes) CrossesRow = true;
    Out += Length;
  };
  for (size_t i = 0; i < Size && Out <= Limit && !CrossesRow;) {
    const int Head = static_cast<signed char>(Data[i++]);
    if (Head >= 0) {  // Head + 1 bytes as they are
      Run(static_cast<uint64_t>(Head) + 1);
      i += static_cast<size_t>(Head) + 1;
    } else if (Head != -128 && i < Size) {  // the next byte 1 - Head times; -128 is no code
      Run(static_cast<uint64_t>(1 - Head));
      ++i;
    }
  }
  return Out;
}

// The bytes a TIFF LZW strip (codes from the high bits, 9 to 12 bits wide, the width growing
// one code early) decodes to, counted up to one beyond Limit or up to its end code. Corrupt is
// set for a code that stands for no string yet.
uint64_t LzwLength(const unsigned char* Data, size_t Size, uint64_t Limit, bool& Corrupt) {
  constexpr int kClear = 256, kEnd = 257, kFirst = 258, kTable = 4096 + 1024;
  uint16_t Length[kTable];
  for (int c = 0; c < 256; ++c) Length[c] = 1;
  uint64_t Out = 0, Bits = 0;
  int Width = 9, Free = kFirst, Previous = -1, Have = 0;
  size_t i = 0;
  Corrupt = false;
  while (Out <= Limit) {
    while (Have < Width && i < Size) Bits = (Bits << 8) | Data[i++], Have += 8;
    if (Have < Width) break;  // the data ends without its end code
    const int Code = static_cast<int>((Bits >> (Have - Width)) & ((1u << Width) - 1));
    Have -= Width;
    if (Code == kEnd) break;
    if (Code == kClear) {
      Width = 9, Free = kFirst, Previous = -1;
      continue;
    }
    if (Code > Free || (Code == Free && Previous < 0) || (Previous >= 0 && Free >= kTable)) {
      Corrupt = true;
      break;
    }
    if (Previous >= 0) {  // a new string: the previous one and one byte more
      Length[Free] = static_cast<uint16_t>(Length[Previous] + 1);
      if (++Free > (1 << Width) - 2 && Width < 12) ++Width;
    }
    Out += Length[Code];
    Previous = Code;
  }
  return Out;
}

}  // namespace

// A strip libtiff decoded to its Want bytes may hold more: libtiff stops at the strip's size and
// drops the rest without a word. The strip's data as stored is measured again for the
// compressions that can tell their length: none, Deflate (bounded inflate), LZW, PackBits.
void TTiffReader::CheckStripLength(uint32_t Strip, uint64_t Want) {
  TIFF* T = FState->Tiff;
  const uint64_t Stored = TIFFGetStrileByteCount(T, Strip);
  const int Compression = FPage.Compression;
  uint16_t FillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(T, TIFFTAG_FILLORDER, &FillOrder);
  const auto Long = [&] {
    Fail(Format("strip %u holds data beyond its %llu bytes of rows (over-long)", Strip,
                static_cast<unsigned long long>(Want)));
  };
  if (Compression == COMPRESSION_NONE) {
    if (Stored > Want) Long();
    return;
  }
  const bool Measured = Compression == COMPRESSION_ADOBE_DEFLATE ||
                        Compression == COMPRESSION_DEFLATE || Compression == COMPRESSION_LZW ||
                        Compression == COMPRESSION_PACKBITS;
  if (!Measured || FillOrder != FILLORDER_MSB2LSB) return;
  if (Stored > 2 * Want + 4096)
    Fail(Format(
        "strip %u holds %llu bytes of compressed data, more than %llu bytes of rows can "
        "need (over-long)",
        Strip, static_cast<unsigned long long>(Stored), static_cast<unsigned long long>(Want)));
  std::vector<unsigned char>& Raw = FState->Raw;
  Raw.resize(static_cast<size_t>(Stored));
  FState->Error.clear();
  if (TIFFReadRawStrip(T, Strip, Raw.data(), static_cast<tmsize_t>(Stored)) !=
      static_cast<tmsize_t>(Stored))
    Fail(!FState->Error.empty() ? FState->Error : Format("strip %u cannot be read again", Strip));
  if (Compression == COMPRESSION_PACKBITS) {
    bool CrossesRow = false;
    const uint64_t RowBytes = static_cast<uint64_t>(FPage.Width) * 2;
    if (PackBitsLength(Raw.data(), Raw.size(), Want, RowBytes, CrossesRow) > Want) Long();
    if (CrossesRow) Fail(Format("strip %u: a PackBits run goes on past the end of a row", Strip));
  } else if (Compression == COMPRESSION_LZW) {
    bool Corrupt = false;
    const bool OldStyle = Raw.size() >= 2 && Raw[0] == 0 && (Raw[1] & 1);
    if (!OldStyle && LzwLength(Raw.data(), Raw.size(), Want, Corrupt) > Want) Long();
    if (Corrupt) Fail(Format("strip %u: its LZW codes are corrupt", Strip));
  } else {
    TExactInflate Data(Want);
    if (!Data.Feed(Raw.data(), Raw.size(), false) || !Data.Finish())
      Fail(Format("strip %u ", Strip) + Data.Fault());
  }
}

// --- writing ------------------------------------------------------------------------------------

namespace {

// The pages compressed at a time before they are written: enough for every core, and no more
// compressed pages held than a few megabytes.
constexpr int kPagesPerBatch = 256;

libdeflate_compressor* ThreadCompressor() {
  struct TFree {
    void operator()(libdeflate_compressor* C) const { libdeflate_free_compressor(C); }
  };
  thread_local std::unique_ptr<libdeflate_compressor, TFree> C(
      libdeflate_alloc_compressor(kTiffLevel));
  if (!C) throw std::bad_alloc();
  return C.get();
}

// A page's one strip: each sample as its difference to the one before it in its line (the first
// as it is), modulo 2^16, little-endian, deflated.
void DeflatePage(int Width, int Height, const uint16_t* Top, std::ptrdiff_t Step,
                 std::string& Strip) {
  thread_local std::vector<uint16_t> Differences;
  const size_t W = static_cast<size_t>(Width);
  Differences.resize(W * static_cast<size_t>(Height));
  for (int y = 0; y < Height; ++y) {
    const uint16_t* __restrict Line = Top + y * Step;
    uint16_t* __restrict Out = Differences.data() + static_cast<size_t>(y) * W;
    Out[0] = Line[0];
    for (size_t x = 1; x < W; ++x) Out[x] = static_cast<uint16_t>(Line[x] - Line[x - 1]);
    if constexpr (std::endian::native == std::endian::big)
      for (size_t x = 0; x < W; ++x) Out[x] = __builtin_bswap16(Out[x]);
  }
  const size_t Bytes = Differences.size() * sizeof(uint16_t);
  libdeflate_compressor* C = ThreadCompressor();
  Strip.resize(libdeflate_zlib_compress_bound(C, Bytes));
  const size_t Stored =
      libdeflate_zlib_compress(C, Differences.data(), Bytes, Strip.data(), Strip.size());
  if (Stored == 0) throw std::runtime_error("TIFF encoding failed: a page does not compress");
  Strip.resize(Stored);
}

// Pages compressed by Strip (from any thread, in any order), written in order.
std::string EncodePages(int Width, int Height, int Pages,
                        const std::function<void(int Page, std::string& Strip)>& Strip) {
  if (Width <= 0 || Height <= 0 || Pages <= 0)
    throw std::invalid_argument("a TIFF file needs at least one page of at least one sample");
  const size_t Pixels = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  const uint64_t SampleBytes = uint64_t(Pixels) * sizeof(uint16_t) * static_cast<uint64_t>(Pages);
  TSink S;
  TTiffHandle T;
  {
    TOpenOptions Options(S.Error);
    T.reset(TIFFClientOpenExt("memory", SampleBytes > kClassicTiffSampleBytes ? "w8l" : "wl", &S,
                              SinkRead, SinkWrite, SinkSeek, NoClose, SinkSize, NoMap, NoUnmap,
                              Options.Options));
  }
  if (!T) EncodingFailed(S, "libtiff cannot start the file");
  std::vector<std::string> Strips(static_cast<size_t>(std::min(Pages, kPagesPerBatch)));
  for (int First = 0; First < Pages; First += kPagesPerBatch) {
    const int Count = std::min(kPagesPerBatch, Pages - First);
    ShareWorkInOrder(Count, ProcessCores(),
                     [&](int k, int) { Strip(First + k, Strips[static_cast<size_t>(k)]); });
    for (int k = 0; k < Count; ++k) {
      const int p = First + k;
      TIFF* H = T.get();
      TIFFSetField(H, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(H, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(std::min(p, 65535)),
                   static_cast<uint16_t>(std::min(Pages, 65535)));
      TIFFSetField(H, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Width));
      TIFFSetField(H, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(Height));
      TIFFSetField(H, TIFFTAG_BITSPERSAMPLE, 16);
      TIFFSetField(H, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(H, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
      TIFFSetField(H, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(H, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(H, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(Height));
      TIFFSetField(H, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      TIFFSetField(H, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      std::string& Data = Strips[static_cast<size_t>(k)];
      const tmsize_t Bytes = static_cast<tmsize_t>(Data.size());
      if (TIFFWriteRawStrip(H, 0, Data.data(), Bytes) != Bytes)
        EncodingFailed(S, "libtiff cannot write a page");
      if (!TIFFWriteDirectory(H)) EncodingFailed(S, "libtiff cannot write a page's directory");
    }
  }
  T.reset();  // closes the file: nothing is left unwritten
  if (!S.Error.empty()) EncodingFailed(S, "");
  return std::move(S.Out);
}

}  // namespace

std::string EncodeTiff16(int Width, int Height, int Pages, const TTiffPageSource& Page) {
  const size_t Pixels =
      static_cast<size_t>(std::max(Width, 0)) * static_cast<size_t>(std::max(Height, 0));
  return EncodePages(Width, Height, Pages, [&](int p, std::string& Strip) {
    thread_local std::vector<uint16_t> Samples;
    Samples.resize(Pixels);
    Page(p, Samples);
    if (Samples.size() != Pixels)
      throw std::invalid_argument("TIFF page size does not match its samples");
    DeflatePage(Width, Height, Samples.data(), Width, Strip);
  });
}

std::string EncodeTiff16(int Width, int Height, int Pages, const TTiffPageRows& Top,
                         std::ptrdiff_t Step) {
  return EncodePages(Width, Height, Pages, [&](int p, std::string& Strip) {
    DeflatePage(Width, Height, Top(p), Step, Strip);
  });
}

void WriteTiff16(const std::filesystem::path& FileName, int Width, int Height, int Pages,
                 const TTiffPageSource& Page) {
  WriteFileAtomically(FileName, EncodeTiff16(Width, Height, Pages, Page));
}

}  // namespace orvo
