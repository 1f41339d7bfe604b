/*
 * Cuts each frame's wheel band out of the video, as a copy or as a pointer, and adds up its rows
 * by column. Both ways of reaching the bands pass the same check of frame count and rail line
 * first, so the pointer arithmetic after it stays inside the frames. Column sums are made from the
 * copied bands only.
 */
#include "recognition/frame_caches.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "shell/frame_store.h"

namespace orvo {

namespace {

void CheckBandRows(int RailLine) {
  if (RailLine < 0 || RailLine + kBandRows > kFrameHeight)
    throw std::out_of_range(
        "Rail line " + std::to_string(RailLine) + " puts the wheel band (rows " +
        std::to_string(RailLine) + ".." + std::to_string(RailLine + kBandRows - 1) +
        ") outside the frame; it must lie in 0.." + std::to_string(kFrameHeight - kBandRows));
}

// Add is a template parameter, so the mode is chosen once per frame and not per sample. LinesCount
// must not exceed kBandRows, which the caller checks; zero or less leaves all sums at 0.
template <class TAdd>
void SumBandRows(const TFrameCache& Band, int LinesCount, T320CardinalArray& Sums, TAdd Add) {
  Sums.fill(0);
  for (int r = 0; r < LinesCount; ++r) {
    const uint16_t* Row = Band.data() + r * kFrameWidth;
    for (int c = 0; c < kFrameWidth; ++c) Sums[c] = Add(Sums[c], Row[c]);
  }
}

// The frame count and the band's first row of the task, checked.
int CheckedBandSource(const TTaskResults& Task, int& RailLine) {
  const int n = Task.FramesCount;
  if (n < 0) throw std::invalid_argument("Negative frame count " + std::to_string(n));
  RailLine = static_cast<int16_t>(Task.RailLine);
  CheckBandRows(RailLine);
  // A missing video is accepted only with a frame count of 0; frames beyond the count are ignored.
  if (n > 0 && (!Task.Video || Task.Video->Count() < n))
    throw std::out_of_range("The video holds fewer frames than the task's frame count " +
                            std::to_string(n));
  return n;
}

}  // namespace

// The pointers aim into Cache itself, so it must outlive them and must not be resized meanwhile.
TFrameBands CacheBands(const TCache& Cache) {
  TFrameBands Bands;
  Bands.reserve(Cache.size());
  for (const TFrameCache& Band : Cache) Bands.push_back(Band.data());
  return Bands;
}

TFrameBands VideoBands(const TTaskResults& Task) {
  int R = 0;
  const int n = CheckedBandSource(Task, R);
  TFrameBands Bands;
  Bands.reserve(static_cast<size_t>(n));
  for (int f = 0; f < n; ++f) Bands.push_back(Task.Video->GetPFrame(f)->data() + R * kFrameWidth);
  return Bands;
}

void BuildFrameCache(const TTaskResults& Task, TCache& Cache) {
  int R = 0;
  const int n = CheckedBandSource(Task, R);
  // Fresh memory in huge pages where the system allows: a page fault per 2 MB of bands.
  Cache.clear();
  Cache.reserve(static_cast<size_t>(n));
  // The advice belongs between reserve and resize: the memory exists by then, but resize is what
  // first writes to it by zeroing the bands.
  AdviseHugePages(Cache.data(), static_cast<size_t>(n) * sizeof(TFrameCache));
  Cache.resize(static_cast<size_t>(n));
  for (int f = 0; f < n; ++f) {
    const T320x240x16bit& Frame = *Task.Video->GetPFrame(f);
    std::copy_n(Frame.data() + R * kFrameWidth, kBandSamples, Cache[f].data());
  }
}

// An empty range passes before the lines count is looked at, so even an excessive count is
// accepted with it.
void CheckWideCacheRequest(int LinesCount, int Frames, int FromFrame, int ToFrame) {
  if (FromFrame > ToFrame) return;
  if (LinesCount > kBandRows)
    throw std::out_of_range("Lines count " + std::to_string(LinesCount) +
                            " exceeds the wheel band of " + std::to_string(kBandRows) + " rows");
  if (FromFrame < 0 || ToFrame >= Frames)
    throw std::out_of_range("Frames " + std::to_string(FromFrame) + ".." + std::to_string(ToFrame) +
                            " are outside the caches of " + std::to_string(Frames) + " frames");
}

void BuildWideCache(const TCache& Cache, int LinesCount, TWideCache& Wide, int FromFrame,
                    int ToFrame, TSelectWLineMethods Mode) {
  if (FromFrame > ToFrame) return;
  // The smaller of the two sizes is the limit, since each frame index is used in both caches.
  CheckWideCacheRequest(LinesCount, static_cast<int>(std::min(Cache.size(), Wide.size())),
                        FromFrame, ToFrame);
  for (int f = FromFrame; f <= ToFrame; ++f) {
    // The samples are widened to 32 unsigned bits before squaring, so large sums wrap modulo 2^32.
    // Over 21 rows, squares of samples up to 14301 are certain to fit; plain sums reach at most 21
    // x 65535 = 1,376,235.
    if (Mode == swlSQRSum)
      SumBandRows(Cache[f], LinesCount, Wide[f], [](uint32_t S, uint32_t v) { return S + v * v; });
    else
      SumBandRows(Cache[f], LinesCount, Wide[f], [](uint32_t S, uint32_t v) { return S + v; });
  }
}

}  // namespace orvo
