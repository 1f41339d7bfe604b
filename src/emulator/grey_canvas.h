// The painting surface of the virtual train: a 320 x 240 picture of 8-bit grey levels in picture
// coordinates (row 0 at the top), with the two shapes the train is made of, each in one level:
// a filled rectangle and a filled ellipse. Everything outside the canvas is clipped. The frame
// painter owns the canvas it paints and copies it into a thermal frame afterwards.
#pragma once

#include <array>
#include <cstdint>

#include "shell/task_types.h"

namespace orvo {

// The grey level a temperature is painted with: round(Temperature) mod 256, ties to even
// (so 255.5 gives 0 and 256.4 gives 0); a temperature that is not a finite number paints 0.
uint8_t GreyLevel(double Temperature);

class TGreyCanvas {
 public:
  // A blank canvas: level 0 everywhere.
  TGreyCanvas() { Fill(0); }

  void Fill(uint8_t Level) { FPixels.fill(Level); }

  // Covers columns Left..Right-1 and rows Top..Bottom-1. A box given with Left > Right (or
  // Top > Bottom) is taken with those two edges swapped; an empty box paints nothing.
  void FillRect(const TRect& Box, uint8_t Level);

  // The largest ellipse that fits the same pixel box (edges swapped as for FillRect), outline
  // included. Boundary rule: a pixel is painted when its centre lies inside the ellipse or on
  // it, i.e. with w = Right - Left, h = Bottom - Top and the pixel centre at (x + 0.5, y + 0.5):
  //   (2x + 1 - Left - Right)^2 * h^2 + (2y + 1 - Top - Bottom)^2 * w^2 <= w^2 * h^2,
  // evaluated in exact integers. The painted pixels are symmetric about both axes of the box
  // and touch all four of its sides unless the box is more than three times longer than wide
  // (then the pointed ends may fall between pixel centres).
  void FillEllipse(const TRect& Box, uint8_t Level);

  uint8_t Pixel(int X, int Y) const { return FPixels[Y * kFrameWidth + X]; }
  const uint8_t* Row(int Y) const { return FPixels.data() + Y * kFrameWidth; }

 private:
  template <class TUnsigned>
  void FillEllipseRows(int64_t Left, int64_t Top, int64_t Right, int64_t Bottom, uint8_t Level);
  // Paints columns X0..X1 (inclusive) of row Y, clipped to the canvas columns.
  void FillSpan(int Y, int64_t X0, int64_t X1, uint8_t Level);

  std::array<uint8_t, kFramePixels> FPixels;
};

// Frame row r, column x := canvas level at picture row 239 - r, column x (levels 0..255 become
// samples 0..255).
void CanvasToFrame(const TGreyCanvas& Canvas, T320x240x16bit& Frame);

// The same from 320 columns of levels of 240 picture rows: picture row y at Levels + y * Stride.
void LevelsToFrame(const uint8_t* Levels, int Stride, T320x240x16bit& Frame);

}  // namespace orvo
