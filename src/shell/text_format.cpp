/*
 * Formats text and numbers with a dot as decimal separator whatever locale is set. Format goes
 * through vsnprintf under a private C locale, while AppendFixed does common fixed-point cases in
 * integer arithmetic and hands the others to Format.
 */
#include "shell/text_format.h"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace orvo {

namespace {

// A C locale object used by every formatting call, so that a locale set by the window toolkit
// never changes a decimal separator.
locale_t CLocale() {
  // Created on first use and kept for the life of the program.
  static locale_t Loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return Loc;
}

std::string VFormat(const char* Pattern, va_list Args) {
  // uselocale affects the calling thread alone, so other threads keep their locale; the previous
  // one must be put back before returning.
  locale_t Previous = uselocale(CLocale());
  va_list Copy;
  // vsnprintf uses up the list it is given, and a long result needs a second pass over Args.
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
  // Written as a negated comparison so that NaN, like infinity, goes to Format. The bound keeps
  // Magnitude times 1000 below 2^53.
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
  // Scaled stays below 2^63, so from a shift of 120 on the value rounds to 0; shifting by 128 or
  // more would be undefined.
  if (Shift < 120) {
    const unsigned __int128 One = static_cast<unsigned __int128>(1) << Shift;
    Units = static_cast<uint64_t>(Scaled >> Shift);
    const unsigned __int128 Rest = Scaled & (One - 1), Half = One >> 1;
    // Ties go to the even digit: 0.125 with two decimals is 12.5 units and gives 0.12, while 0.375
    // is 37.5 units and gives 0.38.
    if (Rest > Half || (Rest == Half && (Units & 1) != 0)) ++Units;
  }
  char Digits[32];
  int n = 0;
  do {
    Digits[n++] = static_cast<char>('0' + Units % 10);
    // Digits come out lowest first, and the second condition adds leading zeros: 5 units with two
    // decimals become 5, 0, 0 and print as 0.05.
    Units /= 10;
  } while (Units != 0 || n <= Decimals);
  // The sign bit is read instead of comparing with 0, so -0.001 with two decimals prints as -0.00,
  // as printf does.
  const bool Negative = std::signbit(Value);
  const int Length = n + (Decimals > 0) + Negative;
  if (Width > Length) Out.append(static_cast<size_t>(Width - Length), ' ');
  if (Negative) Out += '-';
  while (n > Decimals) Out += Digits[--n];
  if (Decimals > 0) Out += '.';
  while (n > 0) Out += Digits[--n];
}

std::string FormatF(double Value) {
  return Format("%.2f", Value);
}

std::string FormatG15(double Value) {
  return Format("%.15g", Value);
}

void UseDotDecimalSeparator() {
  // Unlike the locale switch in VFormat, this changes the numeric locale of the whole process.
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace orvo
