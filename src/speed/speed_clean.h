// Speed cleaning: turns the raw per-frame shifts of a channel into a clean, piecewise-constant
// speed profile, the train's signed average speed and, per frame, the cumulative travel since
// frame 0. Every step is a separate operation on the motion table (or the platform list) passed
// to it; one cleaning keeps no state and writes its delta and platform debug files.
#pragma once

#include <string>

#include "shell/kadr_info.h"
#include "shell/task_results.h"
#include "speed/speed_platforms.h"

namespace orvo {

// Fills the table from the task record (speed, errors, minerrors, avgimgerrors of every
// frame), cleans it and writes speed[i] = Delta rounded (ties to even). The arrays must hold
// FramesCount elements each (std::invalid_argument otherwise).
void CleanSpeed(PTaskResults Task, bool WriteDebug, const std::string& BaseName,
                double& AverageSpeed);

// The shortest table the cleaning works on; shorter ones keep the shift search's raw speeds.
constexpr int kShortestCleanedVideo = 51;

// The cleaning proper. Tables of 50 entries or fewer are left unchanged (AverageSpeed too).
// Platform file 1 is written always, the other debug files only with WriteDebug.
void CleanSpeedTable(TKadrInfoArray& T, bool WriteDebug, const std::string& BaseName,
                     double& AverageSpeed);

// Mean Delta of the frames with the train in view (ErrorWithAVG at least the mean over entries
// 2..N-3) and |Delta| > 0.1; 0 when none qualifies. With fewer than five entries the mean
// deviation is taken as 0.
double MeanTrainSpeed(const TKadrInfoArray& T);
// Delta = 0 - Delta over the valid entries.
void NegateDeltas(TKadrInfoArray& T);
// Every Delta below 0 becomes 0.
void ClampNegativeDeltas(TKadrInfoArray& T);
// Each run of two or more moving frames: frames of error below the run's mean error are left out,
// then the whole run takes the rounded mean speed and the mean error of the others.
void SmoothRuns(TKadrInfoArray& T);
// With more than one valid entry: moves the entries with Delta >= 0.01, in order, to the front
// and makes their number the valid count. The array keeps its length.
void CompactDeltas(TKadrInfoArray& T);
// Spreads the kept entries back over all frames of the array: constant before the first and
// after the last, linear between neighbours. No kept entry clears the table.
void InterpolateDeltas(TKadrInfoArray& T);
// Frames whose cleaned and raw speeds (backup B) both lie in 0..1.1 get their raw entry back;
// all frames get the raw errors and deviation. Nothing happens when the counts differ.
void RestoreSlowFrames(const TKadrInfoArray& B, TKadrInfoArray& T);
// Rounds each Delta (ties to even), carrying the remainder to the next frame.
void RoundWithCarry(TKadrInfoArray& T);
// Each Delta becomes the sum of the Deltas up to and including it.
void AccumulateDeltas(TKadrInfoArray& T);

}  // namespace orvo
