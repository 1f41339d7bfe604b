// The circle search workspace: the deltas arrays of diameters 40..120, the circle outline table
// and the pixel footprint of every prepared diameter. The program builds one program-wide
// workspace at start-up (BuildCircleWorkspace, after the working folders) and frees it at
// shutdown; in between it is read-only and shared by both channels' diameter workers unlocked.
#pragma once

#include <array>
#include <memory>

#include "diameter/circle_table.h"
#include "diameter/deltas_arrays.h"

namespace orvo {

// Bounding box of the inner and outer rings of one diameter, offsets from the lowest point.
struct TRingExtent {
  int MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

class TCircleWorkspace {
 public:
  // BuildCircleTable, then BuildDeltasArrays(40, 120), then the footprints.
  void Build();
  // True when both rings of diameter d are prepared.
  bool Prepared(int d) const;
  // The footprint of diameter d; only meaningful when Prepared(d).
  const TRingExtent& Extent(int d) const;

  TCircleTable Outline{};
  TDeltasArrays Deltas;

 private:
  std::array<TRingExtent, kLastGroupDiameter - kFirstGroupDiameter + 1> FExtents{};
};

// Builds the program-wide workspace once; later calls do nothing. Safe from any thread.
void BuildCircleWorkspace();
// Releases the program-wide workspace (the deltas arrays through FreeDeltasArrays); a later
// BuildCircleWorkspace builds it anew. A search that already holds it finishes with it.
void FreeCircleWorkspace();
// The program-wide workspace; throws std::logic_error when it has not been built.
std::shared_ptr<const TCircleWorkspace> CircleWorkspace();

}  // namespace orvo
