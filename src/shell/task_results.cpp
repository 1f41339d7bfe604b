/*
 * Names the enum values of a channel's task record and empties the record in two different scopes.
 * ClearTask drops the train itself with its video and wheels, while ClearStageResults keeps these
 * and drops what was computed from them.
 */
#include "shell/task_results.h"

namespace orvo {

const char* CircleMethodName(TCircleMethod Method) {
  switch (Method) {
    case cmPrecise:
      return "precise";
    case cmBoth:
      return "both";
    default:
      return "faithful";
  }
}

const char* MeasuredByName(TMeasuredBy Measured) {
  switch (Measured) {
    case mbFallback:
      return "fallback";
    case mbFailed:
      return "failed";
    default:
      return "precise";
  }
}

// Tries the names CircleMethodName writes, so the two cannot drift apart. The match is exact:
// "Both" is refused, and Method then keeps its value.
bool ParseCircleMethod(const std::string& Name, TCircleMethod& Method) {
  for (TCircleMethod M : {cmFaithful, cmPrecise, cmBoth})
    if (Name == CircleMethodName(M)) {
      Method = M;
      return true;
    }
  return false;
}

void ClearTask(TTaskResults& Task) {
  Task.Video.reset();
  Task.FramesCount = 0;
  Task.speed.clear();
  Task.errors.clear();
  Task.minerrors.clear();
  Task.Wheels.reset();
  Task.PreciseWheels.clear();
  Task.CircleMarks.clear();
  Task.Constructive.reset();
  Task.RailLine = 0;
  Task.TrueTravel.clear();
  Task.InjectedFaults.clear();
}

}  // namespace orvo

namespace orvo {

const char* SummationModeName(int32_t Mode) {
  // Any mode other than 0 reads as "abssum".
  return Mode == 0 ? "sum" : "abssum";
}

void ClearStageResults(TTaskResults& Task) {
  Task.speed.clear();
  Task.errors.clear();
  Task.minerrors.clear();
  Task.avgimgerrors.clear();
  // The two speed scalars and Recognition are reset here only; ClearTask leaves them as they are.
  Task.AverageSpeed = 0;
  Task.MaximumSpeed = 0;
  Task.Recognition.reset();
  Task.CircleMarks.clear();
}

}  // namespace orvo
