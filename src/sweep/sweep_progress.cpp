/*
 * Writes a sweep's counts to a stream in the style SweepProgressStyle picks: Finished and Changed
 * print whole lines in the lines style, then call Show, which draws only in place.
 */
#include "sweep/sweep_progress.h"

#include <ostream>

namespace orvo {

TProgressStyle SweepProgressStyle(bool Quiet, int Fd) {
  if (Quiet) return TProgressStyle::psNone;
  return IsCursorTerminal(Fd) ? TProgressStyle::psInPlace : TProgressStyle::psLines;
}

TSweepProgress::TSweepProgress(std::ostream& Err, TProgressStyle Style, int Columns)
    : FErr(Err), FStyle(Style), FLine(Err, Columns) {}

void TSweepProgress::Show(const std::string& Counts) {
  if (FStyle != TProgressStyle::psInPlace || Counts == FShown) return;
  FLine.Draw({Counts});
  FShown = Counts;
}

void TSweepProgress::Finished(const std::string& Counts, const std::string& Run) {
  if (FStyle == TProgressStyle::psLines) FErr << Counts << "; " << Run << "\n" << std::flush;
  Show(Counts);
}

void TSweepProgress::Changed(const std::string& Counts) {
  // Finished leaves FShown alone, so counts it has just printed can be printed again here.
  if (FStyle == TProgressStyle::psLines && Counts != FShown)
    FErr << Counts << "\n" << std::flush, FShown = Counts;
  Show(Counts);
}

}  // namespace orvo
