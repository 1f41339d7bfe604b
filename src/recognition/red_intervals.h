// Red intervals of an axle sequence: the ranges of frames between the accepted axles around each
// run of red wheels (axle entries the wagon counting left outside every wagon), with the per-frame
// marks and counts the matching uses to judge a new detection of those ranges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wagons/axle_sequence.h"

namespace orvo {

// An inclusive range of frames.
struct TInterval {
  int32_t begininterval = 0;
  int32_t endinterval = 0;
};
using TIntervals = std::vector<TInterval>;
// One mark per frame: 1 = the frame lies in a red interval, 0 = not.
using TDynByteArray = std::vector<uint8_t>;

// The red intervals of Search over a video of n frames, written from Intervals[0] on; returns
// their number. An interval starts after the last accepted axle before a run of red entries
// (frame 1 when the run opens the sequence) and ends before the first accepted axle after it
// (frame n - 2 when the run closes it). A sequence of one entry gives none. More intervals than
// Intervals holds is an error.
int FindRedIntervals(const TSearch& Search, int n, TIntervals& Intervals);

// Marks := n zeros, then 1 on every frame of the first Count intervals (cut to 0..n-1).
void MarkFrames(const TIntervals& Intervals, int Count, int n, TDynByteArray& Marks);
// Sum of the lengths of the first Count intervals; 0 for Count 0.
int IntervalsLength(int Count, const TIntervals& Intervals);
// The number of frames in A..B (cut to the marks) marked 1; 0 when B < A.
int CountMarked(const TDynByteArray& Marks, int A, int B);
// "(a,b) " for every interval but the last, "(a,b)" for the last; empty for Count 0.
std::string IntervalsText(const TIntervals& Intervals, int Count);

}  // namespace orvo
