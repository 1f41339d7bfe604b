// Platforms of the speed cleaning: maximal stretches of at least five frames whose speeds stay
// within one pixel per frame of the stretch's first speed. Found in the motion table, merged
// (too slow or spiking platforms dropped), bridged (platforms outside the speed range of two
// trusted partners zeroed) and written back into the table. The caller owns the list and its
// count; platforms never overlap and follow frame order.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/kadr_info.h"

namespace orvo {

struct TPlatform {
  int32_t a = 0;     // first frame
  int32_t b = 0;     // last frame (inclusive)
  double Value = 0;  // mean Delta over a..b
  double error = 0;  // mean ErrorBetweenFrames over a..b
  friend bool operator==(const TPlatform&, const TPlatform&) = default;
};
using TPlatformArray = std::vector<TPlatform>;

// Sizes P to T.realcount zeroed entries and fills the first ones; returns their number.
int FindPlatforms(const TKadrInfoArray& T, TPlatformArray& P);

// Drops slow and spiking platforms until a pass removes none (with 3 or more platforms);
// with 1 or 2 nothing changes; with none P is emptied.
void MergePlatforms(TPlatformArray& P, int& count);
// Removes the platforms with Value <= 0.5; returns how many.
int DropSlowPlatforms(TPlatformArray& P, int& count);
// Removes every inner platform that jumps against both neighbours (as the list stood when the
// step began); returns how many.
int DropSpikePlatforms(TPlatformArray& P, int& count);
// x the earlier platform: a speed change above 1.5 that is steeper than 0.05 per frame of gap.
bool IsJump(const TPlatform& x, const TPlatform& y);

// Forward then backward pass zeroing the platforms that lie outside the speed range of two
// accepted partners; count does not change.
void BridgePlatforms(TPlatformArray& P, int count);
// The trusted partner of platform i within W frames after it, or -1.
int ForwardPartner(const TPlatformArray& P, int count, int i, int W);
// The trusted partner of platform j within W frames before it (never platform 0), or -1.
int BackwardPartner(const TPlatformArray& P, int count, int j, int W);
// Zeroes (Value and error) every platform strictly between x and y whose Value lies outside
// the range of P[x].Value and P[y].Value.
void ZeroBetween(TPlatformArray& P, int x, int y);

// Clears the realcount entries of T (Index = entry number), then writes each platform's Value
// and error into its frames as Delta and ErrorBetweenFrames.
void PlatformsToDeltas(const TPlatformArray& P, int count, TKadrInfoArray& T);

}  // namespace orvo
