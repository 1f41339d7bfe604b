// The rows of sweep.tsv: every run of a sweep gets one row with every column and its status,
// whatever became of it. A run's own process writes its row with the status its controller
// tells (ok, not recognised, failed: <reason>, refused: <reason>); the sweep completes it with
// what only the sweep sees (a time limit, a signal, a run that ended without a row).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/child_process.h"
#include "shell/pipeline_controller.h"

namespace orvo {

constexpr const char* kStatusOk = "ok";
constexpr const char* kStatusNotRecognised = "not recognised";
constexpr const char* kStatusTimeout = "timeout";
constexpr const char* kFailedPrefix = "failed: ";
constexpr const char* kRefusedPrefix = "refused: ";
// The start of the emulator's refusal of a train too big for memory.
constexpr const char* kTrainRefusedText = "Virtual train refused: ";

// The run's name in file names: v<speed>-w<wagons>-s<seed>.
std::string SweepRunName(int Speed, int Wagons, uint32_t Seed);

// The status a finished run tells of itself, from its controller's outcomes of both channels.
std::string SweepRunStatus(const TPipelineController& C);

// A reason as it may stand in a status: one line, no tabs, at most 300 characters.
std::string StatusReason(const std::string& Text);

// What the sweep saw of a run's end.
struct TRunEnd {
  TChildEnd Child;
  bool TimedOut = false;
  double Seconds = 0;        // wall time, for a run that wrote no row
  std::string Log;           // the run's output (its log file), for a run that wrote no row
  std::string ForcedStatus;  // set where a scheduler says what became of the run
};

// The run's complete row of sweep.tsv (no line end) from the row its process wrote (may be
// empty or unreadable) and how it ended.
std::string SweepResultRow(int Speed, int Wagons, uint32_t Seed, const std::string& ChildRow,
                           const TRunEnd& End);

// The rows of a run judged at each of Scales (--alarm-scale-list), one a scale in that order:
// each the SweepResultRow of the row its process wrote for the scale (a line of ChildRows with
// that alarm_scale), or of no row, with the scale in its alarm_scale column.
std::vector<std::string> SweepResultRows(int Speed, int Wagons, uint32_t Seed,
                                         const std::string& ChildRows, const TRunEnd& End,
                                         const std::vector<double>& Scales);

// The text --summary leaves in File after this run: a file that already holds the table (its
// first line is SweepHeader) keeps its rows and gains Rows; a new or empty file, a FIFO, a
// device and "-" get the header line, then Rows. Rows are lines ending in "\n"; every line of
// the result ends in CR LF. Throws std::runtime_error naming the file when it holds something
// else or cannot be read. With no Rows it is the check before any work.
std::string SummaryFileText(const std::string& File, const std::string& Rows);

// The rows of a --summary file's text: its lines without their line ends, the header line and
// empty lines left out.
std::vector<std::string> SummaryRows(const std::string& Text);

// The tab-separated fields of a row.
std::vector<std::string> RowFields(const std::string& Row);
// The status column of a complete row.
std::string RowStatus(const std::string& Row);

// The kind of a status: "ok", "not recognised", "failed", "refused", "timeout" or "killed".
std::string StatusKind(const std::string& Status);

// "sweep: 6 runs: 3 ok, 1 not recognised, 1 failed, 1 timeout" (kinds that occur, in that order).
std::string StatusCountsLine(const std::vector<std::string>& Statuses);

// The means of the errors over complete rows, each over the runs that measured it (a run's
// figure is the mean of its channels that did; "-" is skipped): "sweep: mean |dD| 0.84 px over
// 12 of 15 runs, mean |dT wheel| 8.15 over 12 of 15 runs, mean |dT box| 2.57 over 12 of 15
// runs"; a figure no run measured is "not measured in any of 15 runs".
std::string SweepMeansLine(const std::vector<std::string>& Rows);

}  // namespace orvo
