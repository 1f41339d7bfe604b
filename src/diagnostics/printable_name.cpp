/*
 * Walks the name once, choosing by the byte at hand whether to copy or escape. Only bytes from
 * 0x80 up are passed to Utf8SequenceLength; its 0 makes PrintableName escape that single byte and
 * resume at the next, so valid text after a broken sequence is still recognised. The path overload
 * hands over the native bytes unconverted.
 */
#include "diagnostics/printable_name.h"

namespace orvo {

namespace {

// The length of the valid UTF-8 sequence of two to four bytes at Text[i], 0 when there is none.
size_t Utf8SequenceLength(std::string_view Text, size_t i) {
  const auto Byte = [&](size_t k) { return static_cast<unsigned char>(Text[k]); };
  const unsigned char B = Byte(i);
  size_t Length;
  char32_t Least;
  char32_t C;
  if (B >= 0xC2 && B <= 0xDF) {
    Length = 2, Least = 0x80, C = B & 0x1F;
  } else if (B >= 0xE0 && B <= 0xEF) {
    Length = 3, Least = 0x800, C = B & 0x0F;
  } else if (B >= 0xF0 && B <= 0xF4) {
    Length = 4, Least = 0x10000, C = B & 0x07;
  } else {
    return 0;
  }
  // Must come before the continuation bytes are read; i is below the size, so the subtraction
  // cannot wrap.
  if (Text.size() - i < Length) return 0;
  for (size_t k = 1; k < Length; ++k) {
    if ((Byte(i + k) & 0xC0) != 0x80) return 0;
    C = (C << 6) | (Byte(i + k) & 0x3F);
  }
  // Least catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800, and gives 0.
  if (C < Least || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) return 0;
  return Length;
}

}  // namespace

std::string PrintableName(std::string_view Name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string Out;
  Out.reserve(Name.size());
  const auto Escape = [&](const char* Prefix, unsigned Code) {
    Out += Prefix;
    Out += kHex[(Code >> 4) & 0xF];
    Out += kHex[Code & 0xF];
  };
  for (size_t i = 0; i < Name.size();) {
    const unsigned char B = static_cast<unsigned char>(Name[i]);
    if (B == '\\') {
      Out += "\\\\";
      ++i;
    } else if (B < 0x20 || B == 0x7F) {
      Escape("\\x", B);
      ++i;
    } else if (B < 0x80) {
      Out += Name[i++];
    } else if (const size_t Length = Utf8SequenceLength(Name, i); Length == 0) {
      Escape("\\x", B);
      ++i;
    } else if (B == 0xC2 && static_cast<unsigned char>(Name[i + 1]) < 0xA0) {
      Escape("\\u00", static_cast<unsigned char>(Name[i + 1]));  // a C1 control
      i += 2;
    } else {
      Out.append(Name.substr(i, Length));
      i += Length;
    }
  }
  return Out;
}

std::string PrintableName(const std::filesystem::path& Name) {
  return PrintableName(std::string_view(Name.native()));
}

}  // namespace orvo
