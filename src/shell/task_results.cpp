#include "shell/task_results.h"

namespace orvo {

void ClearTask(TTaskResults& Task) {
  Task.Video.reset();
  Task.FramesCount = 0;
  Task.speed.clear();
  Task.errors.clear();
  Task.minerrors.clear();
  Task.Wheels.reset();
  Task.PreciseWheels.clear();
  Task.Constructive.reset();
  Task.RailLine = 0;
  Task.TrueTravel.clear();
  Task.InjectedFaults.clear();
}

}  // namespace orvo

namespace orvo {

const char* SummationModeName(int32_t Mode) { return Mode == 0 ? "sum" : "abssum"; }

void ClearStageResults(TTaskResults& Task) {
  Task.speed.clear();
  Task.errors.clear();
  Task.minerrors.clear();
  Task.avgimgerrors.clear();
  Task.AverageSpeed = 0;
  Task.MaximumSpeed = 0;
  Task.Recognition.reset();
}

}  // namespace orvo
