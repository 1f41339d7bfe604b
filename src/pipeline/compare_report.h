// The runner's and the window's view of the comparison with the ideal wheels: both channels compared, the summary
// table printed on the terminal, the "comparison" member of the JSON document and the one-row
// summary a sweep collects from each run.
#pragma once

#include <array>
#include <string>

#include "evaluation/comparison.h"
#include "pipeline/json_document.h"
#include "wagons/wagon_catalogue.h"
#include "shell/pipeline_controller.h"

namespace orvo {

struct TRunComparison {
  std::array<TChannelComparison, 2> Channel;
  bool ChannelsAgree = false;
  bool NothingRecognised = false;  // neither channel recognised an axle
};

// Catalogue index of the type the virtual train's wagons are generated as: the four-axle entry
// whose inner gaps come nearest to the emulator's wagon (each within half a pixel); -1 when none.
int GeneratedWagonType(const TIdWagArray& Catalogue);

// Compares both channels of the controller's last run; wagon type names from the catalogue
// beside the executable (no names when it cannot be read).
TRunComparison CompareRun(const TPipelineController& Controller);

// The per-channel summary as a small text table.
std::string ComparisonTable(const TRunComparison& C);

// {"channels":[{"pairs":[..],"phantoms":[..],"misses":[..],"summary":{..}},..],"channels_agree":..}
TJson ComparisonJson(const TRunComparison& C);

// Header and row of a sweep table (tab-separated, no line end); the status is the last column.
std::string SweepHeader();
std::string SweepRow(int Speed, int Wagons, uint32_t Seed, const TRunComparison& C,
                     double Seconds, const std::string& Status);

}  // namespace orvo
