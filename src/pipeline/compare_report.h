// The runner's and the window's view of the comparison with the ideal wheels: both channels
// compared, the summary table printed on the terminal, the "comparison" member of the JSON document
// and the one-row summary a sweep collects from each run.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "evaluation/comparison.h"
#include "shell/pipeline_controller.h"
#include "trainio/json_document.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {

struct TRunComparison {
  std::array<TChannelComparison, 2> Channel;
  bool ChannelsAgree = false;
  bool NothingRecognised = false;  // neither channel recognised an axle
  // With both measurement methods: Channel holds the ring search's wheels, Precise the precise
  // measurement of the same wheels.
  bool HavePrecise = false;
  std::array<TChannelComparison, 2> Precise;
};

// Catalogue index of the type the virtual train's wagons are generated as: the four-axle entry
// whose inner gaps come nearest to the emulator's wagon (each within half a pixel); -1 when none.
int GeneratedWagonType(const TIdWagArray& Catalogue);

// The wagon catalogue beside the executable as the comparison reads it: each type's name (empty
// when the catalogue cannot be read) and the type the virtual train's wagons are generated as.
struct TWagonTypes {
  TWagonTypeName Name;
  int Generated = -1;
};
TWagonTypes WagonTypesOfCatalogue();

// Compares both channels, InputOf(c, false) giving channel c's input and, with HavePrecise,
// InputOf(c, true) that of its precise measurement; wagon types as WagonTypesOfCatalogue.
TRunComparison CompareChannels(const std::function<TCompareInput(int c, bool Precise)>& InputOf,
                               bool HavePrecise);

// Compares both channels of the controller's last run; wagon type names from the catalogue
// beside the executable (no names when it cannot be read). Method is the diameter stage's
// measurement method: with cmBoth the precise measurement is compared as well.
TRunComparison CompareRun(const TPipelineController& Controller, TCircleMethod Method = cmFaithful);

// The measures of the summary table by row: each row's name and a cell a column (L, R, and with
// External "ext. L", "ext. R"), as the table prints them.
struct TMeasureRows {
  std::vector<std::string> Header;
  std::vector<std::pair<std::string, std::vector<std::string>>> Rows;
};
TMeasureRows ComparisonRows(const TRunComparison& C, const TRunComparison* External = nullptr);

// The per-channel summary as a small text table; with both methods a second table puts their
// diameter and temperature errors side by side.
// With External (an external algorithm's comparison on the same train), two more columns
// "ext. L", "ext. R" and its agreement, wagon types and reasons after the chain's, each line
// starting with "external ".
std::string ComparisonTable(const TRunComparison& C, const TRunComparison* External = nullptr);

// {"channels":[{"pairs":[..],"phantoms":[..],"misses":[..],"summary":{..}},..],"channels_agree":..}
TJson ComparisonJson(const TRunComparison& C);

// What a sweep row tells of a run beside its comparison: the camera it was painted with, the
// size of its injected faults ("0" without faults, "20:60" for a random range) and, where the
// alarms were raised, their score against the faults.
struct TSweepExtras {
  double Noise = 0, Blur = 0, Smear = 0;
  std::string FaultDelta = "0";
  bool AlarmsRaised = false;
  int Faults = 0, Detected = 0, Missed = 0, FalseAlarms = 0, NotJudged = 0;
  double AlarmScale = 1;  // the scale of the alarm limits the score was judged with
  // The external algorithm's comparison and alarm score (--external), its wall time and status;
  // without one, or where it failed, its columns stand as "-" beside its status.
  const TRunComparison* External = nullptr;
  bool ExternalAlarmsRaised = false;
  int ExtDetected = 0, ExtMissed = 0, ExtFalseAlarms = 0, ExtNotJudged = 0;
  TMeasured ExternalSeconds;
  std::string ExternalStatus = "-";  // one line without tabs
};

// Header and row of a sweep table (tab-separated, no line end). The time and the status come
// after the measured columns; after them, columns added later: the reason the verdict is "no",
// the faults on sides not judged and the scale of the alarm limits, then the external
// algorithm's: the same measures as ext_recognised_L .. ext_not_judged, its reason, its time and
// ext_status last. What a run did not measure stands as "-".
std::string SweepHeader();
// The index of a column of SweepHeader by its name.
size_t SweepColumn(const std::string& Name);
// The reason column: the first reason of each channel that is not fully recognised ("L: 2 ideal
// axles missed; R: 1 phantom axle", "L, R: …" when both give the same one), "-" when none.
std::string SweepReason(const TRunComparison& R);
// The alarm_scale cell of a scale: "1", "0.75".
std::string AlarmScaleCell(double Scale);
std::string SweepRow(int Speed, int Wagons, uint32_t Seed, const TRunComparison& C, double Seconds,
                     const std::string& Status, const TSweepExtras& Extras = {});

}  // namespace orvo
