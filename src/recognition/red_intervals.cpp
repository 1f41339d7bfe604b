/*
 * Turns runs of axle entries with axl 0 into frame ranges and measures them. FindRedIntervals
 * overwrites the front of a list the caller has sized and returns how many entries it filled; that
 * count must travel with the list, because later entries keep old values. MarkFrames spreads the
 * ranges into per-frame marks, which CountMarked tallies.
 */
#include "recognition/red_intervals.h"

#include <algorithm>
#include <stdexcept>

#include "shell/text_format.h"

namespace orvo {

namespace {

// The first Count intervals must exist.
void CheckCount(const TIntervals& Intervals, int Count) {
  if (Count < 0 || static_cast<size_t>(Count) > Intervals.size())
    throw std::out_of_range("Interval count " + std::to_string(Count) + " exceeds the list of " +
                            std::to_string(Intervals.size()) + " intervals");
}

}  // namespace

int FindRedIntervals(const TSearch& Search, int n, TIntervals& Intervals) {
  const TKadrArray& K = Search.K;
  const int Count = Search.Count();
  int i = 0, k = 0;
  while (k < Count - 1) {
    while (k < Count && K[k].axl > 0) ++k;
    int j = k;
    while (j < Count && K[j].axl == 0) ++j;
    // An empty run means no red entry is left; without this exit k would stop advancing.
    if (k > j - 1) break;
    if (static_cast<size_t>(i) >= Intervals.size())
      throw std::out_of_range("More than " + std::to_string(Intervals.size()) +
                              " red intervals in an axle sequence");
    // Neighbours with kadr_stop 40 and kadr_start 60 give 41..59.
    Intervals[i].begininterval = k == 0 ? 1 : K[k - 1].kadr_stop + 1;
    Intervals[i].endinterval = j == Count ? n - 2 : K[j].kadr_start - 1;
    ++i;
    k = j;
  }
  return i;
}

void MarkFrames(const TIntervals& Intervals, int Count, int n, TDynByteArray& Marks) {
  CheckCount(Intervals, Count);
  Marks.assign(static_cast<size_t>(std::max(n, 0)), 0);
  for (int i = 0; i < Count; ++i) {
    const int a = std::max(Intervals[i].begininterval, 0);
    const int b = std::min(Intervals[i].endinterval, n - 1);
    for (int f = a; f <= b; ++f) Marks[f] = 1;
  }
}

// Unlike the marks, lengths are not cut to the video, and overlapping intervals count twice.
int IntervalsLength(int Count, const TIntervals& Intervals) {
  CheckCount(Intervals, Count);
  int Length = 0;
  for (int i = 0; i < Count; ++i)
    Length += Intervals[i].endinterval - Intervals[i].begininterval + 1;
  return Length;
}

int CountMarked(const TDynByteArray& Marks, int A, int B) {
  const int a = std::max(A, 0);
  // The cast comes before the subtraction so that empty marks give -1 and the loop is skipped.
  const int b = std::min(B, static_cast<int>(Marks.size()) - 1);
  int Marked = 0;
  for (int f = a; f <= b; ++f) Marked += Marks[f] == 1;
  return Marked;
}

std::string IntervalsText(const TIntervals& Intervals, int Count) {
  CheckCount(Intervals, Count);
  std::string Text;
  for (int i = 0; i < Count; ++i) {
    if (i > 0) Text += ' ';
    Text += Format("(%d,%d)", Intervals[i].begininterval, Intervals[i].endinterval);
  }
  return Text;
}

}  // namespace orvo
