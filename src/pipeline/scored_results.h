// Scoring of any wheel list against the ideal train: another program's results (a results file,
// a Python caller's wheels) get the same comparison and alarms as the station's chain. The ideal
// train is a plain copy of the ground truth; the results hold, per channel, the wheels found and
// what was measured of them. Neither refers to a controller, so a caller without one (the Python
// module) builds both and calls ScoreWheels, then writes ScoreComparisonJson and AlarmsJson.
//
//   TIdealTrain Train = IdealTrainOf(Controller);       // or IdealTrainOf(LoadTrain(Dir))
//   TScoredResults Results;                             // or ScoredResultsOf(Document)
//   Results.Channel[0].Wheels = ...; Results.Channel[0].Measured = true; ...
//   const TWheelScore Score = ScoreWheels(Train, Results);
//   TJson Comparison = ScoreComparisonJson(Score);     // the JSON's "comparison"
//   TJson Alarms = AlarmsJson(Score.Alarms);           // the JSON's "alarms"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "pipeline/alarm_report.h"
#include "pipeline/compare_report.h"
#include "pipeline/json_schema.h"
#include "shell/memory_admission.h"
#include "shell/pipeline_controller.h"
#include "trainio/json_document.h"

namespace orvo {

// What the generation painted, per channel and for the train.
struct TIdealChannel {
  std::vector<TWheelData> Ideal;
  TLongIntArray TrueTravel;
  std::vector<TInjectedFault> Faults;
  int FramesCount = 0;
  int Diameter = 60;  // nominal wheel diameter
};
struct TIdealTrain {
  std::array<TIdealChannel, 2> Channel;
  bool GroundTruth = false;  // false: a recording, nothing to score against
  int Speed = 0;
  int Wagons = 0;
};
TIdealTrain IdealTrainOf(const TPipelineController& Controller);
TIdealTrain IdealTrainOf(const TLoadedTrain& Train);

// One channel's results. Measured: the diameters and temperatures were read (every wheel has
// its Y, R, WheelTemp and BuksaTemp); without it the wheels' positions and numbers are scored
// and their diameter and temperature errors are not measured, and the channel raises no alarm
// (it is not judged). AverageSpeed: no value when the program measured none.
struct TScoredChannel {
  std::vector<TWheelData> Wheels;
  bool Measured = false;
  TMeasured AverageSpeed;
  TLongIntArray Speed;  // per frame, as the document's "speed"; empty when not given
  // How the precise measurement read each wheel, when the results say so; else empty.
  std::vector<TMeasuredBy> MeasuredBy;
};
struct TScoredResults {
  std::array<TScoredChannel, 2> Channel;
};

// A results file is bounded (the run document of the longest train takes a few MB), nested at
// most kMaxResultsFileDepth deep (its own shape nests 6: channels, a channel, wheels, a wheel,
// a wheel's Rect) and its parse admitted against the memory before it is built.
inline constexpr std::size_t kMaxResultsFileBytes = std::size_t(64) << 20;
inline constexpr int kResultsFileDepth = 6;
inline constexpr int kMaxResultsFileDepth = 16;
inline constexpr uint64_t kResultsParseBytesPerByte = 40;

// The results schema, docs/results.schema.json as compiled in.
const TJsonSchema& ResultsSchema();

// The results of a document of the shape of the run document's "channels": {"channels":[{"letter":
// "L","wheels":[{"Frame","X","Y","R","car","axel", optionally "WheelTemp","BuksaTemp","wagtype",
// "measured"},..], optionally "AverageSpeed" and "speed"},..]}, each letter once; other members
// are ignored (a run document is a results document). Y, R and the temperatures may be null (not
// measured), as may AverageSpeed. Checked against ResultsSchema first; throws std::runtime_error
// naming the member at fault ("channels[1].wheels[3].X: not a number", "channels: no channel R").
TScoredResults ScoredResultsOf(const TJson& Document);

// Reads, checks and converts a results file; throws std::runtime_error "Results refused: FILE:
// why" (the file's name printable) when it cannot be read, is larger than kMaxResultsFileBytes,
// nested too deep, not admitted to memory, not JSON or not of the results' shape.
TScoredResults ReadScoredResults(const std::filesystem::path& File,
                                 const TMemoryReaders& Readers = SystemMemoryReaders());

struct TWheelScore {
  TRunComparison Comparison;
  TRunAlarms Alarms;  // always raised; a side whose wheels were not measured is not judged
  bool GroundTruth = false;
};

// The comparison of both channels with the ideal wheels, and the alarms of the wheels scored
// against the injected faults, with the given limits. On a train without ground truth the
// comparison is empty and the alarms are raised without a score.
TWheelScore ScoreWheels(const TIdealTrain& Train, const TScoredResults& Results,
                        const TAlarmSettings& Settings = {});

// The two halves of ScoreWheels: the comparison, and the alarms scored against the faults when a
// Comparison of the same wheels is given (the runner raises them at several limits).
TRunComparison CompareScored(const TIdealTrain& Train, const TScoredResults& Results);
TRunAlarms ScoredAlarms(const TIdealTrain& Train, const TScoredResults& Results,
                        const TRunComparison* Comparison, const TAlarmSettings& Settings);

// The "comparison" member for the score: {"verdict":"no ground truth"} without ground truth,
// else ComparisonJson with the alarms' score as its last member.
TJson ScoreComparisonJson(const TWheelScore& Score);

}  // namespace orvo
