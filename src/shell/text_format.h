// Locale-free number formatting for grids, debug files and log lines: '.' is always the
// decimal separator, whatever the user's locale says. Format() is printf with the C locale.
#pragma once

#include <string>

namespace orvo {

// printf-style formatting into a std::string, always with '.' as decimal separator.
std::string Format(const char* Pattern, ...) __attribute__((format(printf, 1, 2)));

// The system's "%f": two decimals.
std::string FormatF(double Value);

// The shortest general form of a Double: up to 15 significant digits, no trailing zeros (442, 442.5).
std::string FormatG15(double Value);

// Switches the process's number formatting to '.' as decimal separator (LC_NUMERIC = "C").
void UseDotDecimalSeparator();

}  // namespace orvo
