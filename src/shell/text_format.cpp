#include "shell/text_format.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace orvo {

namespace {

// A C locale object used by every formatting call, so that a locale set by the window toolkit
// never changes a decimal separator.
locale_t CLocale() {
  static locale_t Loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return Loc;
}

std::string VFormat(const char* Pattern, va_list Args) {
  locale_t Previous = uselocale(CLocale());
  va_list Copy;
  va_copy(Copy, Args);
  char Small[256];
  int Needed = std::vsnprintf(Small, sizeof Small, Pattern, Copy);
  va_end(Copy);
  std::string Result;
  if (Needed < 0) {
    Result.clear();
  } else if (static_cast<size_t>(Needed) < sizeof Small) {
    Result.assign(Small, static_cast<size_t>(Needed));
  } else {
    std::vector<char> Big(static_cast<size_t>(Needed) + 1);
    std::vsnprintf(Big.data(), Big.size(), Pattern, Args);
    Result.assign(Big.data(), static_cast<size_t>(Needed));
  }
  uselocale(Previous);
  return Result;
}

}  // namespace

std::string Format(const char* Pattern, ...) {
  va_list Args;
  va_start(Args, Pattern);
  std::string Result = VFormat(Pattern, Args);
  va_end(Args);
  return Result;
}

void AppendFixed(std::string& Out, double Value, int Width, int Decimals) {
  static constexpr uint64_t kScale[] = {1, 10, 100, 1000};
  const double Magnitude = std::fabs(Value);
  if (Decimals < 0 || Decimals > 3 || !(Magnitude < 9007199254740992.0 / 1000)) {
    Out += Format("%*.*f", Width, Decimals, Value);
    return;
  }
  // Magnitude = Mantissa * 2^-Shift exactly; times 10^Decimals, rounded to an integer.
  int Exponent = 0;
  const double Fraction = std::frexp(Magnitude, &Exponent);  // Magnitude = Fraction * 2^Exponent
  const uint64_t Mantissa = static_cast<uint64_t>(std::ldexp(Fraction, 53));
  const int Shift = 53 - Exponent;  // > 0: Magnitude < 2^53
  const unsigned __int128 Scaled = static_cast<unsigned __int128>(Mantissa) * kScale[Decimals];
  uint64_t Units = 0;  // the value in units of the last decimal
  if (Shift < 120) {
    const unsigned __int128 One = static_cast<unsigned __int128>(1) << Shift;
    Units = static_cast<uint64_t>(Scaled >> Shift);
    const unsigned __int128 Rest = Scaled & (One - 1), Half = One >> 1;
    if (Rest > Half || (Rest == Half && (Units & 1) != 0)) ++Units;
  }
  char Digits[32];
  int n = 0;
  do {
    Digits[n++] = static_cast<char>('0' + Units % 10);
    Units /= 10;
  } while (Units != 0 || n <= Decimals);
  const bool Negative = std::signbit(Value);
  const int Length = n + (Decimals > 0) + Negative;
  if (Width > Length) Out.append(static_cast<size_t>(Width - Length), ' ');
  if (Negative) Out += '-';
  while (n > Decimals) Out += Digits[--n];
  if (Decimals > 0) Out += '.';
  while (n > 0) Out += Digits[--n];
}

std::string FormatF(double Value) { return Format("%.2f", Value); }

std::string FormatG15(double Value) { return Format("%.15g", Value); }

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
  if (Text.size() - i < Length) return 0;
  for (size_t k = 1; k < Length; ++k) {
    if ((Byte(i + k) & 0xC0) != 0x80) return 0;
    C = (C << 6) | (Byte(i + k) & 0x3F);
  }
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

std::string PrintableName(const std::filesystem::path& Name) { return PrintableName(std::string_view(Name.native()));
}

void UseDotDecimalSeparator() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace orvo
