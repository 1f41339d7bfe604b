// The runner's look at the wheel-line signal: after a channel's speed stage, one detection with
// the user's fixed settings, written as the per-frame candidate table DIR/kadrs-L.txt or -R.txt.
#pragma once

#include <string>

#include "recognition/fixed_detection.h"
#include "shell/task_results.h"

namespace orvo {

// The candidate table's file of a channel: Dir/kadrs-L.txt for 0, Dir/kadrs-R.txt for 1.
std::string CandidateTableFileName(const std::string& Dir, int Channel);

// Runs the detection on Task (its speed stage done) and writes the table, creating Dir. Throws
// with a clear text on bad settings or a file that cannot be written.
void WriteCandidateTable(const std::string& Dir, const TTaskResults& Task,
                         const TFixedDetectionSettings& Settings);

}  // namespace orvo
