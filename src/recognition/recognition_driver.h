// The recognition driver of one channel: it prepares the run's parameters, motion table, frame
// cache and wagon catalogue, runs the matching, writes the accepted axles into the task's wheel
// list and the train's maximum speed into the task, optionally writes debug files and the run
// log, and releases everything it made, on every path.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "recognition/frame_caches.h"
#include "shell/task_results.h"
#include "wagons/axle_sequence.h"

namespace orvo {

// Result codes of RecognizeTrain.
constexpr uint8_t kRecognizeAccepted = 0;  // accepted axle sequence, wheels written
constexpr uint8_t kRecognizeRejected = 4;  // no accepted sequence, no wheel written

// Runs the recognition on Task (BasePath is not used). Debug writes the signal dump and the axle
// table; Logging saves the run log with the inter-axle report. A stop request ends the matching
// early, as a run without an accepted sequence. A missing or broken wagon catalogue, or a task
// whose tables do not fit its frame count, raises an error.
uint8_t RecognizeTrain(PTaskResults Task, const std::string& BasePath, bool Debug,
                       bool Logging = false, std::stop_token Stop = {});

// Appends one wheel per axle entry to Task.Wheels (made when absent), in order.
void WriteWheels(const TSearch& Search, TTaskResults& Task);

// One line per frame 1 .. length - 2: for columns L..R the rounded sum of band rows 0..Scount
// (Scount + 1 rows), separated by tabs.
void WriteCacheGrid(const TCache& Cache, std::vector<std::string>& Lines, int L, int R, int Scount);

}  // namespace orvo
