#include "trainio/png_file.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "shell/file_access.h"
#include "shell/text_format.h"
#include "trainio/inflate_check.h"

namespace orvo {

namespace {

// libpng reports a fault through its error callback, which must not return: it keeps the text
// and jumps back to the setjmp of the call that started the work. No object with a destructor
// lives between that setjmp and the libpng calls.
struct TPngState {
  std::jmp_buf Jump;
  char Error[256] = "";
  char Detail[256] = "";       // a reason worded with figures, before it becomes the error
  std::string* Out = nullptr;  // writing
  std::string_view In;         // reading
  size_t Pos = 0;
  bool ImageData = false;  // reading the rows and what follows them
};

void OnError(png_structp Png, png_const_charp Message) {
  auto* S = static_cast<TPngState*>(png_get_error_ptr(Png));
  std::strncpy(S->Error, Message ? Message : "unknown fault", sizeof S->Error - 1);
  std::longjmp(S->Jump, 1);
}

// Warnings about the header's ancillary chunks are dropped. Once the rows are read, libpng
// warns only about the image data and the chunks after it (extra compressed data, too much
// image data, image data chunks after other chunks, a damaged chunk): the file is not whole, and
// the warning is its refusal.
void OnWarning(png_structp Png, png_const_charp Message) {
  auto* S = static_cast<TPngState*>(png_get_error_ptr(Png));
  if (S->ImageData) png_error(Png, Message ? Message : "a warning about the image data");
}

void OnWrite(png_structp Png, png_bytep Data, png_size_t Size) {
  auto* S = static_cast<TPngState*>(png_get_io_ptr(Png));
  S->Out->append(reinterpret_cast<const char*>(Data), Size);
}

void OnFlush(png_structp) {}

void OnRead(png_structp Png, png_bytep Data, png_size_t Size) {
  auto* S = static_cast<TPngState*>(png_get_io_ptr(Png));
  if (S->In.size() - S->Pos < Size) png_error(Png, "the file ends early (truncated)");
  std::memcpy(Data, S->In.data() + S->Pos, Size);
  S->Pos += Size;
}

// Writes the rows (each RowBytes long, from the top) as a PNG of the given format into Out.
// Returns false with S.Error set when libpng refused.
bool Encode(TPngState& S, int Width, int Height, int BitDepth, int ColourType, const uint8_t* Rows,
            size_t RowBytes) {
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &S, OnError, OnWarning);
  if (!Png) return std::strcpy(S.Error, "out of memory"), false;
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(S.Jump)) {
    png_destroy_write_struct(&Png, &Info);
    return false;
  }
  if (!Info) png_error(Png, "out of memory");
  png_set_write_fn(Png, &S, OnWrite, OnFlush);
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height),
               BitDepth, ColourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  for (int y = 0; y < Height; ++y)
    png_write_row(Png, const_cast<png_bytep>(Rows + static_cast<size_t>(y) * RowBytes));
  png_write_end(Png, nullptr);
  png_destroy_write_struct(&Png, &Info);
  return true;
}

std::string EncodeOrThrow(int Width, int Height, int BitDepth, int ColourType, const uint8_t* Rows,
                          size_t RowBytes) {
  std::string Out;
  TPngState S;
  S.Out = &Out;
  if (!Encode(S, Width, Height, BitDepth, ColourType, Rows, RowBytes))
    throw std::runtime_error(std::string("PNG encoding failed: ") + S.Error);
  return Out;
}

void CheckSize(int Width, int Height, size_t Values, size_t PerPixel) {
  if (Width <= 0 || Height <= 0 ||
      Values != static_cast<size_t>(Width) * static_cast<size_t>(Height) * PerPixel)
    throw std::invalid_argument("PNG picture size does not match its pixels");
}

uint32_t BigEndian32(const char* P) {
  const auto* B = reinterpret_cast<const unsigned char*>(P);
  return uint32_t(B[0]) << 24 | uint32_t(B[1]) << 16 | uint32_t(B[2]) << 8 | B[3];
}

// The bytes the image data inflates to: every row of every pass with its filter byte. An
// interlaced picture keeps its seven passes one after another; an empty pass has no bytes.
uint64_t InflatedImageBytes(png_uint_32 Width, png_uint_32 Height, int BitsPerPixel,
                            bool Interlaced) {
  const auto Rows = [&](uint64_t Columns, uint64_t Count) {
    return Columns == 0 ? 0 : Count * (1 + (Columns * BitsPerPixel + 7) / 8);
  };
  if (!Interlaced) return Rows(Width, Height);
  uint64_t Bytes = 0;
  for (int Pass = 0; Pass < 7; ++Pass)
    Bytes += Rows(PNG_PASS_COLS(Width, Pass), PNG_PASS_ROWS(Height, Pass));
  return Bytes;
}

// Why the file's image data is not exactly its picture, or nullptr. Walks the chunks after the
// signature up to the end chunk and inflates the image data (the IDAT chunks, one after
// another) bounded: the data must inflate to exactly Expected bytes and its compressed stream
// end there, and nothing may follow the end chunk.
const char* ImageDataFault(std::string_view In, uint64_t Expected, char* Why, size_t WhySize) {
  TExactInflate Data(Expected);
  enum { kBefore, kIn, kAfter } Phase = kBefore;
  for (size_t Pos = 8;;) {
    if (Pos == In.size()) return "has no end chunk (IEND)";
    if (In.size() - Pos < 12 || BigEndian32(In.data() + Pos) > In.size() - Pos - 12)
      return "the file ends early (truncated)";
    const std::string_view Type = In.substr(Pos + 4, 4);
    const size_t Next = Pos + 12 + BigEndian32(In.data() + Pos);
    if (Type == "IEND") {
      if (Next == In.size()) break;
      std::snprintf(Why, WhySize, "holds %zu bytes after its end chunk (IEND)", In.size() - Next);
      return Why;
    }
    if (Type == "IDAT") {
      if (Phase == kAfter)
        return "holds image data (IDAT) after the chunks that follow its image data";
      Phase = kIn;
      if (!Data.Feed(In.data() + Pos + 8, Next - Pos - 12)) break;
    } else if (Phase == kIn) {
      Phase = kAfter;
    }
    Pos = Next;
  }
  if (Phase == kBefore) return "holds no image data (IDAT)";
  if (!Data.Finish()) {
    std::snprintf(Why, WhySize, "the image data %s", Data.Fault());
    return Why;
  }
  return nullptr;
}

// The header and the rows of a PNG in memory. Returns false with S.Error set on any fault.
bool Decode(TPngState& S, TPngPicture& P, std::vector<uint8_t>& Rows) {
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &S, OnError, OnWarning);
  if (!Png) return std::strcpy(S.Error, "out of memory"), false;
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(S.Jump)) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    return false;
  }
  if (!Info) png_error(Png, "out of memory");
  if (S.In.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(S.In.data()), 0, 8) != 0)
    png_error(Png, "not a PNG file (bad signature)");
  png_set_read_fn(Png, &S, OnRead);
  // Pictures far larger than any frame are refused before their rows are allocated.
  png_set_user_limits(Png, 16384, 16384);
  png_read_info(Png, Info);
  P.Width = static_cast<int>(png_get_image_width(Png, Info));
  P.Height = static_cast<int>(png_get_image_height(Png, Info));
  P.BitDepth = png_get_bit_depth(Png, Info);
  switch (png_get_color_type(Png, Info)) {
    case PNG_COLOR_TYPE_GRAY:
      P.Colour = TPngColour::pcGrey;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      P.Colour = TPngColour::pcGreyAlpha;
      break;
    case PNG_COLOR_TYPE_RGB:
      P.Colour = TPngColour::pcRgb;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      P.Colour = TPngColour::pcRgbAlpha;
      break;
    default:
      P.Colour = TPngColour::pcPalette;
      break;
  }
  const bool Interlaced = png_get_interlace_type(Png, Info) != PNG_INTERLACE_NONE;
  // 1 pass, or the 7 of an interlaced picture: each pass fills its pixels of the rows.
  const int Passes = png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  const size_t RowBytes = png_get_rowbytes(Png, Info);
  if (RowBytes * static_cast<size_t>(P.Height) > kMaxPngPictureBytes)
    png_error(Png, "the picture is larger than any picture read (64 MiB of samples)");
  const uint64_t Expected =
      InflatedImageBytes(png_get_image_width(Png, Info), png_get_image_height(Png, Info),
                         P.BitDepth * png_get_channels(Png, Info), Interlaced);
  if (const char* Fault = ImageDataFault(S.In, Expected, S.Detail, sizeof S.Detail))
    png_error(Png, Fault);
  Rows.assign(RowBytes * static_cast<size_t>(P.Height), 0);
  S.ImageData = true;
  for (int Pass = 0; Pass < Passes; ++Pass)
    for (int y = 0; y < P.Height; ++y) png_read_row(Png, Rows.data() + y * RowBytes, nullptr);
  png_read_end(Png, nullptr);  // checks the rest of the file up to its end chunk
  png_destroy_read_struct(&Png, &Info, nullptr);
  return true;
}

// --- 16-bit grey through libdeflate -------------------------------------------------------------

void PutBigEndian32(uint32_t Value, char* Out) {
  for (int i = 0; i < 4; ++i) Out[i] = static_cast<char>(Value >> (24 - 8 * i));
}

// A chunk's checksum covers its type and data: the four bytes before Data and Size bytes on.
uint32_t ChunkCrc(const char* Type, size_t Size) {
  return static_cast<uint32_t>(libdeflate_crc32(0, Type, Size + 4));
}

// Each thread keeps its compressor and decompressor (and the decoder's rows) for its next file.
struct TDeflateState {
  struct TFree {
    void operator()(libdeflate_compressor* C) const { libdeflate_free_compressor(C); }
    void operator()(libdeflate_decompressor* D) const { libdeflate_free_decompressor(D); }
  };
  std::unique_ptr<libdeflate_compressor, TFree> Compressor;
  std::unique_ptr<libdeflate_decompressor, TFree> Decompressor;
  std::vector<uint8_t> Rows;  // filtered rows, each with its filter byte
  std::vector<char> Data;     // compressed rows, or image data gathered from several chunks
};

TDeflateState& ThreadDeflate() {
  thread_local TDeflateState State;
  return State;
}

// Picture line y's samples, big-endian, after its filter byte 0.
void PutRow(const uint16_t* __restrict Samples, int Width, uint8_t* __restrict Out) {
  *Out++ = 0;
  for (int x = 0; x < Width; ++x) {
    Out[2 * x] = static_cast<uint8_t>(Samples[x] >> 8);
    Out[2 * x + 1] = static_cast<uint8_t>(Samples[x]);
  }
}

// A line's big-endian samples into place.
void PutSamples(const uint8_t* __restrict Row, int Width, uint16_t* __restrict Out) {
  for (int x = 0; x < Width; ++x) Out[x] = static_cast<uint16_t>(Row[2 * x] << 8 | Row[2 * x + 1]);
}

// The filters of PNG on two bytes a pixel, undone in place: Row holds the filtered bytes, Prior
// the previous line's bytes unfiltered (zeros above the first line). False for a filter type
// PNG does not have.
bool Unfilter(uint8_t Type, uint8_t* Row, const uint8_t* Prior, size_t Bytes) {
  constexpr size_t kPixel = 2;
  switch (Type) {
    case 0:
      return true;
    case 1:
      for (size_t i = kPixel; i < Bytes; ++i)
        Row[i] = static_cast<uint8_t>(Row[i] + Row[i - kPixel]);
      return true;
    case 2:
      for (size_t i = 0; i < Bytes; ++i) Row[i] = static_cast<uint8_t>(Row[i] + Prior[i]);
      return true;
    case 3:
      for (size_t i = 0; i < Bytes; ++i) {
        const unsigned Left = i >= kPixel ? Row[i - kPixel] : 0;
        Row[i] = static_cast<uint8_t>(Row[i] + ((Left + Prior[i]) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < Bytes; ++i) {
        const int A = i >= kPixel ? Row[i - kPixel] : 0, B = Prior[i],
                  C = i >= kPixel ? Prior[i - kPixel] : 0;
        const int P = A + B - C, Pa = std::abs(P - A), Pb = std::abs(P - B), Pc = std::abs(P - C);
        Row[i] = static_cast<uint8_t>(Row[i] + (Pa <= Pb && Pa <= Pc ? A : Pb <= Pc ? B : C));
      }
      return true;
    default:
      return false;
  }
}

// Whether libpng reads the header the way the one-pass decode needs it: a Width x Height 16-bit
// grey picture, not interlaced. Warnings are dropped as ReadPng drops them before the rows.
bool PlainHeader(std::string_view In, int Width, int Height) {
  TPngState S;
  S.In = In;
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &S, OnError, OnWarning);
  if (!Png) return false;
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(S.Jump)) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    return false;
  }
  if (!Info) png_error(Png, "out of memory");
  if (S.In.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(S.In.data()), 0, 8) != 0)
    png_error(Png, "not a PNG file (bad signature)");
  png_set_read_fn(Png, &S, OnRead);
  png_set_user_limits(Png, 16384, 16384);
  png_read_info(Png, Info);
  const bool Plain = png_get_image_width(Png, Info) == static_cast<png_uint_32>(Width) &&
                     png_get_image_height(Png, Info) == static_cast<png_uint_32>(Height) &&
                     png_get_bit_depth(Png, Info) == 16 &&
                     png_get_color_type(Png, Info) == PNG_COLOR_TYPE_GRAY &&
                     png_get_interlace_type(Png, Info) == PNG_INTERLACE_NONE;
  png_destroy_read_struct(&Png, &Info, nullptr);
  return Plain;
}

// The image data of a file whose chunks from the first IDAT on are IDAT chunks with their
// checksums right, then an empty IEND with its checksum right that ends the file; empty
// otherwise (and Found false). Data from several chunks is gathered into Gathered.
std::string_view PlainImageData(std::string_view In, std::vector<char>& Gathered, bool& Found) {
  Found = false;
  size_t Pos = 8;
  const auto Fits = [&] {
    return In.size() - Pos >= 12 && BigEndian32(In.data() + Pos) <= 0x7FFFFFFFu &&
           BigEndian32(In.data() + Pos) <= In.size() - Pos - 12;
  };
  while (Pos < In.size() && Fits() && In.substr(Pos + 4, 4) != "IDAT")
    Pos += 12 + BigEndian32(In.data() + Pos);
  const size_t First = Pos;
  size_t Chunks = 0, Bytes = 0;
  for (; Pos < In.size() && Fits() && In.substr(Pos + 4, 4) == "IDAT"; ++Chunks) {
    const uint32_t Length = BigEndian32(In.data() + Pos);
    if (ChunkCrc(In.data() + Pos + 4, Length) != BigEndian32(In.data() + Pos + 8 + Length))
      return {};
    Bytes += Length;
    Pos += 12 + Length;
  }
  if (Chunks == 0 || In.size() - Pos != 12 ||
      In.substr(Pos, 8) != std::string_view("\0\0\0\0IEND", 8) ||
      BigEndian32(In.data() + Pos + 8) != ChunkCrc(In.data() + Pos + 4, 0))
    return {};
  Found = true;
  if (Chunks == 1) return In.substr(First + 8, Bytes);
  Gathered.resize(Bytes);
  char* Out = Gathered.data();
  for (Pos = First; Pos + 12 < In.size(); Pos += 12 + BigEndian32(In.data() + Pos)) {
    const uint32_t Length = BigEndian32(In.data() + Pos);
    std::memcpy(Out, In.data() + Pos + 8, Length);
    Out += Length;
  }
  return {Gathered.data(), Bytes};
}

}  // namespace

std::string EncodePng(int Width, int Height, bool Rgb, const std::vector<uint8_t>& Pixels) {
  const size_t PerPixel = Rgb ? 3 : 1;
  CheckSize(Width, Height, Pixels.size(), PerPixel);
  return EncodeOrThrow(Width, Height, 8, Rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                       Pixels.data(), static_cast<size_t>(Width) * PerPixel);
}

void WritePng(const std::string& FileName, int Width, int Height, bool Rgb,
              const std::vector<uint8_t>& Pixels) {
  WriteFileAtomically(FileName, EncodePng(Width, Height, Rgb, Pixels));
}

std::string EncodePng16(int Width, int Height, const std::vector<uint16_t>& Samples) {
  CheckSize(Width, Height, Samples.size(), 1);
  return EncodePng16(Width, Height, Samples.data(), Width);
}

std::string EncodePng16(int Width, int Height, const uint16_t* Top, std::ptrdiff_t Step) {
  if (Width <= 0 || Height <= 0 || Width > 16384 || Height > 16384)
    throw std::invalid_argument("PNG picture size does not match its pixels");
  TDeflateState& D = ThreadDeflate();
  if (!D.Compressor) D.Compressor.reset(libdeflate_alloc_compressor(kPng16Level));
  if (!D.Compressor) throw std::bad_alloc();
  const size_t RowBytes = 1 + 2 * static_cast<size_t>(Width);
  D.Rows.resize(RowBytes * static_cast<size_t>(Height));
  for (int y = 0; y < Height; ++y)
    PutRow(Top + y * Step, Width, D.Rows.data() + static_cast<size_t>(y) * RowBytes);
  // Signature, IHDR (13 bytes of data), IDAT, IEND: each chunk its length, type, data, checksum.
  // The rows are compressed into the thread's buffer and the file made at its size.
  constexpr size_t kHead = 8 + 25 + 8;
  const size_t Bound = libdeflate_zlib_compress_bound(D.Compressor.get(), D.Rows.size());
  D.Data.resize(Bound);
  const size_t Data = libdeflate_zlib_compress(D.Compressor.get(), D.Rows.data(), D.Rows.size(),
                                               D.Data.data(), Bound);
  if (Data == 0) throw std::runtime_error("PNG encoding failed: the rows do not compress");
  std::string Out(kHead + Data + 16, '\0');
  char* P = Out.data();
  std::memcpy(P, "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  PutBigEndian32(static_cast<uint32_t>(Width), P + 16);
  PutBigEndian32(static_cast<uint32_t>(Height), P + 20);
  std::memcpy(P + 24, "\x10\0\0\0\0", 5);  // 16 bits, grey, deflate, adaptive filters, no interlace
  PutBigEndian32(ChunkCrc(P + 12, 13), P + 29);
  PutBigEndian32(static_cast<uint32_t>(Data), P + kHead - 8);
  std::memcpy(P + kHead - 4, "IDAT", 4);
  std::memcpy(P + kHead, D.Data.data(), Data);
  PutBigEndian32(ChunkCrc(P + kHead - 4, Data), P + kHead + Data);
  std::memcpy(P + kHead + Data + 4, "\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return Out;
}

TPngPicture DecodePngThroughLibpng(std::string_view Bytes, const std::string& Source) {
  TPngState S;
  S.In = Bytes;
  TPngPicture P;
  std::vector<uint8_t> Rows;
  if (!Decode(S, P, Rows)) throw std::runtime_error(Source + ": " + S.Error);
  if (P.Colour == TPngColour::pcGrey) {
    const size_t Count = static_cast<size_t>(P.Width) * static_cast<size_t>(P.Height);
    P.Samples.resize(Count);
    const size_t RowBytes = Rows.size() / static_cast<size_t>(P.Height);
    for (int y = 0; y < P.Height; ++y) {
      const uint8_t* Row = Rows.data() + static_cast<size_t>(y) * RowBytes;
      uint16_t* Out = P.Samples.data() + static_cast<size_t>(y) * static_cast<size_t>(P.Width);
      for (int x = 0; x < P.Width; ++x) {
        if (P.BitDepth == 16) {
          Out[x] = static_cast<uint16_t>((Row[2 * x] << 8) | Row[2 * x + 1]);
        } else {  // 1, 2, 4 or 8 bits, packed from the high bits of each byte
          const int Bit = x * P.BitDepth;
          Out[x] = static_cast<uint16_t>((Row[Bit / 8] >> (8 - P.BitDepth - Bit % 8)) &
                                         ((1 << P.BitDepth) - 1));
        }
      }
    }
  }
  return P;
}

namespace {

// Deflate packs at most 1032 bytes into one; a stream that claims more rows than that is no
// picture's and is left to libpng before its rows are allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;

// The one-pass decode's inflate and unfilter, in place in the thread's rows: the unfiltered
// lines, each after its filter byte, or nullptr.
const uint8_t* PlainRows(std::string_view Bytes, int Width, int Height) {
  if (Width <= 0 || Height <= 0 || !PlainHeader(Bytes, Width, Height)) return nullptr;
  TDeflateState& D = ThreadDeflate();
  bool Found = false;
  const std::string_view Data = PlainImageData(Bytes, D.Data, Found);
  // The zlib header: deflate with a 32 KiB window (zlib refuses distances beyond a smaller one).
  if (!Found || Data.size() < 2 || static_cast<uint8_t>(Data[0]) != 0x78) return nullptr;
  const size_t RowBytes = 2 * static_cast<size_t>(Width), Expected = (RowBytes + 1) * Height;
  if (Expected > kMaxDeflateRatio * Data.size() + 1024) return nullptr;
  if (!D.Decompressor) D.Decompressor.reset(libdeflate_alloc_decompressor());
  if (!D.Decompressor) return nullptr;
  D.Rows.resize(Expected);
  size_t Read = 0, Inflated = 0;
  if (libdeflate_zlib_decompress_ex(D.Decompressor.get(), Data.data(), Data.size(), D.Rows.data(),
                                    Expected, &Read, &Inflated) != LIBDEFLATE_SUCCESS ||
      Read != Data.size() || Inflated != Expected)
    return nullptr;
  static const std::vector<uint8_t> Zeros(2 * 16384);
  const uint8_t* Prior = Zeros.data();
  for (int y = 0; y < Height; ++y) {
    uint8_t* Row = D.Rows.data() + static_cast<size_t>(y) * (RowBytes + 1);
    if (!Unfilter(Row[0], Row + 1, Prior, RowBytes)) return nullptr;
    Prior = Row + 1;
  }
  return D.Rows.data();
}

// The unfiltered lines into place; the thread keeps its rows for the next frame, not for a
// picture far larger than one.
void PutPlainRows(const uint8_t* Rows, int Width, int Height, uint16_t* Top, std::ptrdiff_t Step) {
  const size_t RowBytes = 2 * static_cast<size_t>(Width);
  for (int y = 0; y < Height; ++y)
    PutSamples(Rows + static_cast<size_t>(y) * (RowBytes + 1) + 1, Width, Top + y * Step);
  std::vector<uint8_t>& Kept = ThreadDeflate().Rows;
  if (Kept.capacity() > (size_t(4) << 20)) std::vector<uint8_t>().swap(Kept);
}

}  // namespace

TPngPicture DecodePng(std::string_view Bytes, const std::string& Source) {
  // The header's size and format, as the one-pass decode reads them; libpng reads them again.
  if (Bytes.size() > 33 && Bytes.substr(12, 4) == "IHDR" && Bytes[24] == 16 && Bytes[25] == 0) {
    const uint32_t Width = BigEndian32(Bytes.data() + 16), Height = BigEndian32(Bytes.data() + 20);
    if (Width > 0 && Height > 0 && Width <= 16384 && Height <= 16384 &&
        uint64_t(Width) * Height * 2 <= kMaxPngPictureBytes) {
      TPngPicture P;
      P.Width = static_cast<int>(Width);
      P.Height = static_cast<int>(Height);
      P.BitDepth = 16;
      if (const uint8_t* Rows = PlainRows(Bytes, P.Width, P.Height)) {
        P.Samples.resize(size_t(Width) * Height);
        PutPlainRows(Rows, P.Width, P.Height, P.Samples.data(), P.Width);
        return P;
      }
    }
  }
  return DecodePngThroughLibpng(Bytes, Source);
}

bool DecodePng16Into(std::string_view Bytes, int Width, int Height, uint16_t* Top,
                     std::ptrdiff_t Step) {
  const uint8_t* Rows = PlainRows(Bytes, Width, Height);
  if (Rows) PutPlainRows(Rows, Width, Height, Top, Step);
  return Rows != nullptr;
}

TPngPicture ReadPng(const std::filesystem::path& FileName) {
  std::string Bytes, Reason;
  if (!ReadBoundedFile(FileName, kMaxPngFileBytes, Bytes, Reason))
    throw std::runtime_error(PrintableName(FileName) + ": " + Reason);
  return DecodePng(Bytes, PrintableName(FileName));
}

}  // namespace orvo
