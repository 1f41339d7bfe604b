// One detection of a channel's wheel candidates under settings the user fixes (method, lines
// count, span width factor, summation mode) instead of the matching's search, so that the
// wheel-line signal's verdicts on a train can be looked at frame by frame. It reads the task's
// video and speed results and leaves the candidate table and the parameters it used to the
// caller.
#pragma once

#include <optional>

#include "recognition/frame_caches.h"
#include "recognition/general_parameters.h"
#include "recognition/wheel_candidates.h"
#include "shell/task_results.h"

namespace orvo {

// The settings of one fixed detection; the defaults are those of the matching's default span.
struct TFixedDetectionSettings {
  int Method = 0;                   // entry of the method list as SetDefaultMethods leaves it
  std::optional<int> LinesCount{};  // default: the base lines count scount
  double WidthFactor = 1.3;         // given to SetWheelLineWidth
  TSelectWLineMethods Mode = swlSum;
};

// The parameters are made as a recognition run makes them (rail line, wheel diameter, the
// direction from the average speed), then the settings are applied; the column sums are built
// over all frames and DetectWheels runs over frames 1 .. n - 2 with the speed the matching would
// pass (the average speed negated). A method outside the list, a lines count outside 1..21 or a
// span outside the frame is an error naming the setting.
void DetectWithFixedSettings(const TTaskResults& Task, const TFixedDetectionSettings& Settings,
                             TGeneralParameters& P, TAllKadrs& Kadrs);

}  // namespace orvo
