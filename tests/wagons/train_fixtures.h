// Small trains and catalogues for the wagon tests: axle sequences built from their gaps, wagon
// marks laid over them, and catalogue types made in memory as the catalogue reader makes them.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "wagons/axle_sequence.h"
#include "wagons/wagon_catalogue.h"

namespace orvo::test {

// One entry per gap plus the last axle; frames 10 apart, Delta := the gap (0 for the last).
inline std::unique_ptr<TSearch> SequenceWithGaps(const std::vector<double>& Gaps) {
  auto S = std::make_unique<TSearch>();
  for (size_t i = 0; i <= Gaps.size(); ++i) {
    const int f = 10 + 10 * static_cast<int>(i);
    S->Append(TKadr{.kadr = f,
                    .kadr_start = f - 3,
                    .kadr_stop = f + 3,
                    .Delta = i < Gaps.size() ? Gaps[i] : 0});
  }
  return S;
}

// The gaps of Wagons coupled wagons of the virtual train, in pixels.
inline std::vector<double> VirtualTrainGaps(int Wagons) {
  std::vector<double> Gaps;
  for (int w = 0; w < Wagons; ++w) {
    for (double Gap : {120.0, 735.0, 120.0}) Gaps.push_back(Gap);
    if (w + 1 < Wagons) Gaps.push_back(244);
  }
  return Gaps;
}

// Consecutive wagons of the given axle counts from entry From on, all of catalogue type Type.
inline void MarkWagons(TSearch& S, const std::vector<int>& Axles, int Type = 0, int From = 0) {
  int i = From;
  for (int n : Axles)
    for (int a = 1; a <= n; ++a, ++i) {
      S.K[i].axl = a;
      S.K[i].axl_count = n;
      S.K[i].wag_type = Type;
      S.K[i].Dmin = 0;
    }
}

// Appends a type with the distances D[0..Count] (Count = D.size() - 1), as the reader fills it.
inline int AddType(TIdWagArray& Ideal, int Code, const std::vector<double>& D) {
  TIdWag& W = Ideal.Items[Ideal.Count];
  W = TIdWag{};
  W.Id = Ideal.Count + 1;
  W.Count = static_cast<int>(D.size()) - 1;
  W.wag_type = Code;
  for (size_t k = 0; k < D.size(); ++k) {
    W.Delta[k] = D[k];
    if (D[k] > W.Delta[W.Max]) W.Max = static_cast<int>(k);
  }
  for (int j = 0; j < W.Count; ++j)
    W.angle[j] = std::atan(W.Delta[j + 1] / W.Delta[j]) * 57.29577951308232;
  return Ideal.Count++;
}

// The wagon of the virtual train at 15.5 mm per pixel.
inline std::vector<double> VirtualWagonMM() {
  return {1891, 1860, 11392.5, 1860, 1891};
}

}  // namespace orvo::test
