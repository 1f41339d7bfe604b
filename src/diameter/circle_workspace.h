// The circle search workspace: the deltas arrays of diameters 40..120, the circle outline table,
// the ring steps the search goes through and the pixel footprint of every prepared diameter.
// The program builds one program-wide workspace at start-up (StartCircleWorkspace, after the
// working folders: built on its own thread while the first stages run) and frees it at
// shutdown; in between it is read-only and shared by both channels' diameter workers unlocked.
#pragma once

#include <array>
#include <memory>

#include "diameter/circle_table.h"
#include "diameter/deltas_arrays.h"
#include "diameter/ring_steps.h"

namespace orvo {

// Bounding box of the inner and outer rings of one diameter, offsets from the lowest point.
struct TRingExtent {
  int MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

class TCircleWorkspace {
 public:
  // BuildCircleTable, then BuildDeltasArrays(40, 120), then the ring steps and the footprints.
  void Build();
  // True when both rings of diameter d are prepared.
  bool Prepared(int d) const;
  // The footprint of diameter d; only meaningful when Prepared(d).
  const TRingExtent& Extent(int d) const;

  TCircleTable Outline{};
  TDeltasArrays Deltas;
  TRingSteps Steps;     // made from Deltas, a point a pixel
  TRingSteps BoxSteps;  // the same steps read as boxes

 private:
  std::array<TRingExtent, kLastGroupDiameter - kFirstGroupDiameter + 1> FExtents{};
};

// Starts building the program-wide workspace on a thread of its own and returns at once, so
// that start-up does not wait for it: the program starts it before its first stage, and the
// first user (a diameter stage) waits in CircleWorkspace until it is ready. Nothing happens
// when it exists or is being built. Safe from any thread.
void StartCircleWorkspace();
// Builds the program-wide workspace (or waits for the build started) and returns when it is
// ready; later calls do nothing. Throws what a failed build threw. Safe from any thread.
void BuildCircleWorkspace();
// Releases the program-wide workspace (the deltas arrays through FreeDeltasArrays); a later
// BuildCircleWorkspace builds it anew. A search that already holds it finishes with it.
void FreeCircleWorkspace();
// The program-wide workspace, waiting for a build under way; throws what a failed build threw,
// std::logic_error when it has not been built.
std::shared_ptr<const TCircleWorkspace> CircleWorkspace();

}  // namespace orvo
