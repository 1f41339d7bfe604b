// The per-frame candidate table as a debug text file (written when full debugging is on):
// one line per frame with its verdict, centre, width and the four test results.
#pragma once

#include <string>

#include "recognition/general_parameters.h"
#include "recognition/wheel_candidates.h"

namespace orvo {

// Overwrites FileName: a header line, then one line per frame, Windows-1251, CR LF. Booleans
// are written -1 and 0, the column "Direction" holds the centre test.
void WriteKadrsTable(const TAllKadrs& Kadrs, const TGeneralParameters& P,
                     const std::string& FileName);

}  // namespace orvo
