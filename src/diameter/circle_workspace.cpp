#include "diameter/circle_workspace.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvo {

namespace {

std::mutex WorkspaceLock;
std::condition_variable WorkspaceBuilt;
std::shared_ptr<TCircleWorkspace> ProgramWorkspace;
bool Building = false;            // a build runs on Builder
std::exception_ptr BuildFailure;  // what the last build threw
std::jthread Builder;             // joined by the next start, a release or at exit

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
  TRingSteps::BuildBoth(Deltas, Steps, BoxSteps);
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

namespace {

// Builds the workspace and publishes it (or what the build threw) to the waiting users.
void BuildAndPublish();

// Starts a build unless the workspace exists or is being built; the caller holds the lock.
void StartBuild(std::unique_lock<std::mutex>& Guard) {
  if (ProgramWorkspace || Building) return;
  Building = true;
  BuildFailure = nullptr;
  std::jthread Previous = std::move(Builder);  // ended: it published before Building was reset
  Guard.unlock();
  Previous = std::jthread();
  try {
    std::jthread Started(BuildAndPublish);
    Guard.lock();
    Builder = std::move(Started);
  } catch (...) {  // no thread to be had: the build fails the same way a failed build does
    Guard.lock();
    BuildFailure = std::current_exception();
    Building = false;
    WorkspaceBuilt.notify_all();
  }
}

void BuildAndPublish() {
  std::shared_ptr<TCircleWorkspace> Workspace;
  std::exception_ptr Failure;
  try {
    Workspace = std::shared_ptr<TCircleWorkspace>(new TCircleWorkspace, TWorkspaceRelease{});
    Workspace->Build();
  } catch (...) {
    Workspace.reset();
    Failure = std::current_exception();
  }
  const std::lock_guard<std::mutex> Guard(WorkspaceLock);
  ProgramWorkspace = std::move(Workspace);
  BuildFailure = Failure;
  Building = false;
  WorkspaceBuilt.notify_all();
}

void WaitForBuild(std::unique_lock<std::mutex>& Guard) {
  WorkspaceBuilt.wait(Guard, [] { return !Building; });
}

}  // namespace

void StartCircleWorkspace() {
  std::unique_lock<std::mutex> Guard(WorkspaceLock);
  StartBuild(Guard);
}

void BuildCircleWorkspace() {
  std::unique_lock<std::mutex> Guard(WorkspaceLock);
  StartBuild(Guard);
  WaitForBuild(Guard);
  if (BuildFailure) std::rethrow_exception(BuildFailure);
}

void FreeCircleWorkspace() {
  std::shared_ptr<TCircleWorkspace> Released;
  {
    std::unique_lock<std::mutex> Guard(WorkspaceLock);
    WaitForBuild(Guard);
    Released = std::move(ProgramWorkspace);
    BuildFailure = nullptr;
  }
}

std::shared_ptr<const TCircleWorkspace> CircleWorkspace() {
  std::unique_lock<std::mutex> Guard(WorkspaceLock);
  WaitForBuild(Guard);
  if (BuildFailure) std::rethrow_exception(BuildFailure);
  if (!ProgramWorkspace) throw std::logic_error("The circle search workspace has not been built");
  return ProgramWorkspace;
}

}  // namespace orvo
