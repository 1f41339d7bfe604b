// Locale-free number formatting for grids, debug files and log lines: '.' is always the
// decimal separator, whatever the user's locale says. Format() is printf with the C locale.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvo {

// printf-style formatting into a std::string, always with '.' as decimal separator.
std::string Format(const char* Pattern, ...) __attribute__((format(printf, 1, 2)));

// The system's "%f": two decimals.
std::string FormatF(double Value);

// The shortest general form of a Double: up to 15 significant digits, no trailing zeros (442, 442.5).
std::string FormatG15(double Value);

// Appends Value as printf's "%<Width>.<Decimals>f" writes it (Decimals 0..3): the exact binary
// value rounded to Decimals places, ties to even, "-" for a negative value or -0.0, padded with
// spaces on the left to Width. Exact integer arithmetic for values below 2^53 / 1000, Format
// for the others; for the long tables of the debug files.
void AppendFixed(std::string& Out, double Value, int Width, int Decimals);

// A name (a file's path, an argument) as a message may quote it to a terminal or a log: valid
// UTF-8 passes as it is (Cyrillic names stay readable), but no byte of it can act on the
// terminal. A backslash becomes "\\", the C0 controls and DEL "\xHH" (ESC is "\x1b"), the C1
// controls U+0080..U+009F "\u0080".."\u009f", and every byte that is not part of valid UTF-8
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, a cut sequence)
// "\xHH". The escaped text reads back to the same bytes, so two names never look alike.
std::string PrintableName(std::string_view Name);
std::string PrintableName(const std::filesystem::path& Name);
inline std::string PrintableName(const std::string& Name) { return PrintableName(std::string_view(Name)); }
inline std::string PrintableName(const char* Name) { return PrintableName(std::string_view(Name)); }

// Switches the process's number formatting to '.' as decimal separator (LC_NUMERIC = "C").
void UseDotDecimalSeparator();

}  // namespace orvo
