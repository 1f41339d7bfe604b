// The plain way of painting a frame of the virtual train, kept to check the row-span painter:
// every pixel of a shape's clipped box is tested on its own against the shape's rule, on a
// picture in picture rows, which is then turned upside down into a frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "shell/task_results.h"

namespace orvo::reference {

using TPicture = std::vector<uint8_t>;  // 320 x 240, picture row 0 first

inline TPicture BlankPicture() {
  return TPicture(kFramePixels, 0);
}

struct TBox {
  int64_t L, T, R, B;
};
inline TBox Box(const TRect& Q) {
  return TBox{std::min<int64_t>(Q.Left, Q.Right), std::min<int64_t>(Q.Top, Q.Bottom),
              std::max<int64_t>(Q.Left, Q.Right), std::max<int64_t>(Q.Top, Q.Bottom)};
}

// Pixel centre (x + 0.5, y + 0.5) inside or on the ellipse inscribed in the box.
inline bool EllipseCovers(const TBox& E, int64_t x, int64_t y) {
  using TWide = unsigned __int128;
  const TWide W = TWide(E.R - E.L), H = TWide(E.B - E.T);
  const int64_t Dx = 2 * x + 1 - E.L - E.R, Dy = 2 * y + 1 - E.T - E.B;
  const TWide Ax = TWide(Dx < 0 ? -Dx : Dx), Ay = TWide(Dy < 0 ? -Dy : Dy);
  return Ax * Ax * H * H + Ay * Ay * W * W <= W * W * H * H;
}

template <class Covers>
void Paint(TPicture& P, const TBox& B, uint8_t Level, Covers C) {
  for (int64_t y = std::max<int64_t>(B.T, 0); y < std::min<int64_t>(B.B, kFrameHeight); ++y)
    for (int64_t x = std::max<int64_t>(B.L, 0); x < std::min<int64_t>(B.R, kFrameWidth); ++x)
      if (C(x, y)) P[size_t(y * kFrameWidth + x)] = Level;
}

inline void FillRect(TPicture& P, const TRect& Q, uint8_t Level) {
  Paint(P, Box(Q), Level, [](int64_t, int64_t) { return true; });
}

inline void FillEllipse(TPicture& P, const TRect& Q, uint8_t Level) {
  const TBox B = Box(Q);
  Paint(P, B, Level, [&](int64_t x, int64_t y) { return EllipseCovers(B, x, y); });
}

inline uint8_t Level(double T) {
  const int64_t Rounded = static_cast<int64_t>(std::nearbyint(T));
  return static_cast<uint8_t>(((Rounded % 256) + 256) % 256);
}

inline T320x240x16bit ToFrame(const TPicture& P) {
  T320x240x16bit F{};
  for (int r = 0; r < kFrameHeight; ++r)
    for (int x = 0; x < kFrameWidth; ++x) F[r * kFrameWidth + x] = P[(239 - r) * kFrameWidth + x];
  return F;
}

inline T320x240x16bit PaintTrainFrame(const TWheelList& Wheels,
                                      const TConstructiveList& Constructive, int offset) {
  TPicture P = BlankPicture();
  for (int i = 0; i < Wheels.Count(); ++i) {
    const TWheelData W = Wheels.Get(i);
    FillEllipse(P, ShiftRectX(W.Rect, offset), Level(W.WheelTemp));
    FillEllipse(P, ShiftRectX(RectAroundPoint(W.X, W.Y, 0.35 * W.R), offset), Level(W.BuksaTemp));
  }
  for (int i = 0; i < Constructive.Count(); ++i) {
    const TConstructiveInfo C = Constructive.Get(i);
    FillRect(P, ShiftRectX(C.Rect, offset), Level(C.Temperature));
  }
  return ToFrame(P);
}

}  // namespace orvo::reference
