#include "wagons/wagon_catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "shell/file_access.h"
#include "shell/text_file.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"

namespace orvo {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr size_t kMaxNameLength = 32;

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The catalogue text with a read position and the number of the line it is on.
class TCatalogueReader {
 public:
  TCatalogueReader(std::string Text, std::string FileName)
      : FText(std::move(Text)), FFileName(std::move(FileName)) {}

  bool Eof() const { return FPos >= FText.size(); }
  bool OnlyBlanksLeft() const {
    for (size_t i = FPos; i < FText.size(); ++i)
      if (!IsBlank(FText[i])) return false;
    return true;
  }
  int Line() const { return FLine; }

  // Blanks and line ends are skipped; the number's text ends at the first character of code 32
  // or less. Nothing but blanks before the end of the file reads as 0.
  int32_t ReadInteger() {
    while (!Eof() && IsBlank(FText[FPos])) Advance();
    const size_t Start = FPos;
    while (!Eof() && !IsBlank(FText[FPos])) ++FPos;
    if (Start == FPos) return 0;
    const std::string Token = FText.substr(Start, FPos - Start);
    int32_t Value = 0;
    if (!ParseInteger(Token, Value))
      Fail(Cp1251ToUtf8(QuotedExcerpt(Token)) + " is not a valid integer");
    return Value;
  }

  // The rest of the current line; the position moves to the start of the next line.
  std::string ReadRestOfLine() {
    const size_t Start = FPos;
    while (!Eof() && FText[FPos] != '\r' && FText[FPos] != '\n') ++FPos;
    std::string Rest = FText.substr(Start, FPos - Start);
    if (!Eof()) {
      const bool Cr = FText[FPos] == '\r';
      Advance();
      if (Cr && !Eof() && FText[FPos] == '\n') Advance();
    }
    return Rest;
  }

  [[noreturn]] void Fail(const std::string& What, int AtLine = 0) const {
    throw EWagonCatalogueError("Wagon catalogue " + PrintableName(FFileName) + ", line " +
                               std::to_string(AtLine > 0 ? AtLine : FLine) + ": " + What);
  }

 private:
  // Steps over one character, counting line ends (CR LF, LF or a lone CR).
  void Advance() {
    const char c = FText[FPos++];
    if (c == '\n' || (c == '\r' && (Eof() || FText[FPos] != '\n'))) ++FLine;
  }

  static bool ParseInteger(const std::string& Token, int32_t& Value) {
    size_t i = (Token[0] == '+' || Token[0] == '-') ? 1 : 0;
    if (i == Token.size()) return false;
    for (size_t j = i; j < Token.size(); ++j)
      if (Token[j] < '0' || Token[j] > '9') return false;
    errno = 0;
    const long long V = std::strtoll(Token.c_str(), nullptr, 10);
    if (errno == ERANGE || V < std::numeric_limits<int32_t>::min() ||
        V > std::numeric_limits<int32_t>::max())
      return false;
    Value = static_cast<int32_t>(V);
    return true;
  }

  std::string FText;
  std::string FFileName;
  size_t FPos = 0;
  int FLine = 1;
};

std::string ReadFileBytes(const std::string& FileName) {
  std::string Bytes, Reason;
  if (!ReadBoundedFile(FileName, kMaxWagonCatalogueBytes, Bytes, Reason))
    throw EWagonCatalogueError("Cannot read the wagon catalogue " + PrintableName(FileName) + ": " +
                               Reason);
  return Bytes;
}

// The text after the first '#', trimmed of blanks and control characters, cut to 32
// characters (single-byte text of the file, returned as UTF-8).
std::string NameOf(const std::string& Rest) {
  const size_t Hash = Rest.find('#');
  if (Hash == std::string::npos) return std::string();
  size_t First = Hash + 1, Last = Rest.size();
  while (First < Last && IsBlank(Rest[First])) ++First;
  while (Last > First && IsBlank(Rest[Last - 1])) --Last;
  return Cp1251ToUtf8(Rest.substr(First, std::min(Last - First, kMaxNameLength)));
}

void ReadEntry(TCatalogueReader& Reader, TIdWag& Wag, int32_t Id) {
  Reader.ReadInteger();  // the line's own number, not used
  const int EntryLine = Reader.Line();
  const int32_t C = Reader.ReadInteger();
  if (C < 0 || C > kMaxWagonAxles)
    Reader.Fail("axle count " + std::to_string(C) + " outside 0.." +
                std::to_string(kMaxWagonAxles));
  const int32_t T = Reader.ReadInteger();
  Wag = TIdWag{};
  Wag.Id = Id;
  Wag.Count = C;
  Wag.wag_type = T;
  Wag.Delta[0] = Reader.ReadInteger();
  double Largest = Wag.Delta[0];
  for (int k = 1; k <= C; ++k) {
    Wag.Delta[k] = Reader.ReadInteger();
    if (Wag.Delta[k] > Largest) Largest = Wag.Delta[k], Wag.Max = k;
  }
  for (int j = 0; j < C; ++j) {
    if (Wag.Delta[j] == 0)
      Reader.Fail("distance " + std::to_string(j) +
                      " is 0 and the angle to the next one is "
                      "undefined",
                  EntryLine);
    Wag.angle[j] = std::atan(Wag.Delta[j + 1] / Wag.Delta[j]) * kDegreesPerRadian;
  }
  Wag.Name = NameOf(Reader.ReadRestOfLine());
}

}  // namespace

bool ReadWagonCatalogue(TIdWagArray& Ideal, const std::string& FileName) {
  return ParseWagonCatalogue(Ideal, ReadFileBytes(FileName), FileName);
}

bool ParseWagonCatalogue(TIdWagArray& Ideal, std::string Text, const std::string& FileName) {
  Ideal.Count = 0;
  TCatalogueReader Reader(std::move(Text), FileName);
  int32_t NextId = 1;
  while (!Reader.Eof()) {
    if (Ideal.Count == kMaxWagonTypes) {
      if (Reader.OnlyBlanksLeft()) break;
      Reader.Fail("more than " + std::to_string(kMaxWagonTypes) + " wagon types");
    }
    ReadEntry(Reader, Ideal.Items[Ideal.Count], NextId++);
    ++Ideal.Count;
  }
  return true;
}

void ReadCatalogueForCounting(TIdWagArray& Ideal, const std::string& FileName) {
  ReadWagonCatalogue(Ideal, FileName);
  const auto Begin = Ideal.Items.begin();
  if (std::none_of(Begin, Begin + CatalogueCount(Ideal),
                   [](const TIdWag& W) { return W.Count > 0; }))
    throw EWagonCatalogueError("Wagon catalogue " + PrintableName(FileName) + ": no wagon type");
}

void ThrowNotInCatalogue(const TIdWagArray& Ideal, int j) {
  throw std::out_of_range("Wagon type " + std::to_string(j) + " is not in the catalogue of " +
                          std::to_string(Ideal.Count) + " types");
}

std::string WagonCatalogueFileName() {
  const std::string Beside = TaskINI.Drive + std::filesystem::path::preferred_separator + "vag.dat";
  std::error_code Ec;
  if (std::filesystem::exists(Beside, Ec)) return Beside;
  // A program that may not write its own folder keeps its working folders in the state folder,
  // but the catalogue the build put beside it is still its catalogue.
  const std::string BesideProgram = BesideProgramFileName("vag.dat");
  if (!BesideProgram.empty() && std::filesystem::exists(BesideProgram, Ec)) return BesideProgram;
  const std::string Installed = InstalledDataFileName("vag.dat");
  return !Installed.empty() && std::filesystem::exists(Installed, Ec) ? Installed : Beside;
}

}  // namespace orvo
