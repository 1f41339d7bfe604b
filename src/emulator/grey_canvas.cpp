#include "emulator/grey_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "shell/rounding.h"
#include "shell/simd_dispatch.h"

#if ORVO_X86_KERNELS
#include <immintrin.h>
#endif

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

// Boxes up to this size keep w^2 * h^2 and every product below within 64 bits.
constexpr int64_t kNarrowSide = int64_t(1) << 15;

// The first painted column of a row of an ellipse of size W x H, counted from its Left: from the
// row's largest admissible |X2| = K, K^2 * h^2 <= w^2 * (h^2 - Y2^2). The square root gives K to
// within one; exact integer comparisons settle it.
template <class TUnsigned>
int64_t FirstColumn(int64_t W, TUnsigned W2, TUnsigned H2, uint64_t AbsY2) {
  const TUnsigned Limit = W2 * (H2 - TUnsigned(AbsY2) * AbsY2);
  uint64_t K =
      static_cast<uint64_t>(std::sqrt(static_cast<double>(Limit) / static_cast<double>(H2)));
  while (K > 0 && TUnsigned(K) * K * H2 > Limit) --K;
  while (TUnsigned(K + 1) * (K + 1) * H2 <= Limit) ++K;
  return K >= uint64_t(W - 1) ? 0 : (W - int64_t(K)) / 2;  // ceil((w - 1 - K) / 2)
}

}  // namespace

uint8_t GreyLevel(double Temperature) {
  if (std::fabs(Temperature) < 1e9) return static_cast<uint8_t>(RoundToInt(Temperature) & 0xFF);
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
template <class TUnsigned>
void TGreyCanvas::FillEllipseRows(int64_t Left, int64_t Top, int64_t Right, int64_t Bottom,
                                  uint8_t Level) {
  const int64_t W = Right - Left, H = Bottom - Top;
  const TUnsigned W2 = TUnsigned(W) * W, H2 = TUnsigned(H) * H;
  const int First = static_cast<int>(std::max<int64_t>(Top, 0));
  const int Last = static_cast<int>(std::min<int64_t>(Bottom, kFrameHeight));
  for (int Y = First; Y < Last; ++Y) {
    const int64_t Y2 = 2 * int64_t(Y) + 1 - Top - Bottom;  // |Y2| <= h - 1
    const int64_t J0 = FirstColumn(W, W2, H2, static_cast<uint64_t>(Y2 < 0 ? -Y2 : Y2));
    FillSpan(Y, Left + J0, Right - 1 - J0, Level);
  }
}

void TGreyCanvas::FillEllipse(const TRect& Box, uint8_t Level) {
  const TOrderedBox B = Ordered(Box);
  if (B.Empty() || B.OutsideCanvas()) return;
  if (B.Width() <= kNarrowSide && B.Height() <= kNarrowSide)
    FillEllipseRows<uint64_t>(B.Left, B.Top, B.Right, B.Bottom, Level);
  else
    FillEllipseRows<TWide>(B.Left, B.Top, B.Right, B.Bottom, Level);
}

namespace {

#if ORVO_X86_KERNELS
// Sixteen levels widened at a time and streamed past the cache into the frame: a frame of the
// video is read again only after the whole video is painted, and the streamed stores spare
// reading its fresh lines first. Every row starts on a 32-byte boundary when the frame does.
ORVO_AVX2 void StreamLevelsToFrame(const uint8_t* Levels, int Stride, uint16_t* Frame) {
  static_assert(kFrameWidth % 16 == 0 && kFrameWidth * sizeof(uint16_t) % 32 == 0);
  for (int r = 0; r < kFrameHeight; ++r) {
    const uint8_t* Source = Levels + ptrdiff_t{PictureRow(r)} * Stride;
    uint16_t* Target = Frame + r * kFrameWidth;
    for (int x = 0; x < kFrameWidth; x += 16) {
      const __m128i Row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + x));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(Target + x), _mm256_cvtepu8_epi16(Row));
    }
  }
  _mm_sfence();  // the streamed samples are seen by every thread before the frame is handed on
}
#endif

}  // namespace

void LevelsToFrame(const uint8_t* Levels, int Stride, T320x240x16bit& Frame) {
#if ORVO_X86_KERNELS
  if (ProcessorHasAvx2() && reinterpret_cast<uintptr_t>(Frame.data()) % 32 == 0)
    return StreamLevelsToFrame(Levels, Stride, Frame.data());
#endif
  for (int r = 0; r < kFrameHeight; ++r) {
    const uint8_t* Source = Levels + ptrdiff_t{PictureRow(r)} * Stride;
    uint16_t* Target = Frame.data() + r * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) Target[x] = Source[x];
  }
}

void CanvasToFrame(const TGreyCanvas& Canvas, T320x240x16bit& Frame) {
  LevelsToFrame(Canvas.Row(0), kFrameWidth, Frame);
}

}  // namespace orvo
