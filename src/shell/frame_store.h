// The frame store of a channel: TVideo owns every frame it holds and frees a frame when it
// leaves the list. Its display buffer (an 8-bit grey picture, bottom line first) is used by
// DrawFrame on the GUI thread only. FrameToGrey is the one rendering rule of the workbench.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/owned_list.h"
#include "shell/task_types.h"

namespace orvo {

// Pixel buffer of a 320 x 240 grey picture (palette entry i = grey i). Buffer line j holds
// picture line 239 - j, so buffer line r is frame row r.
using TGreyBuffer = std::array<uint8_t, kFramePixels>;

// Buffer byte r * 320 + x := low 8 bits of sample (r, x): 255 stays 255, 256 becomes 0.
void FrameToGrey(const T320x240x16bit& Frame, TGreyBuffer& Buffer);

class TVideo : public TOwnedList<T320x240x16bit> {
 public:
  TVideo() : TOwnedList(1024), FDisplay(std::make_unique<TGreyBuffer>()) {}

  using TOwnedList::Add;
  // Appends the given block itself; the video takes ownership.
  int Add(p320x240x16bit Frame) { return Add(std::unique_ptr<T320x240x16bit>(Frame)); }
  // Direct address of the stored frame, no copy; valid while the frame is in the video.
  p320x240x16bit GetPFrame(int Index) { return Item(Index); }
  const T320x240x16bit* GetPFrame(int Index) const { return Item(Index); }
  // Renders frame Idx into the display buffer and returns it for painting at (0, 0), unscaled.
  const TGreyBuffer& DrawFrame(int Idx);

  std::string FileName;

 private:
  std::unique_ptr<TGreyBuffer> FDisplay;
};

}  // namespace orvo
