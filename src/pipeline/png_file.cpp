#include "pipeline/png_file.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "pipeline/inflate_check.h"
#include "shell/file_access.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// libpng reports a fault through its error callback, which must not return: it keeps the text
// and jumps back to the setjmp of the call that started the work. No object with a destructor
// lives between that setjmp and the libpng calls.
struct TPngState {
  std::jmp_buf Jump;
  char Error[256] = "";
  char Detail[256] = "";         // a reason worded with figures, before it becomes the error
  std::string* Out = nullptr;    // writing
  std::string_view In;           // reading
  size_t Pos = 0;
  bool ImageData = false;        // reading the rows and what follows them
};

void OnError(png_structp Png, png_const_charp Message) {
  auto* S = static_cast<TPngState*>(png_get_error_ptr(Png));
  // At most 255 characters are copied. Error starts filled with zeros, so its last byte remains
  // the terminator when the message is longer.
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

// The bytes go straight into a string, so there is nothing to flush. libpng's default flush would
// treat the io pointer, here a TPngState, as a FILE.
void OnFlush(png_structp) {}

void OnRead(png_structp Png, png_bytep Data, png_size_t Size) {
  auto* S = static_cast<TPngState*>(png_get_io_ptr(Png));
  // Pos never exceeds In.size(), so the subtraction cannot wrap. png_error does not return: with
  // 10 bytes left, a request for 12 ends here and the copy is not reached.
  if (S->In.size() - S->Pos < Size) png_error(Png, "the file ends early (truncated)");
  std::memcpy(Data, S->In.data() + S->Pos, Size);
  S->Pos += Size;
}

// Writes the rows (each RowBytes long, from the top) as a PNG of the given format into Out.
// Returns false with S.Error set when libpng refused.
bool Encode(TPngState& S, int Width, int Height, int BitDepth, int ColourType,
            const uint8_t* Rows, size_t RowBytes) {
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &S, OnError, OnWarning);
  if (!Png) return std::strcpy(S.Error, "out of memory"), false;
  // Png and Info get their values before setjmp and are not changed until they are destroyed; a
  // local changed between setjmp and longjmp would be indeterminate in the clean-up block.
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(S.Jump)) {
    png_destroy_write_struct(&Png, &Info);
    return false;
  }
  // Tested only after setjmp, because png_error needs a place to jump to; the block above then
  // frees Png.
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

std::string EncodeOrThrow(int Width, int Height, int BitDepth, int ColourType,
                          const uint8_t* Rows, size_t RowBytes) {
  std::string Out;
  TPngState S;
  // Out lives in this function, outside Encode, so the longjmp skips no destructor. On a fault the
  // partial bytes go away with the throw.
  S.Out = &Out;
  if (!Encode(S, Width, Height, BitDepth, ColourType, Rows, RowBytes))
    throw std::runtime_error(std::string("PNG encoding failed: ") + S.Error);
  return Out;
}

// Guards the row pointers libpng is given, which carry no length. A 320 x 240 RGB picture needs
// 320 * 240 * 3 = 230,400 values. The signs are tested first because a negative side would become
// a huge size_t.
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
    case PNG_COLOR_TYPE_GRAY: P.Colour = TPngColour::pcGrey; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: P.Colour = TPngColour::pcGreyAlpha; break;
    case PNG_COLOR_TYPE_RGB: P.Colour = TPngColour::pcRgb; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: P.Colour = TPngColour::pcRgbAlpha; break;
    default: P.Colour = TPngColour::pcPalette; break;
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
  std::vector<uint8_t> Bytes(Samples.size() * 2);  // PNG keeps 16-bit samples big-endian
  for (size_t i = 0; i < Samples.size(); ++i) {
    // Shifting gives the same bytes on any host: 0x1234 is stored as 0x12, 0x34.
    Bytes[2 * i] = static_cast<uint8_t>(Samples[i] >> 8);
    Bytes[2 * i + 1] = static_cast<uint8_t>(Samples[i] & 0xFF);
  }
  return EncodeOrThrow(Width, Height, 16, PNG_COLOR_TYPE_GRAY, Bytes.data(),
                       static_cast<size_t>(Width) * 2);
}

void WritePng16(const std::string& FileName, int Width, int Height,
                const std::vector<uint16_t>& Samples) {
  WriteFileAtomically(FileName, EncodePng16(Width, Height, Samples));
}

TPngPicture DecodePng(std::string_view Bytes, const std::string& Source) {
  TPngState S;
  S.In = Bytes;
  TPngPicture P;
  std::vector<uint8_t> Rows;
  if (!Decode(S, P, Rows)) throw std::runtime_error(Source + ": " + S.Error);
  // Other colour types leave Samples empty, so a caller must look at Colour before using them.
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
          // The first pixel sits in the highest bits. With 2 bits a pixel, x = 5 gives Bit = 10:
          // byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
          Out[x] = static_cast<uint16_t>((Row[Bit / 8] >> (8 - P.BitDepth - Bit % 8)) &
                                         ((1 << P.BitDepth) - 1));
        }
      }
    }
  }
  return P;
}

TPngPicture ReadPng(const std::filesystem::path& FileName) {
  std::string Bytes, Reason;
  if (!ReadBoundedFile(FileName, kMaxPngFileBytes, Bytes, Reason))
    throw std::runtime_error(PrintableName(FileName) + ": " + Reason);
  return DecodePng(Bytes, PrintableName(FileName));
}

}  // namespace orvo
