// Text files as the station's tools read them: lines end in CR LF and Cyrillic letters are
// stored in the single-byte Windows-1251 code page. Sources keep texts in UTF-8; the writers
// convert on the way out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvo {

// UTF-8 text -> Windows-1251 bytes (ASCII unchanged, Cyrillic and '№' mapped, others '?').
std::string Utf8ToCp1251(const std::string& Utf8);
// Windows-1251 bytes -> UTF-8 text.
std::string Cp1251ToUtf8(const std::string& Cp1251);

// Writes the lines (UTF-8) as a new Windows-1251 file with CR LF after every line, atomically
// (WriteFileAtomically). Throws EOutputFileError naming the file when it cannot be written.
void WriteTextLines(const std::filesystem::path& FileName, const std::vector<std::string>& Lines);

// Appends one line (UTF-8, converted) with CR LF. Throws EOutputFileError on failure.
void AppendTextLine(const std::filesystem::path& FileName, const std::string& Line);

}  // namespace orvo
