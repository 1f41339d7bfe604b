// The deltas arrays of the circle search: ten groups of point lists indexed by diameter
// 10..200, holding the rings of every prepared diameter and the points that change when the
// diameter grows by one pixel or the circle moves one column to the right. Built once at
// start-up (circle_workspace.h) and read-only afterwards.
#pragma once

#include <array>
#include <functional>

#include "diameter/ring_points.h"

namespace orvo {

constexpr int kFirstGroupDiameter = 10;
constexpr int kLastGroupDiameter = 200;
// The diameters the workbench prepares at start-up.
constexpr int kFirstRingDiameter = 40;
constexpr int kLastRingDiameter = 120;

// One group: an entry per diameter 10..200; only the built diameters hold lists.
class TPointGroup {
 public:
  // The entry of diameter d; throws std::out_of_range outside 10..200.
  TPointList& operator[](int d);
  const TPointList& operator[](int d) const;
  std::array<TPointList, kLastGroupDiameter - kFirstGroupDiameter + 1> Entries;
};

// The ten groups, declared in their release order.
struct TDeltasArrays {
  TPointGroup InnerRing;   // the inner ring of d
  TPointGroup OuterRing;   // the outer ring of d
  TPointGroup InnerAdded;  // inner points of d not in d - 1 (the whole ring for the first)
  TPointGroup OuterAdded;
  TPointGroup InnerRemoved;  // inner points of d - 1 not in d (empty for the first)
  TPointGroup OuterRemoved;
  TPointGroup InnerShiftAdded;  // points p of the ring with p + (1, 0) outside it
  TPointGroup OuterShiftAdded;
  TPointGroup InnerShiftRemoved;  // points p outside the ring with p + (1, 0) inside
  TPointGroup OuterShiftRemoved;

  // Group n = 1..10 in release order.
  TPointGroup& Group(int n);
};

// Releases every list of diameters 10..200 and marks its entry empty (count 0).
void FreePointLists(TPointGroup& Group);
// Releases the ten groups in order, each on its own guard (ReleaseGroupGuarded).
void FreeDeltasArrays(TDeltasArrays& Arrays);
// Runs Release for group n; a failure is written to the event log as
// "FindCircleUtils.FreeDeltasArrays (n): <message>" and does not reach the caller.
void ReleaseGroupGuarded(int n, const std::function<void()>& Release) noexcept;
// Releases all groups, then builds the ten groups for diameters First..Last. A range outside
// 10..183 (the rings must fit the scratch grid) or First > Last is refused before anything
// is released.
void BuildDeltasArrays(TDeltasArrays& Arrays, int First, int Last);

}  // namespace orvo
