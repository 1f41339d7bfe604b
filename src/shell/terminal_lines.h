// Status lines drawn in place on a terminal: the headless runner's stage lines and a sweep's
// counts line on stderr. A redraw moves the cursor back to the first line drawn before, writes
// every line over the old one and erases what the old block had beyond the new one; Clear takes
// the block away and leaves the cursor where it began, so what is printed next starts clean.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvo {

// Whether descriptor Fd is a terminal that moves its cursor on ANSI sequences: a terminal,
// and TERM is set and not "dumb".
bool IsCursorTerminal(int Fd);

// Columns of the terminal on descriptor Fd; 0 when unknown.
int TerminalColumns(int Fd);

class TTerminalLines {
 public:
  // Columns: the terminal's width (a longer line is cut short of it, so that no line wraps and
  // the cursor movement stays right); 0 when unknown (lines as they are).
  explicit TTerminalLines(std::ostream& Out, int Columns = 0);
  // Replaces the lines shown by Lines, in one write.
  void Draw(const std::vector<std::string>& Lines);
  // Erases the lines shown; nothing when none are.
  void Clear();
  size_t Shown() const { return FShown; }

 private:
  // The sequence that puts the cursor at the start of the first line shown.
  std::string BackToFirstLine() const;
  std::ostream& FOut;
  int FColumns;
  size_t FShown = 0;
};

}  // namespace orvo
