// A list of per-frame displacements of the train (or their running sum), with a binary and a
// text file form and the conversions to and from the motion table. The list owns its values.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/kadr_info.h"

namespace orvo {

// A delta file that cannot be read or whose content is not a list of values.
class EDeltaListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A delta file larger than this is refused unread.
constexpr std::size_t kMaxDeltaFileBytes = 64u << 20;

class TDeltaList {
 public:
  int Add(double Value);
  // Index 0..Count; another index raises EListError.
  void Insert(int Index, double Value);
  // Index 0..Count-1; another index raises EListError.
  double Get(int Index) const;
  void Put(int Index, double Value);
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

  void Assign(const TDeltaList& Src);
  // The Delta of entries 0..realcount-1.
  void Assign(const TKadrInfoArray& Src);
  // Writes the list into a motion table: one entry per value, Delta := value, Used := false,
  // Index := i; a table that held entries (realcount not 0) is emptied first.
  void AssignTo(TKadrInfoArray& Src) const;

  // Each value becomes the sum of itself and all values before it; DiscretizeTime undoes it.
  void GenerateTimeRoad();
  void DiscretizeTime();

  // Little-endian: the count as a signed 32-bit integer, then the values as IEEE doubles.
  void SaveAsBinary(const std::string& FileName) const;
  // Clears the list, then reads it. A file that is not a regular file, is larger than 64 MiB,
  // cannot be read, is shorter than the count it announces, or has a negative count is refused
  // with EDeltaListError naming it and leaves the list empty.
  void LoadFromBinaryFile(const std::string& FileName);
  // The same on the file's bytes; FileName only names it in error messages.
  void LoadFromBinaryImage(const std::string& Image, const std::string& FileName);
  // One value a line, two decimals, CR LF.
  void SaveAsTxt(const std::string& FileName) const;
  // Appends the value of every line to the values present; a line that is not a number raises
  // EDeltaListError naming the line (quoting at most 40 characters of it), and the values read
  // before it stay. The file is refused as LoadFromBinaryFile refuses it.
  void LoadFromTxtFile(const std::string& FileName);
  // The same on the file's bytes; FileName only names it in error messages.
  void LoadFromTxtText(const std::string& Text, const std::string& FileName);

 private:
  size_t CheckIndex(int Index, int Last) const;
  std::vector<double> FItems;
};

}  // namespace orvo
