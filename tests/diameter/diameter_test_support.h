// Test helpers of the diameter stage: one workspace shared by a test program, painted discs, a
// small pseudo-random frame filler, and the plain circle search exactly as the workbench
// describes it (candidate by candidate, point by point), against which the fast search is held.
#pragma once

#include <cstdint>
#include <memory>

#include "diameter/circle_search.h"
#include "diameter/circle_workspace.h"
#include "shell/rounding.h"
#include "shell/task_types.h"

namespace orvo::testing {

// The workspace of diameters 40..120, built on first use.
inline const TCircleWorkspace& SharedWorkspace() {
  static const std::unique_ptr<TCircleWorkspace> Workspace = [] {
    auto W = std::make_unique<TCircleWorkspace>();
    W->Build();
    return W;
  }();
  return *Workspace;
}

inline uint16_t& At(T320x240x16bit& Frame, int Row, int Column) {
  return Frame[static_cast<size_t>(Row * kFrameWidth + Column)];
}

// Sets every pixel within Radius of (Column, Row) to Level (frame rows).
inline void PaintDisc(T320x240x16bit& Frame, double Column, double Row, double Radius,
                      uint16_t Level) {
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      if ((x - Column) * (x - Column) + (y - Row) * (y - Row) <= Radius * Radius)
        At(Frame, y, x) = Level;
}

// Fills the frame with values 0..Max from a 32-bit linear congruential sequence.
inline void FillNoise(T320x240x16bit& Frame, uint32_t Seed, uint32_t Max) {
  for (uint16_t& S : Frame) {
    Seed = Seed * 1664525u + 1013904223u;
    S = static_cast<uint16_t>((Seed >> 8) % (Max + 1));
  }
}

// The circle search step by step: at every column the rings of the smallest diameter (whole at
// the first column, then through the shift lists), then every larger diameter through the
// added and removed lists; a strictly greater score replaces the best.
inline TCircleResult PlainFindCircle(const TCircleWorkspace& W, const T320x240x16bit& Img,
                                     const TCenterWheelIn& Window) {
  const TDeltasArrays& A = W.Deltas;
  const int L = Window.FirstLine, dmin = Window.MinDiameter, dmax = Window.MaxDiameter;
  auto Sum = [&](const TPointList& List, int c) {
    int32_t S = 0;
    for (const TRingPoint& P : List.Points)
      S += Img.at(static_cast<size_t>((L + P.y) * kFrameWidth + c + P.x));
    return S;
  };
  const int w = RoundToInt(1.2 * dmin), c0 = 160 - w, c1 = 160 + w;
  double Best = -10000000.0;
  int BestC = 1, BestD = dmin;
  int32_t Inner0 = 0, Outer0 = 0;
  for (int c = c0; c <= c1; ++c) {
    if (c == c0) {
      Inner0 = Sum(A.InnerRing[dmin], c);
      Outer0 = Sum(A.OuterRing[dmin], c);
    } else {
      Inner0 += Sum(A.InnerShiftAdded[dmin], c) - Sum(A.InnerShiftRemoved[dmin], c);
      Outer0 += Sum(A.OuterShiftAdded[dmin], c) - Sum(A.OuterShiftRemoved[dmin], c);
    }
    int32_t Inner = Inner0, Outer = Outer0;
    for (int d = dmin; d <= dmax || d == dmin; ++d) {
      if (d > dmin) {
        Inner += Sum(A.InnerAdded[d], c) - Sum(A.InnerRemoved[d], c);
        Outer += Sum(A.OuterAdded[d], c) - Sum(A.OuterRemoved[d], c);
      }
      const double Score = static_cast<double>(Inner) / A.InnerRing[d].Count -
                           static_cast<double>(Outer) / A.OuterRing[d].Count;
      if (Score > Best) {
        Best = Score;
        BestC = c;
        BestD = d;
      }
    }
  }
  return {static_cast<double>(BestC), L + BestD * 0.5, static_cast<double>(BestD), Best};
}

// Seven plain searches on FirstLine - 3 .. FirstLine + 3; the lowest row wins ties.
inline TCircleResult PlainFindCircleAround(const TCircleWorkspace& W, const T320x240x16bit& Img,
                                           TCenterWheelIn& Window) {
  TCircleResult Taken{};
  TCenterWheelIn TakenWindow = Window;
  for (int k = -3; k <= 3; ++k) {
    TCenterWheelIn Row = Window;
    Row.FirstLine = static_cast<int16_t>(Window.FirstLine + k);
    const TCircleResult R = PlainFindCircle(W, Img, Row);
    if (k == -3 || R.Score > Taken.Score) {
      Taken = R;
      TakenWindow = Row;
    }
  }
  Window = TakenWindow;
  Taken.Y = 239.0 - Taken.Y;
  return Taken;
}

}  // namespace orvo::testing
