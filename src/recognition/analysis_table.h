// The frame analyses of one matching run, each made once: a frame's analysis depends only on
// the column sums' lines count and mode, the span, the kind of analysis (motion or profile) and
// the frame range, so the many detection passes of a run, which differ mostly in the judging
// constants, judge frames from this table instead of analysing them again. The table belongs to
// the matching run that made it and reads that run's wheel bands (a frame cache or the video's
// frames, which must outlive it); several threads may use it.
#pragma once

#include <compare>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>
#include <vector>

#include "recognition/frame_caches.h"
#include "recognition/wheel_line_signal.h"

namespace orvo {

// What the analyses of a detection pass depend on.
struct TAnalysisKey {
  int LinesCount = 0;        // rows of the wheel band summed into the column sums
  bool Squares = false;      // the sums add squared samples (swlSQRSum)
  int L = 0, R = 0;          // span
  bool Motion = false;       // the three-frame analysis (method code 8), else the profile analysis
  int Start = 0, Stop = -1;  // frame range; the motion analysis's neighbours stay inside it
  auto operator<=>(const TAnalysisKey&) const = default;
};

// Index = frame; frames Start..Stop of the key hold their analysis.
using TFrameAnalyses = std::vector<TFrameAnalysis>;

class TAnalysisTable {
 public:
  explicit TAnalysisTable(const TCache& Cache) : FBands(CacheBands(Cache)) {}
  explicit TAnalysisTable(TFrameBands Bands) : FBands(std::move(Bands)) {}

  // Makes the analyses of every key not held yet, the frames shared out over Threads threads.
  // Each frame's analysis equals AnalyzeFrames' of the same settings bit for bit. A lines count
  // beyond the wheel band, a span outside the frame or a range outside the cache is an error.
  // A stop request ends the work early; the keys are then not held.
  void Prepare(const std::vector<TAnalysisKey>& Keys, int Threads, std::stop_token Stop = {});
  // The analyses of a key, made now when not held.
  const TFrameAnalyses& Get(const TAnalysisKey& Key);
  // Keys held.
  int Count();

 private:
  const TFrameBands FBands;
  std::mutex FLock;
  std::map<TAnalysisKey, std::unique_ptr<TFrameAnalyses>> FEntries;
};

}  // namespace orvo
