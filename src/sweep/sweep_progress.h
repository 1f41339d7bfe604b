// How a sweep tells its progress on stderr while it waits for its runs: where a person watches
// (a terminal), its counts line redrawn in place; in a log or a pipe, one plain line a finished
// run (a local sweep) or a line each time more rows have arrived (a cluster sweep); with --quiet
// nothing. The counts line stays standing once the sweep ends, above its results.
#pragma once

#include <iosfwd>
#include <string>

#include "shell/terminal_lines.h"

namespace orvo {

enum class TProgressStyle { psNone, psLines, psInPlace };

// The style for a sweep writing its progress to descriptor Fd: none when Quiet, in place on a
// terminal that moves its cursor, else lines.
TProgressStyle SweepProgressStyle(bool Quiet, int Fd);

class TSweepProgress {
 public:
  TSweepProgress(std::ostream& Err, TProgressStyle Style, int Columns = 0);
  // The counts as they stand: in place they replace the line shown when they differ from it.
  void Show(const std::string& Counts);
  // A run has finished: in place, the counts; as lines, the counts with the run's name and
  // how it ended ("sweep: 3 of 72 runs done, 4 running; v7-w1-s1: ok in 2.1 s").
  void Finished(const std::string& Counts, const std::string& Run);
  // As lines: the counts on a line of their own when they differ from the last line printed
  // (a cluster sweep's rows arriving); in place as Show.
  void Changed(const std::string& Counts);

 private:
  std::ostream& FErr;
  TProgressStyle FStyle;
  TTerminalLines FLine;
  std::string FShown;
};

}  // namespace orvo
