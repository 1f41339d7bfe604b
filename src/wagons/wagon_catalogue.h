// The wagon catalogue: the axle layouts of the known wagon types, read from the text file
// vag.dat beside the executable once per recognition run. The counting only reads it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvo {

constexpr int kMaxWagonAxles = 12;
constexpr int kMaxWagonTypes = 512;
// A catalogue file larger than this is refused unread.
constexpr std::size_t kMaxWagonCatalogueBytes = 1u << 20;

// One wagon type.
struct TIdWag {
  int32_t Id = 0;        // 1 for the first line read, 2 for the second, ...
  int32_t Count = 0;     // axles (at most 12)
  int32_t wag_type = 0;  // type code for the train classification (0, 10, 20 are counted)
  int32_t Max = 0;       // index of the largest of Delta[0..Count], the first on ties
  // Millimetres: Delta[0] front end to first axle, Delta[1..Count-1] between axles,
  // Delta[Count] last axle to rear end.
  std::array<double, kMaxWagonAxles + 1> Delta{};
  std::array<double, kMaxWagonAxles> angle{};  // arctan(Delta[j+1] / Delta[j]), degrees
  std::string Name;                            // at most 32 characters (UTF-8 here)
};

struct TIdWagArray {
  int32_t Count = 0;  // entries 0..Count-1 of Items are valid
  std::array<TIdWag, kMaxWagonTypes> Items{};
};

// A catalogue file that cannot be opened or whose text is not a catalogue.
class EWagonCatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills Ideal from the file; true when the file was read to its end. A missing file, one that is
// not a regular file or is larger than 1 MiB, a read error, a number that is not an integer, an
// axle count outside 0..12, a zero distance before another distance or a 513th entry raises
// EWagonCatalogueError naming the file and the line (an offending text is quoted by its first 40
// characters); the entries completed before it stay in Ideal.
bool ReadWagonCatalogue(TIdWagArray& Ideal, const std::string& FileName);
// The same on the file's bytes; FileName only names it in error messages.
bool ParseWagonCatalogue(TIdWagArray& Ideal, std::string Text, const std::string& FileName);
// ReadWagonCatalogue for a counting run: a catalogue without a wagon type (no entry with an axle:
// an empty file, blank lines, only the "no type" placeholder) accepts no train, so it raises
// EWagonCatalogueError "Wagon catalogue <file>: no wagon type" instead of leaving the counting to
// reject every train without a word.
void ReadCatalogueForCounting(TIdWagArray& Ideal, const std::string& FileName);

// TaskINI.Drive + separator + "vag.dat"; while no file is there, the one beside a program that
// works in the state folder (BesideProgramFileName), then the installed copy
// (InstalledDataFileName), the first of them that exists.
std::string WagonCatalogueFileName();

// The number of valid entries, kept inside the 512 slots.
inline int CatalogueCount(const TIdWagArray& Ideal) {
  return std::clamp<int32_t>(Ideal.Count, 0, kMaxWagonTypes);
}
// Whether j names an entry (0..Count-1) of the catalogue.
inline bool IsCatalogueIndex(const TIdWagArray& Ideal, int j) {
  return j >= 0 && j < CatalogueCount(Ideal);
}
// Raises std::out_of_range naming j.
[[noreturn]] void ThrowNotInCatalogue(const TIdWagArray& Ideal, int j);
// Entry j; an index outside 0..Count-1 raises std::out_of_range naming it. (Inline: the
// counting reads entries in its innermost loops.)
inline const TIdWag& CatalogueItem(const TIdWagArray& Ideal, int j) {
  if (!IsCatalogueIndex(Ideal, j)) ThrowNotInCatalogue(Ideal, j);
  return Ideal.Items[static_cast<size_t>(j)];
}

}  // namespace orvo
