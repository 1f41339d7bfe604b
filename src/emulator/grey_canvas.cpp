#include "emulator/grey_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvo {

namespace {

using TWide = unsigned __int128;  // exact room for w^2 * h^2 of any 32-bit box

// A box with ordered edges in 64 bits, so that widths and sums never overflow.
struct TOrderedBox {
  int64_t Left, Top, Right, Bottom;
  int64_t Width() const { return Right - Left; }
  int64_t Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool OutsideCanvas() const {
    return Right <= 0 || Left >= kFrameWidth || Bottom <= 0 || Top >= kFrameHeight;
  }
};

TOrderedBox Ordered(const TRect& R) {
  return TOrderedBox{std::min<int64_t>(R.Left, R.Right), std::min<int64_t>(R.Top, R.Bottom),
                     std::max<int64_t>(R.Left, R.Right), std::max<int64_t>(R.Top, R.Bottom)};
}

// The largest K >= 0 with K^2 * H2 <= Limit; the square root gives it to within one.
uint64_t LargestOffset(TWide Limit, TWide H2) {
  uint64_t K =
      static_cast<uint64_t>(std::sqrt(static_cast<double>(Limit) / static_cast<double>(H2)));
  while (K > 0 && TWide(K) * K * H2 > Limit) --K;
  while (TWide(K + 1) * (K + 1) * H2 <= Limit) ++K;
  return K;
}

}  // namespace

uint8_t GreyLevel(double Temperature) {
  if (!std::isfinite(Temperature)) return 0;
  double Level = std::fmod(std::nearbyint(Temperature), 256.0);  // exact for every double
  if (Level < 0) Level += 256.0;
  return static_cast<uint8_t>(Level);
}

void TGreyCanvas::FillSpan(int Y, int64_t X0, int64_t X1, uint8_t Level) {
  X0 = std::max<int64_t>(X0, 0);
  X1 = std::min<int64_t>(X1, kFrameWidth - 1);
  if (X0 <= X1) std::memset(FPixels.data() + Y * kFrameWidth + X0, Level, size_t(X1 - X0 + 1));
}

void TGreyCanvas::FillRect(const TRect& Box, uint8_t Level) {
  const TOrderedBox B = Ordered(Box);
  if (B.Empty() || B.OutsideCanvas()) return;
  const int Top = static_cast<int>(std::max<int64_t>(B.Top, 0));
  const int Bottom = static_cast<int>(std::min<int64_t>(B.Bottom, kFrameHeight));
  for (int Y = Top; Y < Bottom; ++Y) FillSpan(Y, B.Left, B.Right - 1, Level);
}

// Row by row: with X2 = 2x + 1 - Left - Right (odd or even with the width), the row's pixels are
// those with X2^2 * h^2 <= w^2 * (h^2 - Y2^2). The largest admissible |X2| gives the first
// column j0 counted from Left, and the span is Left + j0 .. Right - 1 - j0 by symmetry.
void TGreyCanvas::FillEllipse(const TRect& Box, uint8_t Level) {
  const TOrderedBox B = Ordered(Box);
  if (B.Empty() || B.OutsideCanvas()) return;
  const int64_t W = B.Width(), H = B.Height();
  const TWide W2 = TWide(W) * W, H2 = TWide(H) * H;
  const int Top = static_cast<int>(std::max<int64_t>(B.Top, 0));
  const int Bottom = static_cast<int>(std::min<int64_t>(B.Bottom, kFrameHeight));
  for (int Y = Top; Y < Bottom; ++Y) {
    const int64_t Y2 = 2 * int64_t(Y) + 1 - B.Top - B.Bottom;  // |Y2| <= h - 1
    const uint64_t AbsY2 = static_cast<uint64_t>(Y2 < 0 ? -Y2 : Y2);
    const TWide Limit = W2 * (H2 - TWide(AbsY2) * AbsY2);
    const uint64_t K = LargestOffset(Limit, H2);
    const int64_t J0 = K >= uint64_t(W - 1) ? 0 : (W - int64_t(K)) / 2;  // ceil((w - 1 - K) / 2)
    FillSpan(Y, B.Left + J0, B.Right - 1 - J0, Level);
  }
}

void CanvasToFrame(const TGreyCanvas& Canvas, T320x240x16bit& Frame) {
  for (int r = 0; r < kFrameHeight; ++r) {
    const uint8_t* Source = Canvas.Row(PictureRow(r));
    uint16_t* Target = Frame.data() + r * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) Target[x] = Source[x];
  }
}

}  // namespace orvo
