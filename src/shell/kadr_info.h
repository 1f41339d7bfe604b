// The per-frame motion table shared by the speed cleaning (its working table) and the
// recognition (the train's travel per frame). Index = frame number.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvo {

struct TKadrInfo {
  double Delta = 0;                  // speed of the frame; at the end the cumulative travel
  bool Used = false;                 // set when the table is filled from the task record
  double ErrorBetweenFrames = 0;     // shift search error (later a run or platform mean)
  double MinErrorBetweenFrames = 0;  // shift search minimum error
  double ErrorWithAVG = 0;           // deviation of the frame from the average image
  double Deviation = 0;              // 0 on input; nothing computes it
  int32_t Index = 0;                 // the frame number
};

struct TKadrInfoArray {
  std::vector<TKadrInfo> ki;
  int32_t realcount = 0;  // number of valid entries
};

// realcount, kept within the array's length.
inline int ValidEntries(const TKadrInfoArray& T) {
  return std::clamp<int>(T.realcount, 0, static_cast<int>(T.ki.size()));
}

}  // namespace orvo
