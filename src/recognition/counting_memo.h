// The wagon countings of one matching run, remembered. The counting of a fresh axle sequence
// (one just made from a candidate table: no marks, no millimetre gaps yet) reads nothing of it
// but the number of axles and the gaps between them, so two fresh sequences with the same gaps,
// counted with the same parameters and catalogue, end with the same marks. The many detections
// of a run mostly find the same axles: each distinct sequence is counted once, the others take
// its marks. The memo belongs to one matcher (one thread) and lives as long as it.
#pragma once

#include <cstdint>
#include <vector>

#include "wagons/axle_sequence.h"
#include "wagons/counting_parameters.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {

class TCountingMemo {
 public:
  // Search.WagCounter(Parameters, Ideal), or the outcome of the same counting of a fresh
  // sequence with the same gaps: the same result, marks, millimetre gaps, ideal lengths and
  // wagon count. A sequence that is not fresh is counted.
  bool Count(TSearch& Search, const TCountingParameters& Parameters, const TIdWagArray& Ideal);
  // Countings run, and countings taken from the memo.
  int Counted() const { return FCounted; }
  int Reused() const { return FReused; }

  // Whether the counting has written nothing into the sequence yet.
  static bool IsFresh(const TSearch& Search);

 private:
  struct TEntry {
    uint64_t Hash = 0;
    TCountingParameters Parameters;
    const TIdWagArray* Ideal = nullptr;
    std::vector<double> Gaps;
    std::vector<TKadr> Counted;  // the entries as the counting left them
    bool Result = false;
  };
  const TEntry* Find(uint64_t Hash, const TSearch& Search, const TCountingParameters& Parameters,
                     const TIdWagArray& Ideal) const;

  std::vector<TEntry> FEntries;
  int FCounted = 0, FReused = 0;
};

}  // namespace orvo
