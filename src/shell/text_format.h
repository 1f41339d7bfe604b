// Locale-free number formatting for grids, debug files and log lines: '.' is always the
// decimal separator, whatever the user's locale says. Format() is printf with the C locale.
#pragma once

#include <string>

#include "diagnostics/printable_name.h"  // PrintableName, for every message that quotes a name

namespace orvo {

// printf-style formatting into a std::string, always with '.' as decimal separator.
std::string Format(const char* Pattern, ...) __attribute__((format(printf, 1, 2)));

// The system's "%f": two decimals.
std::string FormatF(double Value);

// The shortest general form of a Double: up to 15 significant digits, no trailing zeros (442,
// 442.5).
std::string FormatG15(double Value);

// Appends Value as printf's "%<Width>.<Decimals>f" writes it (Decimals 0..3): the exact binary
// value rounded to Decimals places, ties to even, "-" for a negative value or -0.0, padded with
// spaces on the left to Width. Exact integer arithmetic for values below 2^53 / 1000, Format
// for the others; for the long tables of the debug files.
void AppendFixed(std::string& Out, double Value, int Width, int Decimals);

// Switches the process's number formatting to '.' as decimal separator (LC_NUMERIC = "C").
void UseDotDecimalSeparator();

}  // namespace orvo
