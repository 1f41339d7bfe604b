#include "diameter/ring_steps.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "shell/task_types.h"

namespace orvo {

namespace {

using TPoints = std::vector<TRingPoint>;

bool GridOrder(const TRingPoint& A, const TRingPoint& B) {
  return A.y != B.y ? A.y < B.y : A.x < B.x;
}

TPoints Common(const TPoints& A, const TPoints& B) {
  TPoints Out;
  std::set_intersection(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Out),
                        GridOrder);
  return Out;
}

TPoints Less(const TPoints& A, const TPoints& B) {
  TPoints Out;
  std::set_difference(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Out), GridOrder);
  return Out;
}

bool Filled(const TDeltasArrays& A, int d) {
  return A.InnerRing[d].Count > 0 && A.OuterRing[d].Count > 0;
}

}  // namespace

const TRingStep& TRingSteps::operator[](int d) const {
  if (d < kFirstGroupDiameter || d > kLastGroupDiameter)
    throw std::out_of_range("Diameter " + std::to_string(d) + " outside the ring steps");
  return FSteps[static_cast<size_t>(d - kFirstGroupDiameter)];
}

void TRingSteps::Build(const TDeltasArrays& A) {
  for (int d = kFirstGroupDiameter; d <= kLastGroupDiameter; ++d) {
    TRingStep& Step = FSteps[static_cast<size_t>(d - kFirstGroupDiameter)];
    Step = TRingStep{};
    if (d == kFirstGroupDiameter || !Filled(A, d - 1) || !Filled(A, d)) continue;
    const TPoints& InnerAdded = A.InnerAdded[d].Points;
    const TPoints& OuterRemoved = A.OuterRemoved[d].Points;
    const TPoints Parts[kStepParts] = {
        Common(InnerAdded, OuterRemoved), Less(InnerAdded, OuterRemoved),
        A.InnerRemoved[d].Points,         A.OuterAdded[d].Points,
        Less(OuterRemoved, InnerAdded)};
    for (int p = 0; p < kStepParts; ++p) {
      Step.Start[static_cast<size_t>(p)] = static_cast<int32_t>(Step.Offsets.size());
      for (const TRingPoint& P : Parts[p]) Step.Offsets.push_back(P.y * kFrameWidth + P.x);
    }
    Step.Start[kStepParts] = static_cast<int32_t>(Step.Offsets.size());
    Step.Offsets.shrink_to_fit();
  }
}

}  // namespace orvo
