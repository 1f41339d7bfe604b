// The recognition's motion table (the train's travel position per frame, from the speed stage)
// and the train's maximum speed measured on it.
#pragma once

#include "shell/kadr_info.h"
#include "shell/task_results.h"
#include "wagons/axle_sequence.h"

namespace orvo {

// One entry per frame: Delta := the task's speed[i] (the cumulative travel), Index := i, the
// other fields zero; realcount := FramesCount. A speed table shorter than FramesCount is an error.
void BuildKadrInfo(const TTaskResults& Task, TKadrInfoArray& KI);

// The largest travel between two consecutive frames, pixels per frame (signed): over the frames
// of the axle sequence when it holds more than two entries, otherwise over frames 3 ..
// realcount - 4 when there are more than 25; 0 without a sequence or without such frames.
double MaxTrainSpeed(const TKadrInfoArray& KI, const TSearch* Search);

}  // namespace orvo
