#include "recognition/wide_cache_updater.h"

#include <algorithm>
#include <cstdlib>

namespace orvo {

namespace {

// Wide[f][c] := Wide[f][c] + Sign x v for band rows First..Last - 1 of frames From..To, v the
// sample or its square. The sums are kept modulo 2^32 as the plain build keeps them, so adding
// and removing rows in any order gives the same bits.
void AddRows(const TCache& Cache, TWideCache& Wide, int From, int To, int First, int Last,
             bool Squares, bool Remove) {
  for (int f = From; f <= To; ++f) {
    T320CardinalArray& Sums = Wide[f];
    for (int r = First; r < Last; ++r) {
      const uint16_t* Row = Cache[f].data() + r * kFrameWidth;
      for (int c = 0; c < kFrameWidth; ++c) {
        const uint32_t v = Squares ? static_cast<uint32_t>(Row[c]) * Row[c] : Row[c];
        Sums[c] = Remove ? Sums[c] - v : Sums[c] + v;
      }
    }
  }
}

}  // namespace

void TWideCacheUpdater::Update(const TCache& Cache, int LinesCount, TWideCache& Wide, int FromFrame,
                               int ToFrame, TSelectWLineMethods Mode) {
  if (FromFrame > ToFrame) return;
  const bool Squares = Mode == swlSQRSum;
  const bool Held = FValid && Squares == FSquares && FFrom <= FromFrame && ToFrame <= FTo;
  const int Change = std::abs(LinesCount - FLines);
  // Odd requests (a lines count outside the band, frames outside the caches) and changes larger
  // than a fresh build go through the plain build, which also raises its errors.
  if (!Held || LinesCount < 0 || LinesCount > kBandRows || Change >= LinesCount ||
      ToFrame >= static_cast<int>(std::min(Cache.size(), Wide.size())) || FromFrame < 0) {
    FValid = false;
    BuildWideCache(Cache, LinesCount, Wide, FromFrame, ToFrame, Mode);
  } else if (LinesCount > FLines) {
    AddRows(Cache, Wide, FromFrame, ToFrame, FLines, LinesCount, Squares, false);
  } else if (LinesCount < FLines) {
    AddRows(Cache, Wide, FromFrame, ToFrame, LinesCount, FLines, Squares, true);
  }
  FValid = true;
  FSquares = Squares;
  FLines = LinesCount;
  FFrom = FromFrame;
  FTo = ToFrame;
}

}  // namespace orvo
