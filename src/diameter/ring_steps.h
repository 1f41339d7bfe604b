// The change of both rings of the circle search when the diameter grows by one, laid out for
// the search as one block of frame offsets per diameter. When the circle grows, the points it
// takes from its outer ring enter its inner ring, so InnerAdded and OuterRemoved share them:
// that common part is stored once and summed once for both rings. Built with the workspace
// from its deltas arrays and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "diameter/deltas_arrays.h"

namespace orvo {

// The parts of one step, in the order they lie in the block of offsets, and what each adds
// to the rings' sums: Shared (inner +, outer -), InnerOnly (+ inner), InnerRemoved (- inner),
// OuterAdded (+ outer), OuterOnly (- outer). InnerOnly holds the points of InnerAdded outside
// OuterRemoved and OuterOnly those of OuterRemoved outside InnerAdded: both are empty for
// rings built as the workbench builds them, and are kept so the steps hold for any lists.
enum TStepPart : int { spShared, spInnerOnly, spInnerRemoved, spOuterAdded, spOuterOnly };
constexpr int kStepParts = 5;

struct TRingStep {
  std::vector<int32_t> Offsets;  // y * 320 + x of every point, part after part
  std::array<int32_t, kStepParts + 1> Start{};  // part p is Offsets[Start[p] .. Start[p + 1])
};

// One step per diameter 10..200: the step into d from d - 1, empty where d - 1 or d is not
// prepared.
class TRingSteps {
 public:
  // The step into diameter d; throws std::out_of_range outside 10..200.
  const TRingStep& operator[](int d) const;
  // Makes every step from the deltas arrays; the previous steps are replaced.
  void Build(const TDeltasArrays& Arrays);

 private:
  std::array<TRingStep, kLastGroupDiameter - kFirstGroupDiameter + 1> FSteps;
};

}  // namespace orvo
