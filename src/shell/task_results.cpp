#include "shell/task_results.h"

namespace orvo {

void ClearTask(TTaskResults& Task) {
  Task.Video.reset();
  Task.FramesCount = 0;
  Task.speed.clear();
  Task.errors.clear();
  Task.minerrors.clear();
  Task.Wheels.reset();
  Task.Constructive.reset();
  Task.RailLine = 0;
  Task.TrueTravel.clear();
  Task.InjectedFaults.clear();
}

}  // namespace orvo
