/*
 * Keeps a sequence of doubles and moves it between memory, a motion table, a little-endian binary
 * file and a text file. Both loaders fetch the file's bytes through one size-limited read and pass
 * them to a parser that works on a string, so the parsers also run without a file. The two forms
 * treat present values differently: a binary load replaces them, a text load appends. Running sums
 * and single steps share the same storage with no flag telling which is held, so the caller must
 * keep track of that.
 */
#include "wagons/delta_list.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <filesystem>

#include "shell/file_access.h"
#include "shell/owned_list.h"
#include "shell/text_file.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

std::string ReadAll(const std::string& FileName) {
  std::string Bytes, Reason;
  if (!ReadBoundedFile(FileName, kMaxDeltaFileBytes, Bytes, Reason))
    throw EDeltaListError("Cannot read the delta file " + PrintableName(FileName) + ": " + Reason);
  return Bytes;
}

template <class T>
void PutLittleEndian(std::string& Out, T Value) {
  // Shifting the value instead of copying its memory makes the bytes independent of the host's
  // byte order: a count of 3 is written as 03 00 00 00.
  for (size_t k = 0; k < sizeof(T); ++k) Out += static_cast<char>((Value >> (8 * k)) & 0xFF);
}

template <class T>
T GetLittleEndian(const std::string& In, size_t At) {
  T Value = 0;
  // The caller must ensure that At + sizeof(T) bytes exist. The step through unsigned char matters
  // where char is signed: a byte of 0xFF would otherwise widen to -1 and set the higher bits too.
  for (size_t k = 0; k < sizeof(T); ++k)
    Value |= static_cast<T>(static_cast<unsigned char>(In[At + k])) << (8 * k);
  return Value;
}

// A line's value: blanks around it allowed, '.' as decimal separator.
bool ParseValue(const std::string& Line, double& Value) {
  size_t First = 0, Last = Line.size();
  while (First < Last && static_cast<unsigned char>(Line[First]) <= ' ') ++First;
  while (Last > First && static_cast<unsigned char>(Line[Last - 1]) <= ' ') --Last;
  // std::from_chars accepts a leading minus but no plus, so the plus is stepped over here.
  if (First < Last && Line[First] == '+') ++First;
  if (First == Last) return false;
  const auto [End, Error] = std::from_chars(Line.data() + First, Line.data() + Last, Value);
  // The number must reach the end of the trimmed text: "1,5" stops at the comma and is refused.
  return Error == std::errc() && End == Line.data() + Last;
}

}  // namespace

// Last is inclusive. On an empty list Get and Put pass -1, which refuses every index, while Insert
// passes 0 and so can still add at the front.
size_t TDeltaList::CheckIndex(int Index, int Last) const {
  if (Index < 0 || Index > Last)
    throw EListError("Delta list index out of bounds (" + std::to_string(Index) + ")");
  return static_cast<size_t>(Index);
}

int TDeltaList::Add(double Value) {
  FItems.push_back(Value);
  return Count() - 1;
}

void TDeltaList::Insert(int Index, double Value) {
  FItems.insert(FItems.begin() + CheckIndex(Index, Count()), Value);
}

double TDeltaList::Get(int Index) const {
  return FItems[CheckIndex(Index, Count() - 1)];
}

void TDeltaList::Put(int Index, double Value) {
  FItems[CheckIndex(Index, Count() - 1)] = Value;
}

void TDeltaList::Assign(const TDeltaList& Src) {
  FItems = Src.FItems;
}

void TDeltaList::Assign(const TKadrInfoArray& Src) {
  // Checked before the list is cleared, so a refused table leaves the present values as they were.
  if (Src.realcount < 0 || static_cast<size_t>(Src.realcount) > Src.ki.size())
    throw EListError("Motion table of " + std::to_string(Src.ki.size()) + " entries announces " +
                     std::to_string(Src.realcount));
  FItems.clear();
  FItems.reserve(static_cast<size_t>(Src.realcount));
  for (int i = 0; i < Src.realcount; ++i) FItems.push_back(Src.ki[i].Delta);
}

void TDeltaList::AssignTo(TKadrInfoArray& Src) const {
  // Clearing first makes resize build fresh entries, so fields not set below keep nothing from the
  // former contents.
  if (Src.realcount != 0) Src.ki.clear();
  Src.ki.resize(FItems.size());
  Src.realcount = Count();
  for (int i = 0; i < Count(); ++i) {
    Src.ki[i].Delta = FItems[i];
    Src.ki[i].Used = false;
    Src.ki[i].Index = i;
  }
}

void TDeltaList::GenerateTimeRoad() {
  // Runs forward so that each step adds a finished sum: 2, 3, 4 becomes 2, 5, 9.
  for (size_t i = 1; i < FItems.size(); ++i) FItems[i] += FItems[i - 1];
}

void TDeltaList::DiscretizeTime() {
  // Runs backward because each step needs its predecessor still as a sum: 2, 5, 9 gives 9 - 5 = 4,
  // then 5 - 2 = 3. Going forward, the last step would be 9 - 3 = 6.
  for (size_t i = FItems.size(); i-- > 1;) FItems[i] -= FItems[i - 1];
}

void TDeltaList::SaveAsBinary(const std::string& FileName) const {
  std::string Image;
  Image.reserve(4 + 8 * FItems.size());
  PutLittleEndian(Image, static_cast<uint32_t>(Count()));
  for (double Value : FItems) PutLittleEndian(Image, std::bit_cast<uint64_t>(Value));
  try {
    WriteFileAtomically(FileName, Image);
  } catch (const EOutputFileError&) {
    throw EDeltaListError("Cannot write the delta file " + PrintableName(FileName));
  }
}

void TDeltaList::LoadFromBinaryFile(const std::string& FileName) {
  // Cleared before the read, since a read that throws never reaches the parser's own clear.
  FItems.clear();
  LoadFromBinaryImage(ReadAll(FileName), FileName);
}

void TDeltaList::LoadFromBinaryImage(const std::string& Image, const std::string& FileName) {
  FItems.clear();
  if (Image.size() < 4)
    throw EDeltaListError("Delta file " + PrintableName(FileName) + " holds no value count");
  const int32_t n = static_cast<int32_t>(GetLittleEndian<uint32_t>(Image, 0));
  // The count is checked against the bytes present before memory is reserved for it. A 20-byte
  // image holds (20 - 4) / 8 = 2 values, so a count of 3 is refused; surplus bytes after the
  // announced values are ignored.
  if (n < 0 || (Image.size() - 4) / 8 < static_cast<size_t>(n))
    throw EDeltaListError("Delta file " + PrintableName(FileName) + " announces " +
                          std::to_string(n) + " values but holds " +
                          std::to_string((Image.size() - 4) / 8));
  FItems.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k)
    FItems.push_back(std::bit_cast<double>(GetLittleEndian<uint64_t>(Image, 4 + 8 * k)));
}

void TDeltaList::SaveAsTxt(const std::string& FileName) const {
  std::vector<std::string> Lines;
  Lines.reserve(FItems.size());
  for (double Value : FItems) Lines.push_back(FormatF(Value));
  WriteTextLines(FileName, Lines);
}

void TDeltaList::LoadFromTxtFile(const std::string& FileName) {
  LoadFromTxtText(ReadAll(FileName), FileName);
}

void TDeltaList::LoadFromTxtText(const std::string& Text, const std::string& FileName) {
  size_t From = 0;
  // A line end closing the text starts no further line, but a blank line between values is refused
  // as not a number.
  for (int Line = 1; From < Text.size(); ++Line) {
    size_t End = Text.find_first_of("\r\n", From);
    if (End == std::string::npos) End = Text.size();
    const std::string Item = Text.substr(From, End - From);
    double Value = 0;
    if (!ParseValue(Item, Value))
      throw EDeltaListError("Delta file " + PrintableName(FileName) + ", line " +
                            std::to_string(Line) + ": " + Cp1251ToUtf8(QuotedExcerpt(Item)) +
                            " is not a number");
    FItems.push_back(Value);
    From = End;
    // CR LF is stepped over as one line end, a lone CR or LF likewise, which keeps the line number
    // in the message right.
    if (From < Text.size() && Text[From] == '\r') ++From;
    if (From < Text.size() && Text[From] == '\n') ++From;
  }
}

}  // namespace orvo
