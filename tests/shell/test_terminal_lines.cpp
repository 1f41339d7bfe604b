#include <gtest/gtest.h>

#include <sstream>

#include "shell/terminal_lines.h"

namespace orvo {
namespace {

// The bytes a terminal gets, draw after draw: back to the block's first line, each line over the
// old one with the rest of the old line erased, the old block's surplus erased below.
TEST(TerminalLines, RedrawsInPlaceAndClearsWhatItDrew) {
  std::ostringstream Out;
  TTerminalLines Lines(Out);
  Lines.Draw({"L  EMUL 10 %", "R  EMUL 5 %"});
  EXPECT_EQ(Out.str(), "\rL  EMUL 10 %\x1b[K\nR  EMUL 5 %\x1b[K\n");
  Out.str("");
  Lines.Draw({"L  EMUL 100 %", "L  AVG IMAGE 3 %", "R  EMUL 100 %"});
  EXPECT_EQ(Out.str(),
            "\r\x1b[2AL  EMUL 100 %\x1b[K\nL  AVG IMAGE 3 %\x1b[K\nR  EMUL 100 %\x1b[K\n");
  Out.str("");
  Lines.Draw({"one"});  // fewer lines: what the old block had below them goes
  EXPECT_EQ(Out.str(), "\r\x1b[3Aone\x1b[K\n\x1b[J");
  EXPECT_EQ(Lines.Shown(), 1u);
  Out.str("");
  Lines.Clear();
  EXPECT_EQ(Out.str(), "\r\x1b[1A\x1b[J");
  Out.str("");
  Lines.Clear();  // nothing shown: nothing written
  EXPECT_EQ(Out.str(), "");
}

// A line as wide as the terminal would wrap (and the cursor movement then miss a line): lines are
// cut one column short of the width.
TEST(TerminalLines, LinesAreCutShortOfTheTerminalsWidth) {
  std::ostringstream Out;
  TTerminalLines Lines(Out, 6);
  Lines.Draw({"abcdefgh", "abc"});
  EXPECT_EQ(Out.str(), "\rabcde\x1b[K\nabc\x1b[K\n");
}

}  // namespace
}  // namespace orvo
