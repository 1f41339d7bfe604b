#include "diameter/circle_workspace.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

namespace orvo {

namespace {

std::mutex WorkspaceLock;
std::shared_ptr<TCircleWorkspace> ProgramWorkspace;

TRingExtent ExtentOf(const TPointList& Inner, const TPointList& Outer) {
  TRingExtent E{Inner.Points[0].x, Inner.Points[0].x, Inner.Points[0].y, Inner.Points[0].y};
  for (const TPointList* List : {&Inner, &Outer})
    for (const TRingPoint& P : List->Points) {
      E.MinX = std::min<int>(E.MinX, P.x);
      E.MaxX = std::max<int>(E.MaxX, P.x);
      E.MinY = std::min<int>(E.MinY, P.y);
      E.MaxY = std::max<int>(E.MaxY, P.y);
    }
  return E;
}

// Releases the lists of a workspace that is no longer shared.
struct TWorkspaceRelease {
  void operator()(TCircleWorkspace* W) const {
    FreeDeltasArrays(W->Deltas);
    delete W;
  }
};

}  // namespace

void TCircleWorkspace::Build() {
  BuildCircleTable(Outline);
  BuildDeltasArrays(Deltas, kFirstRingDiameter, kLastRingDiameter);
  for (int d = kFirstGroupDiameter; d <= kLastGroupDiameter; ++d)
    FExtents[static_cast<size_t>(d - kFirstGroupDiameter)] =
        Prepared(d) ? ExtentOf(Deltas.InnerRing[d], Deltas.OuterRing[d]) : TRingExtent{};
}

bool TCircleWorkspace::Prepared(int d) const {
  return d >= kFirstGroupDiameter && d <= kLastGroupDiameter && Deltas.InnerRing[d].Count > 0 &&
         Deltas.OuterRing[d].Count > 0;
}

const TRingExtent& TCircleWorkspace::Extent(int d) const {
  if (d < kFirstGroupDiameter || d > kLastGroupDiameter)
    throw std::out_of_range("Diameter " + std::to_string(d) + " outside the deltas arrays");
  return FExtents[static_cast<size_t>(d - kFirstGroupDiameter)];
}

void BuildCircleWorkspace() {
  std::lock_guard<std::mutex> Guard(WorkspaceLock);
  if (ProgramWorkspace) return;
  std::shared_ptr<TCircleWorkspace> Workspace(new TCircleWorkspace, TWorkspaceRelease{});
  Workspace->Build();
  ProgramWorkspace = std::move(Workspace);
}

void FreeCircleWorkspace() {
  std::shared_ptr<TCircleWorkspace> Released;
  {
    std::lock_guard<std::mutex> Guard(WorkspaceLock);
    Released = std::move(ProgramWorkspace);
  }
}

std::shared_ptr<const TCircleWorkspace> CircleWorkspace() {
  std::lock_guard<std::mutex> Guard(WorkspaceLock);
  if (!ProgramWorkspace) throw std::logic_error("The circle search workspace has not been built");
  return ProgramWorkspace;
}

}  // namespace orvo
