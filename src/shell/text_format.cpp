#include "shell/text_format.h"

#include <clocale>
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

std::string FormatF(double Value) { return Format("%.2f", Value); }

std::string FormatG15(double Value) { return Format("%.15g", Value); }

void UseDotDecimalSeparator() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace orvo
