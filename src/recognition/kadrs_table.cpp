/*
 * Builds the whole table in memory, a heading and then one tab-separated row per frame record, and
 * hands it to WriteTextLines in a single call.
 */
#include "recognition/kadrs_table.h"

#include <vector>

#include "shell/text_file.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

const char* Flag(bool Value) {
  return Value ? "-1" : "0";
}

}  // namespace

void WriteKadrsTable(const TAllKadrs& Kadrs, const TGeneralParameters& P,
                     const std::string& FileName) {
  std::vector<std::string> Lines;
  Lines.reserve(Kadrs.size() + 1);
  Lines.push_back(
      "Frame\tIs good\tXcenter\tSigSumm\tWidthSig\tWidth>0\tDirection\tSKO<Amp\tширина в норме");
  for (size_t i = 0; i < Kadrs.size(); ++i) {
    const TKadrs& Kd = Kadrs[i];
    // Nine values in the order of the nine headings; i is the record's index, so numbering starts
    // at 0.
    Lines.push_back(Format("%d\t%s\t%4.1f\t%.2f\t%.2f\t%s\t%s\t%s\t%s", static_cast<int>(i),
                           Flag(Kd.It), Kd.Xcenter, Kd.SignalSumm, Kd.WidthSig, Flag(Kd.kw1),
                           Flag(Kd.kw2), Flag(Kd.kw3), Flag(Kd.kw4)));
  }
  WriteTextLines(FileName, Lines);
}

}  // namespace orvo
