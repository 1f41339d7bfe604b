/*
 * Turns the ring lists and change lists of the deltas arrays into one block of frame offsets per
 * diameter, with Start marking where each part begins. Build and BuildBoth only choose the
 * layouts; BuildLayouts separates the shared points from the rest once per diameter, then has
 * AppendOffsets write each part as pixels or as boxes. A lookup before any build finds an empty
 * step, and a rebuild replaces every step.
 */
#include "diameter/ring_steps.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "shell/task_types.h"

namespace orvo {

namespace {

using TPoints = std::vector<TRingPoint>;

// Appends the offsets of the points (in grid order), each a pixel, or with Boxes cut into
// boxes; image by image, each in grid order, so that the reads of a part stay close together.
void AppendOffsets(const TPoints& Points, bool Boxes, std::vector<int32_t>& Offsets) {
  if (!Boxes || Points.empty()) {
    for (const TRingPoint& P : Points) Offsets.push_back(P.y * kFrameWidth + P.x);
    return;
  }
  // The points not yet cut, marked on a grid over their bounding box (with a margin on the
  // right and above, where a box may look).
  int MinX = Points[0].x, MaxX = MinX;
  // Grid order puts the lowest row first and the highest last, so only x needs a scan.
  const int MinY = Points[0].y, MaxY = Points.back().y;
  for (const TRingPoint& P : Points) {
    MinX = std::min<int>(MinX, P.x);
    MaxX = std::max<int>(MaxX, P.x);
  }
  // A box looks at most three cells to the right and one up. The margin gives those looks zero
  // cells of their own; a tight grid would wrap into the next row or run past the end.
  const int Width = MaxX - MinX + 1 + kWidestBox, Height = MaxY - MinY + 1 + kWidestBox;
  std::vector<uint8_t> Left(static_cast<size_t>(Width) * Height, 0);
  auto Cell = [&](int x, int y) -> uint8_t& {
    return Left[static_cast<size_t>((y - MinY) * Width + (x - MinX))];
  };
  for (const TRingPoint& P : Points) Cell(P.x, P.y) = 1;
  std::array<std::vector<int32_t>, kBoxImages> ByImage;
  for (const TRingPoint& P : Points) {  // grid order: the lowest, leftmost point not yet cut
    if (!Cell(P.x, P.y)) continue;
    // Example: with x = 5, 6, 7 alone in row 0, the box of four fails, the box of two fits at 5
    // and clears 6, and 7 falls through to image 0. The output is 7, then 76,800 + 5, as images
    // are appended by number. Image 0 always fits because the point's own cell is still set, so no
    // point is lost.
    for (const int b : kBoxOrder) {
      bool Fits = true;
      for (int dy = 0; dy < kBoxHeight[b] && Fits; ++dy)
        for (int dx = 0; dx < kBoxWidth[b] && Fits; ++dx) Fits = Cell(P.x + dx, P.y + dy) != 0;
      if (!Fits) continue;
      for (int dy = 0; dy < kBoxHeight[b]; ++dy)
        for (int dx = 0; dx < kBoxWidth[b]; ++dx) Cell(P.x + dx, P.y + dy) = 0;
      ByImage[static_cast<size_t>(b)].push_back(b * kFramePixels + P.y * kFrameWidth + P.x);
      break;
    }
  }
  for (const std::vector<int32_t>& Image : ByImage)
    Offsets.insert(Offsets.end(), Image.begin(), Image.end());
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

void TRingSteps::Build(const TDeltasArrays& A, bool Boxes) {
  TRingSteps* Layouts[2] = {Boxes ? nullptr : this, Boxes ? this : nullptr};
  BuildLayouts(A, Layouts);
}

void TRingSteps::BuildBoth(const TDeltasArrays& A, TRingSteps& Pixels, TRingSteps& Boxes) {
  TRingSteps* Layouts[2] = {&Pixels, &Boxes};
  BuildLayouts(A, Layouts);
}

void TRingSteps::BuildLayouts(const TDeltasArrays& A, TRingSteps* const (&Layouts)[2]) {
  for (int d = kFirstGroupDiameter; d <= kLastGroupDiameter; ++d) {
    // Reset before the check below, so a diameter that is not prepared keeps no old offsets and
    // its Start values are all 0, which makes every part empty.
    for (TRingSteps* Layout : Layouts)
      if (Layout) Layout->FSteps[static_cast<size_t>(d - kFirstGroupDiameter)] = TRingStep{};
    if (!Filled(A, d)) continue;
    const bool Stepped = d > kFirstGroupDiameter && Filled(A, d - 1);
    // Must outlive Parts, which may point to it. Being const like the lists of A, it lets the
    // conditionals below yield references instead of copies.
    const TPoints None;
    const TPoints& InnerAdded = Stepped ? A.InnerAdded[d].Points : None;
    const TPoints& OuterRemoved = Stepped ? A.OuterRemoved[d].Points : None;
    TPoints Shared, InnerOnly, OuterOnly;
    SplitRingPoints(InnerAdded, OuterRemoved, &InnerOnly, &Shared, &OuterOnly);
    // Same order as TStepPart, because the index p here is also the index into Start.
    const TPoints* const Parts[kStepParts] = {&Shared,
                                              &InnerOnly,
                                              Stepped ? &A.InnerRemoved[d].Points : &None,
                                              Stepped ? &A.OuterAdded[d].Points : &None,
                                              &OuterOnly,
                                              &A.InnerRing[d].Points,
                                              &A.OuterRing[d].Points,
                                              &A.InnerShiftAdded[d].Points,
                                              &A.InnerShiftRemoved[d].Points,
                                              &A.OuterShiftAdded[d].Points,
                                              &A.OuterShiftRemoved[d].Points};
    for (int l = 0; l < 2; ++l) {
      if (!Layouts[l]) continue;
      TRingStep& Step = Layouts[l]->FSteps[static_cast<size_t>(d - kFirstGroupDiameter)];
      for (int p = 0; p < kStepParts; ++p) {
        Step.Start[static_cast<size_t>(p)] = static_cast<int32_t>(Step.Offsets.size());
        AppendOffsets(*Parts[p], l == 1, Step.Offsets);
      }
      // Closes the last part; an empty part shows as two equal neighbours in Start.
      Step.Start[kStepParts] = static_cast<int32_t>(Step.Offsets.size());
      Step.Offsets.shrink_to_fit();
    }
  }
}

}  // namespace orvo
