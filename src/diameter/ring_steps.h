// The change of both rings of the circle search when the diameter grows by one, laid out for
// the search as one block of frame offsets per diameter. When the circle grows, the points it
// takes from its outer ring enter its inner ring, so InnerAdded and OuterRemoved share them:
// that common part is stored once and summed once for both rings. Built with the workspace
// from its deltas arrays and read-only afterwards. A second layout reads the points of a part
// that lie side by side as boxes of neighbouring pixels from box-sum images (fewer reads for
// the same sums).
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
// After them, the lists a search starting at d reads: both rings and their shift lists.
enum TStepPart : int {
  spShared,
  spInnerOnly,
  spInnerRemoved,
  spOuterAdded,
  spOuterOnly,
  spInnerRing,
  spOuterRing,
  spInnerShiftAdded,
  spInnerShiftRemoved,
  spOuterShiftAdded,
  spOuterShiftRemoved
};
constexpr int kStepParts = 11;

// The box-sum images a boxed step reads: image b holds at every pixel the sum of the box of
// kBoxWidth[b] x kBoxHeight[b] pixels whose lowest, leftmost pixel it is (image 0 is the
// picture itself). A boxed point has the offset b x 76,800 + y x 320 + x. Boxes are cut in the
// order of the images from the widest down, so the largest sum is that of four pixels.
constexpr int kBoxImages = 4;
constexpr int kBoxWidth[kBoxImages] = {1, 2, 4, 1};
constexpr int kBoxHeight[kBoxImages] = {1, 1, 1, 2};
constexpr int kBoxOrder[kBoxImages] = {2, 1, 3, 0};  // the images in cutting order
constexpr int kWidestBox = 4;                        // pixels of the largest box

struct TRingStep {
  std::vector<int32_t> Offsets;  // y * 320 + x of every point (or box), part after part
  std::array<int32_t, kStepParts + 1> Start{};  // part p is Offsets[Start[p] .. Start[p + 1])
};

// One step per diameter 10..200: the step into d from d - 1, empty where d - 1 or d is not
// prepared, and the rings of d with their shift lists, empty where d is not prepared.
class TRingSteps {
 public:
  // The step into diameter d; throws std::out_of_range outside 10..200.
  const TRingStep& operator[](int d) const;
  // Makes every step from the deltas arrays; the previous steps are replaced. With Boxes, each
  // part is cut into boxes: from its lowest, leftmost point not yet cut, the first box of
  // kBoxOrder that holds only such points of the part.
  void Build(const TDeltasArrays& Arrays, bool Boxes);
  // Both layouts at once (what Build gives for each), every part's points formed once.
  static void BuildBoth(const TDeltasArrays& Arrays, TRingSteps& Pixels, TRingSteps& Boxes);

 private:
  // Layouts[0] a point a pixel, Layouts[1] boxes; either may be absent.
  static void BuildLayouts(const TDeltasArrays& Arrays, TRingSteps* const (&Layouts)[2]);
  std::array<TRingStep, kLastGroupDiameter - kFirstGroupDiameter + 1> FSteps;
};

}  // namespace orvo
