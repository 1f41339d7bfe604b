// An algorithm of the user's own run beside the station's chain (the runner's --external
// COMMAND, the window's "External algorithm"): once the chain has ended, the train is saved into
// a temporary folder, COMMAND runs through /bin/sh with {train} and {out} replaced by that folder
// and the path of the results file it is to write (each shell-quoted), in a process group of its
// own with a time limit, and its results are read, checked and scored like the chain's wheels.
// Nothing of it touches the chain's results; the temporary folder is removed afterwards. No
// toolkit: the runner and the window both call it, the window on a worker thread of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/scored_results.h"
#include "shell/pipeline_controller.h"
#include "trainio/json_document.h"

namespace orvo {

// The command's output kept for the run's log: its first and last 32 KiB.
inline constexpr std::size_t kExternalOutputBytes = std::size_t(64) << 10;

// The default time limit of the command: a minute, and a tenth of a second for every frame of
// the longer channel (the default train's 1,310 frames: 191 s).
double DefaultExternalTimeoutSeconds(int FramesCount);

// The time limit of a run on the controller's train: Given when above 0, else the default for
// its longer channel.
double ExternalTimeoutSeconds(const TPipelineController& Controller, double Given);

// COMMAND with every {train} and {out} replaced by the quoted folder and results path.
std::string ExternalCommandLine(const std::string& Command, const std::string& Train,
                                const std::string& Out);

struct TExternalRun {
  std::string Command;  // as the user gave it
  // "ok", "timeout" or "failed: <reason>" ("failed: exit status 3", "failed: no results file
  // written", "failed: channels[0].wheels[2].X: not a number", ...).
  std::string Status;
  TMeasured Seconds;                      // the command's wall time; no value when it did not start
  std::string Output;                     // what it wrote on stdout and stderr, bounded
  std::optional<TScoredResults> Results;  // when ok
  std::optional<TWheelScore> Score;       // when ok
  bool Ok() const { return Results.has_value(); }
};

// Runs COMMAND on the controller's train (its chains ended) and scores what it wrote. Never
// throws for what the command does: every fault is a failed status.
TExternalRun RunExternal(const TPipelineController& Controller, const std::string& Command,
                         double TimeoutSeconds, const TAlarmSettings& Alarms,
                         const std::function<bool()>& Stop = {});

// The command's output as lines, each marked "external| ", for the runner's stderr and the
// window's event log.
std::vector<std::string> ExternalOutputLines(const std::string& Output);

// {"command","status","seconds","comparison","alarms"}: the comparison and the alarms as the
// document's own members are for the chain, null unless the status is ok.
TJson ExternalJson(const TExternalRun& Run);

}  // namespace orvo
