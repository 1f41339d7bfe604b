/*
 * Redraws a block of status lines in place with ANSI sequences. FShown, the number of lines last
 * drawn, links the calls: it tells how far to move up, and it stays right only while nothing else
 * prints between a Draw and the next Draw or Clear.
 */
#include "shell/terminal_lines.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

namespace orvo {

namespace {
constexpr const char* kEraseToLineEnd = "\x1b[K";
constexpr const char* kEraseToScreenEnd = "\x1b[J";
}  // namespace

bool IsCursorTerminal(int Fd) {
  if (isatty(Fd) != 1) return false;
  const char* Term = std::getenv("TERM");
  return Term && *Term && std::strcmp(Term, "dumb") != 0;
}

int TerminalColumns(int Fd) {
  winsize Size{};
  if (ioctl(Fd, TIOCGWINSZ, &Size) != 0) return 0;
  return Size.ws_col;
}

TTerminalLines::TTerminalLines(std::ostream& Out, int Columns) : FOut(Out), FColumns(Columns) {}

std::string TTerminalLines::BackToFirstLine() const {
  // After a Draw the cursor stands on the row below the block, so three lines shown need
  // "\x1b[3A". Zero is kept apart because terminals take a count of 0 as 1.
  return FShown == 0 ? std::string("\r") : "\r\x1b[" + std::to_string(FShown) + "A";
}

void TTerminalLines::Draw(const std::vector<std::string>& Lines) {
  std::string Text = BackToFirstLine();
  for (const std::string& Line : Lines) {
    // The last column is left free: a terminal that wraps on it would move the lines down.
    const size_t Fit = FColumns > 1 ? static_cast<size_t>(FColumns - 1) : Line.size();
    Text += Line.substr(0, Fit);
    Text += kEraseToLineEnd;
    Text += '\n';
  }
  // Going from five lines to three leaves two old rows below the cursor, which this erases.
  if (Lines.size() < FShown) Text += kEraseToScreenEnd;
  FOut << Text << std::flush;
  FShown = Lines.size();
}

void TTerminalLines::Clear() {
  if (FShown == 0) return;
  FOut << BackToFirstLine() << kEraseToScreenEnd << std::flush;
  FShown = 0;
}

}  // namespace orvo
