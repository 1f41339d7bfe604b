// The inter-axle report of a recognition run: the mean distances between the axles of a bogie
// and between the bogies of the four-axle wagons, the scales they give, and each recognised
// wagon's axle distances in centimetres. It goes into the run log when logging is on.
#pragma once

#include <string>

#include "recognition/general_parameters.h"
#include "shell/kadr_info.h"
#include "wagons/axle_sequence.h"

namespace orvo {

// Mean travel, pixels, between axles 1-2 and 3-4 of the four-axle wagons; Spread := the sample
// deviation. 0 (and Spread 0) without a sequence or with fewer than two such pairs.
double BogieAxleDistance(const TSearch* Search, const TKadrInfoArray& KI, double& Spread);
// The same between axles 2 and 3 (the two bogies) of the four-axle wagons.
double UnderWagonDistance(const TSearch* Search, const TKadrInfoArray& KI, double& Spread);

// The report. It also sets Search's PassCmInPixel and GruzCmInPixel from the bogie distance.
// With a FileName the lines are appended to that file's lines and the file is rewritten, and the
// result is empty; without one the result is the text, every line ending in CR LF. Empty
// without a sequence or when the mean bogie distance is below 0.1 pixels.
std::string InterAxleReport(const TGeneralParameters& P, TSearch* Search, const TKadrInfoArray& KI,
                            const std::string& FileName);

}  // namespace orvo
