#include "shell/frame_store.h"

namespace orvo {

void FrameToGrey(const T320x240x16bit& Frame, TGreyBuffer& Buffer) {
  for (int i = 0; i < kFramePixels; ++i) Buffer[i] = static_cast<uint8_t>(Frame[i] & 0xFF);
}

const TGreyBuffer& TVideo::DrawFrame(int Idx) {
  FrameToGrey(*GetPFrame(Idx), *FDisplay);
  return *FDisplay;
}

}  // namespace orvo
