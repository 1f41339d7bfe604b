// The axle sequence with its wagon marks as a text file (the axle table of the recognition's
// debug mode) and as the cells of the user interface's grid.
#include <cinttypes>
#include <vector>

#include "shell/rounding.h"
#include "shell/text_file.h"
#include "shell/text_format.h"
#include "wagons/axle_sequence.h"

namespace orvo {

void TSearch::SaveKToTxtFile(const std::string& FileName, const TIdWagArray& Ideal) {
  std::vector<std::string> Lines;
  // Two more than the axle count: the correlation line and the column titles come first.
  Lines.reserve(FCount + 2);
  Lines.push_back(Format("Корелляция с идеальным = %.2f", CalculateRecognitionCorrelation(Ideal)));
  Lines.push_back(
      "kadr\tstart\tstop\tdelta\tDeltaMM\tIdeal\twag\twagtype\twtypeDB\taxl\tcount\terr");
  for (int i = 0; i < FCount; ++i) {
    const TKadr& E = K[i];
    // The wagon type is written one higher than it is stored, while FillTGrid shows it unshifted:
    // a stored 0 reads 1 in this file and 0 in the grid. The lengths are rounded to whole numbers.
    Lines.push_back(Format("%d\t%d\t%d \t%" PRId64 "\t%" PRId64 "\t%" PRId64
                           "\t%d\t%d\t%d\t%d\t%d\t%.2f",
                           E.kadr, E.kadr_start, E.kadr_stop, RoundToInt64(E.Delta),
                           RoundToInt64(E.delta_mm), RoundToInt64(E.IdealLength), E.wag,
                           E.wag_type + 1, E.wag_typeDB, E.axl, E.axl_count, E.Dmin));
  }
  WriteTextLines(FileName, Lines);
}

void TSearch::FillTGrid(TTextTable& NGrid, int& SelectedRow) const {
  constexpr size_t kColumns = 6;
  for (std::vector<std::string>& Row : NGrid) {
    // Rows may arrive with fewer columns, so they are widened before the first three cells are
    // cleared.
    Row.resize(kColumns);
    for (size_t c = 0; c < 3; ++c) Row[c].clear();
  }
  // One title row plus one row per axle; surplus rows from a longer sequence are cut off here.
  NGrid.resize(static_cast<size_t>(FCount) + 1, std::vector<std::string>(kColumns));
  NGrid[0] = {"№кадра", "№оси", "№ваг", "Ошибка", "Тип", "Delta"};
  for (int i = 0; i < FCount; ++i) {
    const TKadr& E = K[i];
    // An error of 5000 or more is shown as a word instead of a number.
    NGrid[i + 1] = {
        std::to_string(E.kadr),     std::to_string(E.axl),
        std::to_string(E.wag),      E.Dmin < 5000.0 ? Format("%4.3f", E.Dmin) : "infinity",
        std::to_string(E.wag_type), std::to_string(RoundToInt64(E.delta_mm))};
  }
  // Row 0 holds the titles, so 1 is the first axle; without axles the caller's selection stays as
  // it was.
  if (FCount > 0) SelectedRow = 1;
}

}  // namespace orvo
