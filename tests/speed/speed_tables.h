// Small hand-made motion tables and platform lists for the speed cleaning tests.
#pragma once

#include <vector>

#include "shell/kadr_info.h"
#include "speed/speed_platforms.h"

namespace orvo::speed_test {

// Entry i: Delta = Deltas[i], Used, ErrorBetweenFrames = Errors[i] (0 when not given), Index i.
inline TKadrInfoArray Table(const std::vector<double>& Deltas,
                            const std::vector<double>& Errors = {}) {
  TKadrInfoArray T;
  T.ki.resize(Deltas.size());
  for (size_t i = 0; i < Deltas.size(); ++i) {
    T.ki[i].Delta = Deltas[i];
    T.ki[i].Used = true;
    T.ki[i].ErrorBetweenFrames = i < Errors.size() ? Errors[i] : 0;
    T.ki[i].Index = static_cast<int32_t>(i);
  }
  T.realcount = static_cast<int32_t>(Deltas.size());
  return T;
}

// Speeds: Value on frames First..Last.
inline void Fill(std::vector<double>& Deltas, int First, int Last, double Value) {
  for (int i = First; i <= Last; ++i) Deltas[i] = Value;
}

inline std::vector<double> DeltasOf(const TKadrInfoArray& T) {
  std::vector<double> D;
  for (int i = 0; i < T.realcount; ++i) D.push_back(T.ki[i].Delta);
  return D;
}
inline std::vector<double> ErrorsOf(const TKadrInfoArray& T) {
  std::vector<double> E;
  for (int i = 0; i < T.realcount; ++i) E.push_back(T.ki[i].ErrorBetweenFrames);
  return E;
}

// The valid platforms of a list.
inline std::vector<TPlatform> Valid(const TPlatformArray& P, int count) {
  return std::vector<TPlatform>(P.begin(), P.begin() + count);
}

// Raw speeds 7 on frames 10..40, 0 on 41, 12 on 42..46, 0 on 47 and 7 on 48..80: three
// platforms, of which the middle one jumps against both neighbours.
inline std::vector<double> SpikeSpeeds() {
  std::vector<double> D(81, 0.0);
  Fill(D, 10, 40, 7);
  Fill(D, 42, 46, 12);
  Fill(D, 48, 80, 7);
  return D;
}

}  // namespace orvo::speed_test
