/*
 * Turns a range of diameters into ring lists and the differences between them. The build clears
 * all ten groups, makes the rings, then merges neighbouring diameters and each ring with its
 * shifted self; these merges read the rings, so the rings must come first. Release walks the
 * groups by number, and an exception in one group is logged without stopping the rest.
 */
#include "diameter/deltas_arrays.h"

#include <stdexcept>
#include <string>

#include "diagnostics/global_error_manager.h"
#include "shell/text_format.h"

namespace orvo {

TPointList& TPointGroup::operator[](int d) {
  if (d < kFirstGroupDiameter || d > kLastGroupDiameter)
    throw std::out_of_range("Diameter " + std::to_string(d) + " outside the deltas arrays");
  return Entries[static_cast<size_t>(d - kFirstGroupDiameter)];
}

const TPointList& TPointGroup::operator[](int d) const {
  return const_cast<TPointGroup&>(*this)[d];
}

TPointGroup& TDeltasArrays::Group(int n) {
  TPointGroup* Groups[] = {
      &InnerRing,    &OuterRing,       &InnerAdded,      &OuterAdded,        &InnerRemoved,
      &OuterRemoved, &InnerShiftAdded, &OuterShiftAdded, &InnerShiftRemoved, &OuterShiftRemoved};
  if (n < 1 || n > 10) throw std::out_of_range("Deltas array group " + std::to_string(n));
  return *Groups[n - 1];
}

void FreePointLists(TPointGroup& Group) {
  for (TPointList& List : Group.Entries) ClearPointList(List);
}

// The inner handlers log what Release threw; the outer one catches what formatting or logging
// throws, which would otherwise end the program through noexcept.
void ReleaseGroupGuarded(int n, const std::function<void()>& Release) noexcept {
  try {
    try {
      Release();
    } catch (const std::exception& E) {
      GlobalLog(Format("FindCircleUtils.FreeDeltasArrays (%d): %s", n, E.what()), etLog);
    } catch (...) {
      GlobalLog(Format("FindCircleUtils.FreeDeltasArrays (%d): %s", n, "unknown error"), etLog);
    }
  } catch (...) {
    // A failure while logging is swallowed: diagnostics never fail the program.
  }
}

void FreeDeltasArrays(TDeltasArrays& Arrays) {
  for (int n = 1; n <= 10; ++n)
    ReleaseGroupGuarded(n, [&Arrays, n] { FreePointLists(Arrays.Group(n)); });
}

namespace {

void CopyPointList(TPointList& To, const TPointList& From) {
  SetPointList(To, From.Points);
}

}  // namespace

void BuildDeltasArrays(TDeltasArrays& A, int First, int Last) {
  if (First < kFirstGroupDiameter || Last > kMaxGridDiameter || First > Last)
    throw std::invalid_argument("Ring diameters " + std::to_string(First) + ".." +
                                std::to_string(Last) + " outside 10.." +
                                std::to_string(kMaxGridDiameter));
  // Comes after the range check, so a refused range leaves the old lists intact; it also keeps
  // diameters outside a new, narrower range from holding stale lists.
  FreeDeltasArrays(A);
  // The lists in grid order straight from their definitions and merges, without the scratch
  // grid (the same points: held against the grid forms by the tests).
  for (int d = First; d <= Last; ++d) MakeRingPoints(d, A.InnerRing[d], A.OuterRing[d]);
  // The first diameter has no predecessor here, so its whole ring counts as added and nothing is
  // merged into its removed lists.
  CopyPointList(A.InnerAdded[First], A.InnerRing[First]);
  CopyPointList(A.OuterAdded[First], A.OuterRing[First]);
  // Each pass reads ring d - 1, hence the start at First + 1: for 40..120 the first merge compares
  // 40 with 41.
  for (int d = First + 1; d <= Last; ++d) {
    MergeDiffRingPoints(A.InnerRing[d - 1], A.InnerRing[d], A.InnerAdded[d], A.InnerRemoved[d]);
    MergeDiffRingPoints(A.OuterRing[d - 1], A.OuterRing[d], A.OuterAdded[d], A.OuterRemoved[d]);
  }
  for (int d = First; d <= Last; ++d) {
    MergeShiftRingPoints(A.InnerRing[d], A.InnerShiftAdded[d], A.InnerShiftRemoved[d]);
    MergeShiftRingPoints(A.OuterRing[d], A.OuterShiftAdded[d], A.OuterShiftRemoved[d]);
  }
}

}  // namespace orvo
