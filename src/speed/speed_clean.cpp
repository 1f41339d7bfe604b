/*
 * Turns noisy per-frame speeds into the train's cumulative travel, in whole numbers. The task's
 * arrays are copied into one table, which the steps rewrite in place, and the result goes back
 * into the task's speeds. Travel is first made positive, since the later steps treat negative
 * speeds as noise, and the direction is put back at the end. In between, runs are smoothed,
 * platforms are found and written back as speeds, and gaps are interpolated. The order matters:
 * compaction leaves a shortened table that only interpolation makes whole again, and accumulation
 * must come last because it replaces speeds by travel.
 */
#include "speed/speed_clean.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "shell/rounding.h"
#include "shell/working_folders.h"
#include "speed/speed_debug_files.h"

namespace orvo {

namespace {

constexpr double kMovingSpeed = 0.1;
constexpr double kKeptSpeed = 0.01;
constexpr double kSlowSpeed = 1.1;

// Smooths the run of moving frames First..Last (two or more).
void SmoothRun(TKadrInfoArray& T, int First, int Last) {
  const int Length = Last - First + 1;
  double SumError = 0;
  for (int i = First; i <= Last; ++i) SumError += T.ki[i].ErrorBetweenFrames;
  // Only frames whose error reaches the run's mean decide its speed. Errors 1, 2, 3 with speeds 9,
  // 4, 6 give a mean of 2, so the first frame is left out and all three get speed 5 and error 2.5.
  double me = SumError / Length;
  // Equal errors whose mean rounds above them would leave no frame: then none is left out.
  bool AnyKept = false;
  for (int i = First; i <= Last; ++i) AnyKept = AnyKept || !(T.ki[i].ErrorBetweenFrames < me);
  // No error is below minus infinity, so every frame is kept and the divisions by Kept below never
  // meet 0.
  if (!AnyKept) me = -std::numeric_limits<double>::infinity();
  double SumDelta = 0;
  SumError = 0;
  int Kept = 0;
  for (int i = First; i <= Last; ++i) {
    TKadrInfo& K = T.ki[i];
    if (K.ErrorBetweenFrames < me) {
      K.Delta = 0;
      K.ErrorBetweenFrames = 0;
    } else {
      SumDelta += K.Delta;
      SumError += K.ErrorBetweenFrames;
      ++Kept;
    }
  }
  const double Speed = RoundToInt(SumDelta / Kept);
  const double Error = SumError / Kept;
  for (int i = First; i <= Last; ++i) {
    T.ki[i].Delta = Speed;
    T.ki[i].ErrorBetweenFrames = Error;
  }
}

void FillDeltas(TKadrInfoArray& T, int First, int Last, double Delta) {
  // The bounds come from stored frame numbers, so they are clipped to the table; Last is
  // inclusive, and Last < First fills nothing.
  for (int f = std::max(First, 0); f <= Last && f < static_cast<int>(T.ki.size()); ++f) {
    T.ki[f].Delta = Delta;
    T.ki[f].Index = f;
  }
}

void CheckTaskArrays(const TTaskResults& Task) {
  const size_t N = static_cast<size_t>(std::max(Task.FramesCount, 0));
  if (Task.speed.size() < N || Task.errors.size() < N || Task.minerrors.size() < N ||
      Task.avgimgerrors.size() < N)
    throw std::invalid_argument("Speed cleaning: the task holds " + std::to_string(N) +
                                " frames but fewer speeds, errors or average-image errors");
}

}  // namespace

double MeanTrainSpeed(const TKadrInfoArray& T) {
  const int N = ValidEntries(T);
  double SumDeviation = 0;
  // The first two and last two frames stay out of this mean, hence the N - 4: ten entries average
  // 2..7. They can still count in the speed loop below.
  for (int i = 2; i <= N - 3; ++i) SumDeviation += T.ki[i].ErrorWithAVG;
  const double m = N > 4 ? SumDeviation / (N - 4) : 0.0;
  double SumDelta = 0;
  int Moving = 0;
  for (int i = 0; i < N; ++i) {
    // The magnitude is tested but the signed speed is added, so the result's sign tells the
    // direction of travel.
    if (T.ki[i].ErrorWithAVG >= m && std::fabs(T.ki[i].Delta) > kMovingSpeed) {
      SumDelta += T.ki[i].Delta;
      ++Moving;
    }
  }
  return Moving > 0 ? SumDelta / Moving : 0.0;
}

void NegateDeltas(TKadrInfoArray& T) {
  const int N = ValidEntries(T);
  // Subtracting from 0 keeps a standing frame at +0, where a unary minus would give -0.
  for (int i = 0; i < N; ++i) T.ki[i].Delta = 0 - T.ki[i].Delta;
}

void ClampNegativeDeltas(TKadrInfoArray& T) {
  const int N = ValidEntries(T);
  for (int i = 0; i < N; ++i)
    if (T.ki[i].Delta < 0) T.ki[i].Delta = 0;
}

void SmoothRuns(TKadrInfoArray& T) {
  const int N = ValidEntries(T);
  int i = 0;
  while (i < N) {
    // Only an exact 0 separates runs, so negative speeds must have been clamped beforehand or they
    // would join one.
    if (T.ki[i].Delta == 0) {
      ++i;
      continue;
    }
    int Last = i;
    while (Last + 1 < N && T.ki[Last + 1].Delta != 0) ++Last;
    // A lone moving frame keeps its speed, unrounded.
    if (Last > i) SmoothRun(T, i, Last);
    i = Last + 1;
  }
}

void CompactDeltas(TKadrInfoArray& T) {
  const int N = ValidEntries(T);
  if (N <= 1) return;
  int Kept = 0;
  for (int i = 0; i < N; ++i)
    if (T.ki[i].Delta >= kKeptSpeed) T.ki[Kept++] = T.ki[i];
  T.realcount = Kept;
}

void InterpolateDeltas(TKadrInfoArray& T) {
  const int N = static_cast<int>(T.ki.size());
  const int n = ValidEntries(T);
  if (n == 0) {
    std::fill(T.ki.begin(), T.ki.end(), TKadrInfo{});
    T.realcount = N;
    return;
  }
  // The survivors sit at the front of the table that is about to be filled, so they are read from
  // a copy.
  const std::vector<TKadrInfo> K(T.ki.begin(), T.ki.begin() + n);
  T.realcount = N;
  FillDeltas(T, 0, K[0].Index - 1, K[0].Delta);
  for (int j = 0; j + 1 < n; ++j) {
    const int x0 = K[j].Index, x1 = K[j + 1].Index;
    // Frame numbers that do not rise are skipped, which also keeps the slope from dividing by 0.
    if (!(x0 < x1)) continue;
    // Speed 4 at frame 10 and 6 at frame 14 give a slope of 0.5, so frames 11 to 13 get 4.5, 5 and
    // 5.5. Frame 14 itself is left to the next pair or the final fill.
    const double Slope = (K[j + 1].Delta - K[j].Delta) / (x1 - x0);
    for (int f = std::max(x0, 0); f < x1 && f < N; ++f) {
      T.ki[f].Delta = K[j].Delta + (f - x0) * Slope;
      T.ki[f].Index = f;
    }
  }
  FillDeltas(T, K[n - 1].Index, N - 1, K[n - 1].Delta);
}

void RestoreSlowFrames(const TKadrInfoArray& B, TKadrInfoArray& T) {
  // Entries are matched by position, so both tables must cover the same frames; otherwise nothing
  // is restored.
  if (B.realcount == 0 || B.realcount != T.realcount) return;
  const int N = std::min(ValidEntries(B), ValidEntries(T));
  for (int i = 0; i < N; ++i) {
    TKadrInfo& Cleaned = T.ki[i];
    const TKadrInfo& Raw = B.ki[i];
    // Compaction moved these values away from their frames. They must be back before
    // MeanTrainSpeed runs again, as it selects frames by ErrorWithAVG.
    Cleaned.ErrorBetweenFrames = Raw.ErrorBetweenFrames;
    Cleaned.ErrorWithAVG = Raw.ErrorWithAVG;
    Cleaned.Deviation = Raw.Deviation;
    // Where both speeds are slow, the measured one wins: cleaned 1 and raw 0.3 gives 0.3, while
    // raw 5 leaves the cleaned 1 in place.
    if (Cleaned.Delta <= kSlowSpeed && Cleaned.Delta * Raw.Delta >= 0 && Raw.Delta < kSlowSpeed &&
        Raw.Delta >= 0)
      Cleaned = Raw;
  }
}

void RoundWithCarry(TKadrInfoArray& T) {
  const int N = ValidEntries(T);
  double Carry = 0;
  for (int i = 0; i < N; ++i) {
    // The rounding remainder moves on to the next frame, so the total does not drift. Speeds 0.4,
    // 0.4, 0.4 become 0, 1, 0, where rounding each alone would lose all the travel.
    Carry += T.ki[i].Delta;
    const int64_t Rounded = RoundToInt64(Carry);
    T.ki[i].Delta = static_cast<double>(Rounded);
    Carry -= static_cast<double>(Rounded);
  }
}

void AccumulateDeltas(TKadrInfoArray& T) {
  const int N = ValidEntries(T);
  double Travel = 0;
  for (int i = 0; i < N; ++i) {
    Travel += T.ki[i].Delta;
    T.ki[i].Delta = Travel;
  }
}

void CleanSpeedTable(TKadrInfoArray& T, bool WriteDebug, const std::string& BaseName,
                     double& AverageSpeed) {
  const int N = T.realcount;
  // A short video leaves both the table and AverageSpeed as the caller passed them.
  if (T.ki.empty() || N < kShortestCleanedVideo) return;
  if (N > static_cast<int>(T.ki.size()))
    throw std::invalid_argument("Speed cleaning: " + std::to_string(N) +
                                " valid entries in a table of " + std::to_string(T.ki.size()));
  if (WriteDebug) SaveDeltas(T, DeltaFileName(BaseName, 0));
  TKadrInfoArray Backup;
  AverageSpeed = MeanTrainSpeed(T);
  const bool Backward = AverageSpeed < 0;
  if (Backward) NegateDeltas(T);
  ClampNegativeDeltas(T);
  // Taken after the sign change and clamping but before smoothing, so RestoreSlowFrames compares
  // speeds of the same direction.
  Backup.ki.assign(T.ki.begin(), T.ki.begin() + N);
  Backup.realcount = N;
  SmoothRuns(T);
  if (WriteDebug) SaveDeltas(T, DeltaFileName(BaseName, 1));

  TPlatformArray P;
  int count = FindPlatforms(T, P);
  SavePlatforms(PlatformFileName(BaseName, 1), P, count);
  MergePlatforms(P, count);
  if (WriteDebug) SavePlatforms(PlatformFileName(BaseName, 2), P, count);
  BridgePlatforms(P, count);
  if (WriteDebug) SavePlatforms(PlatformFileName(BaseName, 3), P, count);
  PlatformsToDeltas(P, count, T);
  P.clear();

  CompactDeltas(T);
  InterpolateDeltas(T);
  RestoreSlowFrames(Backup, T);
  RoundWithCarry(T);
  // Must precede AccumulateDeltas, after which Delta no longer holds a speed.
  AverageSpeed = Backward ? 0 - MeanTrainSpeed(T) : MeanTrainSpeed(T);
  if (WriteDebug) SaveDeltas(T, DeltaFileName(BaseName, 2));
  AccumulateDeltas(T);
  if (AverageSpeed < 0) NegateDeltas(T);
}

void CleanSpeed(PTaskResults Task, bool WriteDebug, const std::string& BaseName,
                double& AverageSpeed) {
  if (Task == nullptr) throw std::invalid_argument("Speed cleaning: no task record");
  // The loop below indexes the four arrays unchecked, so their lengths are verified first; longer
  // arrays are accepted.
  CheckTaskArrays(*Task);
  const int N = std::max(Task->FramesCount, 0);
  TKadrInfoArray T;
  T.ki.resize(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    TKadrInfo& K = T.ki[i];
    K.Delta = Task->speed[i];
    K.Used = true;
    K.ErrorBetweenFrames = Task->errors[i];
    K.MinErrorBetweenFrames = Task->minerrors[i];
    K.ErrorWithAVG = Task->avgimgerrors[i];
    K.Deviation = 0;
    K.Index = i;
  }
  T.realcount = N;
  CleanSpeedTable(T, WriteDebug, BaseName, AverageSpeed);
  // This stores cumulative travel, or merely the rounded input speeds when the video was too short
  // to be cleaned.
  for (int i = 0; i < N; ++i) Task->speed[i] = RoundToInt(T.ki[i].Delta);
}

}  // namespace orvo
