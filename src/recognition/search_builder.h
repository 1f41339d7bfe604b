// Turns the per-frame wheel candidates of a detection into an axle sequence: one axle per run
// of candidate frames, taken at the frame where the wheel stood nearest to the span's centre.
#pragma once

#include <memory>

#include "recognition/general_parameters.h"
#include "recognition/wheel_candidates.h"
#include "shell/kadr_info.h"
#include "wagons/axle_sequence.h"

namespace orvo {

// Replaces Search by a new sequence built from Kadrs[0 .. FramesCount - 1] and computes its gaps
// from ka. A run that reaches the last frame gives no axle; runs beyond 1024 axles are not
// recorded. A candidate table shorter than FramesCount is an error.
void MakeSearchFromKadrs(std::unique_ptr<TSearch>& Search, const TAllKadrs& Kadrs, int FramesCount,
                         const TGeneralParameters& Parameters, const TKadrInfoArray& ka);
// The same into an existing sequence, emptied first (TSearch::Clear): what a new one would hold.
void FillSearchFromKadrs(TSearch& Search, const TAllKadrs& Kadrs, int FramesCount,
                         const TGeneralParameters& Parameters, const TKadrInfoArray& ka);

}  // namespace orvo
