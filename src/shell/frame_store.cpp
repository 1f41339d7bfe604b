#include "shell/frame_store.h"

namespace orvo {

void FrameToGrey(const T320x240x16bit& Frame, TGreyBuffer& Buffer) {
  // The byte buffer may alias anything as far as the compiler knows; restrict lets it vectorise.
  const uint16_t* __restrict In = Frame.data();
  uint8_t* __restrict Out = Buffer.data();
  for (int i = 0; i < kFramePixels; ++i) Out[i] = static_cast<uint8_t>(In[i] & 0xFF);
}

const TGreyBuffer& TVideo::DrawFrame(int Idx) {
  FrameToGrey(*GetPFrame(Idx), *FDisplay);
  return *FDisplay;
}

}  // namespace orvo
