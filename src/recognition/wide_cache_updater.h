// Keeps the matching's wide cache current with few row passes: the matching asks for the column
// sums of one lines count after another (5, 6, 7, ... and back), often for the same count in
// both summing modes, which give the same sums. The updater remembers what the cache holds and
// adds or removes only the rows that differ. It belongs to the one wide cache it updates.
#pragma once

#include "recognition/frame_caches.h"

namespace orvo {

class TWideCacheUpdater {
 public:
  // Leaves Wide[FromFrame..ToFrame] exactly as BuildWideCache(Cache, LinesCount, Wide, FromFrame,
  // ToFrame, Mode) would (other frames keep their sums), with the same errors. Cache and Wide
  // must be the same objects at every call, and Wide must change only through this updater.
  void Update(const TCache& Cache, int LinesCount, TWideCache& Wide, int FromFrame, int ToFrame,
              TSelectWLineMethods Mode);
  // The cache's content is unknown from now on (the next update rebuilds it).
  void Forget() { FValid = false; }

 private:
  bool FValid = false;
  bool FSquares = false;  // the held sums are of squares
  int FLines = 0;         // lines count held by frames FFrom..FTo
  int FFrom = 0, FTo = -1;
};

}  // namespace orvo
