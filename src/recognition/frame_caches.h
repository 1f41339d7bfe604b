// The per-frame caches of a recognition run: the 21-row wheel band above the rail line of every
// frame (built once per run, owned by the driver) and the column sums of its first rows (the raw
// wheel-line signal, owned and rebuilt by the matching whenever the lines count or mode changes).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "shell/task_results.h"

namespace orvo {

constexpr int kBandRows = 21;
constexpr int kBandSamples = kBandRows * kFrameWidth;  // 6,720

// Band row r (frame row RailLine + r), column c at [r * 320 + c].
using TFrameCache = std::array<uint16_t, kBandSamples>;
using TCache = std::vector<TFrameCache>;

using T320CardinalArray = std::array<uint32_t, kFrameWidth>;
using TWideCache = std::vector<T320CardinalArray>;

// How the band rows are summed: swlSum and swlABSSum add the samples (the same sums for
// unsigned samples), swlSQRSum adds their squares (kept in 32 unsigned bits).
enum TSelectWLineMethods : uint8_t { swlSum = 0, swlABSSum = 1, swlSQRSum = 2 };

// One band per frame of the task's video: frame rows RailLine .. RailLine + 20. A rail line that
// puts the band outside the frame (below 0 or above 219) is an error, as is a video shorter
// than FramesCount.
void BuildFrameCache(const TTaskResults& Task, TCache& Cache);

// The wheel bands of a run as the analyses read them: a pointer per frame to its band's first
// sample (band row r, column c at [r * 320 + c]), into a frame cache or straight into the
// video's frames, whose rows RailLine .. RailLine + 20 lie one after the other as a cache's do.
using TFrameBands = std::vector<const uint16_t*>;
TFrameBands CacheBands(const TCache& Cache);
// The bands of the task's video where they lie, with BuildFrameCache's checks and without its
// copy; valid while the video's frames stay in place and unchanged.
TFrameBands VideoBands(const TTaskResults& Task);

// Wide[f][c] := sum of band rows 0 .. LinesCount - 1 of frame f, column c, for f in
// FromFrame..ToFrame; other frames keep their sums. Wide must already hold those frames.
void BuildWideCache(const TCache& Cache, int LinesCount, TWideCache& Wide, int FromFrame,
                    int ToFrame, TSelectWLineMethods Mode);
// The errors BuildWideCache raises for a request, with Frames the frames both caches hold: a
// lines count beyond the band, frames outside the caches; none for an empty range.
void CheckWideCacheRequest(int LinesCount, int Frames, int FromFrame, int ToFrame);

}  // namespace orvo
