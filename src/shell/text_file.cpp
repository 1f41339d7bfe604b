/*
 * Converts text between UTF-8 and Windows-1251 through single code points, and writes converted
 * lines to files. ASCII and the main Cyrillic alphabet are mapped by arithmetic, the rest of the
 * upper half by kHighTable, which both directions share.
 */
#include "shell/text_file.h"

#include <algorithm>
#include <cstdint>

#include "shell/file_access.h"

namespace orvo {

namespace {

// Windows-1251 bytes 0x80..0xBF that are not letters of the main alphabet: their code points.
constexpr char32_t kHighTable[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t ByteToCodePoint(unsigned char B) {
  if (B < 0x80) return B;
  // 0xC0 gives 0x0410 and 0xFF gives 0x044F, the range CodePointToByte maps back.
  if (B >= 0xC0) return 0x0410 + (B - 0xC0);  // А..я are contiguous
  return kHighTable[B - 0x80];
}

char CodePointToByte(char32_t C) {
  if (C < 0x80) return static_cast<char>(C);
  if (C >= 0x0410 && C <= 0x044F) return static_cast<char>(0xC0 + (C - 0x0410));
  // The index found is the byte's offset from 0x80: 0x2116 stands at index 57 and becomes 0xB9.
  for (int i = 0; i < 64; ++i)
    if (kHighTable[i] == C) return static_cast<char>(0x80 + i);
  return '?';
}

// Three bytes are enough, since no code point from ByteToCodePoint exceeds 0xFFFF. 0x0410 takes
// the two-byte branch and becomes D0 90.
void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

}  // namespace

std::string Utf8ToCp1251(const std::string& Utf8) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
  // ASCII.
  if (std::all_of(Utf8.begin(), Utf8.end(),
                  [](char C) { return static_cast<unsigned char>(C) < 0x80; }))
    return Utf8;  // ASCII reads the same in both
  std::string Out;
  Out.reserve(Utf8.size());
  // Each turn consumes Len bytes, chosen by the lead byte; the bounds checks keep a sequence cut
  // off at the end from being read past the string. D0 90 gives (0x10 << 6) | 0x10 = 0x0410.
  for (size_t i = 0; i < Utf8.size();) {
    unsigned char B = static_cast<unsigned char>(Utf8[i]);
    char32_t C;
    size_t Len;
    if (B < 0x80) {
      C = B, Len = 1;
    } else if ((B & 0xE0) == 0xC0 && i + 1 < Utf8.size()) {
      C = ((B & 0x1F) << 6) | (Utf8[i + 1] & 0x3F), Len = 2;
    } else if ((B & 0xF0) == 0xE0 && i + 2 < Utf8.size()) {
      C = ((B & 0x0F) << 12) | ((Utf8[i + 1] & 0x3F) << 6) | (Utf8[i + 2] & 0x3F), Len = 3;
    } else if ((B & 0xF8) == 0xF0 && i + 3 < Utf8.size()) {
      C = 0xFFFD, Len = 4;
    } else {
      // A length of 1 keeps the loop moving and lets the next byte be tried as a lead byte.
      C = 0xFFFD, Len = 1;
    }
    Out += CodePointToByte(C);
    i += Len;
  }
  return Out;
}

std::string Cp1251ToUtf8(const std::string& Cp1251) {
  std::string Out;
  // Two bytes per character suit Cyrillic; characters that need three can still make the string
  // grow.
  Out.reserve(Cp1251.size() * 2);
  for (char B : Cp1251) AppendUtf8(Out, ByteToCodePoint(static_cast<unsigned char>(B)));
  return Out;
}

void WriteTextLines(const std::filesystem::path& FileName, const std::vector<std::string>& Lines) {
  // The whole content is built first, so the file is written by a single call.
  std::string Bytes;
  for (const std::string& Line : Lines) {
    Bytes += Utf8ToCp1251(Line);
    Bytes += "\r\n";
  }
  WriteFileAtomically(FileName, Bytes);
}

void AppendTextLine(const std::filesystem::path& FileName, const std::string& Line) {
  // Text and line end go out in one call, not as two separate appends.
  AppendToFile(FileName, Utf8ToCp1251(Line) + "\r\n");
}

}  // namespace orvo
