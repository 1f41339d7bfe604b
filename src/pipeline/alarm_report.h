// The station's alarms of a run, as the runner writes them and the window shows and exports
// them: raised after both channels' diameters, scored against the faults injected into the
// virtual train when a comparison is made, and written as a summary line, alarms.tsv /
// faults.tsv and the JSON members "faults", "alarms" and the comparison's "alarms".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "evaluation/alarms.h"
#include "pipeline/compare_report.h"
#include "shell/pipeline_controller.h"
#include "trainio/json_document.h"

namespace orvo {

struct TRunAlarms {
  std::vector<TInjectedFault> Faults;  // both channels', left first
  // Absent unless both channels measured their diameters; then its Judged names the sides whose
  // train was accepted (only those raise alarms).
  std::optional<TAlarmReport> Report;
  std::optional<TAlarmEvaluation> Score;  // with a comparison: the alarms against the faults
  TAlarmSettings Settings;                // the limits the alarms were raised with
};

TRunAlarms RunAlarms(const TPipelineController& Controller, const TRunComparison* Comparison,
                     const TAlarmSettings& Settings = {});

// The alarms of both sides' wheels (Wheels[side]) with the sides Judged, scored against Faults when
// a Comparison of those wheels with the ideal ones (IdealCount[side] of them) is given.
TRunAlarms RaiseRunAlarms(std::vector<TInjectedFault> Faults,
                          const std::vector<TWheelData> (&Wheels)[2], TJudgedSides Judged,
                          std::array<size_t, 2> IdealCount, const TRunComparison* Comparison,
                          const TAlarmSettings& Settings);

// The runner's summary line: AlarmSummary, or that no alarms were raised because a channel did
// not measure its wheels.
std::string AlarmSummaryLine(const TRunAlarms& Alarms);

// [{"side":"R","train_axle":5,"part":"box","delta":40},..]
TJson FaultsJson(const std::vector<TInjectedFault>& Faults);
// [{"side","train_axle","wagon","axle","part","level","rule","temperature","excess","judged"},..];
// null when no alarms were raised or no side was judged.
TJson AlarmsJson(const TRunAlarms& Alarms);
// {"faults":..,"detected":..,"missed":..,"false":..,"not_judged":..,"judged":["L"],
//  "sides":[{"side":"L",..,"judged":true},{"side":"R",..}]}
TJson AlarmScoreJson(const TAlarmEvaluation& Score);

// {"box":{"warm":250,"hot":300},"wheel":{..},"median":{..},"sides":{..}}
TJson AlarmLimitsJson(const TAlarmSettings& Settings);

// What the runner and the window's export add to their outputs, the same for both: the
// comparison's "alarms" as its last member (Comparison left alone when null or without a
// score), the document's "faults", "alarms", "alarms_judged" and "alarm_limits", and faults.tsv
// (always) and alarms.tsv (when alarms were raised; else an earlier run's is removed) written
// into Dir.
void AddAlarmScore(TJson& Comparison, const TRunAlarms& Alarms);
constexpr const char* kAlarmTableFiles[2] = {"faults.tsv", "alarms.tsv"};
void AddAlarmMembers(TJson& Document, const TRunAlarms& Alarms);
void WriteAlarmTables(const std::string& Dir, const TRunAlarms& Alarms);

// The "comparison" member of a run or of scored wheels as the runner writes it with --compare:
// the comparison with the alarms' score as its last member, or {"verdict":"no ground truth"}
// for a train without ground truth (a recording).
TJson ComparisonMemberJson(bool GroundTruth, const TRunComparison& Compared,
                           const TRunAlarms& Alarms);

}  // namespace orvo
