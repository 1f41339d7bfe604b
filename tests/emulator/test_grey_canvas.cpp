#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/grey_canvas.h"
#include "emulator/train_random.h"
#include "reference_painter.h"

namespace orvo {
namespace {

// The canvas region Left..Left+W-1 x Top..Top+H-1 as text: '#' for Level, '.' for 0.
std::vector<std::string> Art(const TGreyCanvas& C, int Left, int Top, int W, int H) {
  std::vector<std::string> Rows;
  for (int y = Top; y < Top + H; ++y) {
    std::string Row;
    for (int x = Left; x < Left + W; ++x) Row += C.Pixel(x, y) ? '#' : '.';
    Rows.push_back(Row);
  }
  return Rows;
}

// Compares the canvas with the plain per-pixel painting; names the first differing pixel.
::testing::AssertionResult SameAsReference(const TGreyCanvas& C, const reference::TPicture& P) {
  if (std::memcmp(C.Row(0), P.data(), kFramePixels) == 0) return ::testing::AssertionSuccess();
  int i = 0;
  while (C.Row(0)[i] == P[i]) ++i;
  return ::testing::AssertionFailure() << "pixel (" << i % kFrameWidth << ", " << i / kFrameWidth
                                       << "): " << int(C.Row(0)[i]) << " instead of " << int(P[i]);
}

TEST(GreyCanvas, RectangleCoversLeftToRightMinusOneAndTopToBottomMinusOne) {
  struct TCase {
    TRect Box;
    int X0, Y0, X1, Y1;  // expected covered columns and rows, inclusive; X0 > X1: nothing
  } Cases[] = {
      {{10, 20, 13, 22}, 10, 20, 12, 21},
      {{13, 22, 10, 20}, 10, 20, 12, 21},          // edges given the other way round
      {{5, 5, 5, 9}, 1, 0, 0, 0},                  // no width
      {{5, 9, 8, 9}, 1, 0, 0, 0},                  // no height
      {{-5, -7, 3, 2}, 0, 0, 2, 1},                // clipped at the top-left corner
      {{300, 230, 400, 300}, 300, 230, 319, 239},  // clipped at the bottom-right corner
      {{320, 0, 400, 240}, 1, 0, 0, 0},            // wholly right of the canvas
      {{-40, 240, 10, 250}, 1, 0, 0, 0},           // wholly below it
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, 319, 239},
  };
  for (const TCase& K : Cases) {
    TGreyCanvas C;
    C.FillRect(K.Box, 7);
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) {
        const bool Inside = x >= K.X0 && x <= K.X1 && y >= K.Y0 && y <= K.Y1;
        ASSERT_EQ(C.Pixel(x, y), Inside ? 7 : 0)
            << "box (" << K.Box.Left << ", " << K.Box.Top << ", " << K.Box.Right << ", "
            << K.Box.Bottom << ") at (" << x << ", " << y << ")";
      }
  }
}

TEST(GreyCanvas, EllipseBoundaryRuleOnSmallBoxes) {
  struct TCase {
    int W, H;
    std::vector<std::string> Expected;
  } Cases[] = {
      {1, 1, {"#"}},
      {2, 2, {"##", "##"}},
      {3, 3, {"###", "###", "###"}},
      {4, 4, {".##.", "####", "####", ".##."}},
      {5, 5, {".###.", "#####", "#####", "#####", ".###."}},
      {6, 4, {".####.", "######", "######", ".####."}},
      {2, 8, {"..", "##", "##", "##", "##", "##", "##", ".."}},
      {9, 3, {".#######.", "#########", ".#######."}},
  };
  for (const TCase& K : Cases) {
    TGreyCanvas C;
    C.FillEllipse(TRect{100, 50, 100 + K.W, 50 + K.H}, 200);
    EXPECT_EQ(Art(C, 99, 49, K.W + 2, K.H + 2)[0], std::string(K.W + 2, '.'));
    std::vector<std::string> Inner;
    for (const std::string& Row : Art(C, 100, 50, K.W, K.H)) Inner.push_back(Row);
    EXPECT_EQ(Inner, K.Expected) << K.W << " x " << K.H;
  }
}

// Every ellipse equals the plain per-pixel painting, stays inside its box and is symmetric about
// both axes of the box; up to three times longer than wide it touches all four sides.
TEST(GreyCanvas, EllipseFitsItsBoxForAllSmallSizes) {
  for (int W = 1; W <= 48; ++W)
    for (int H = 1; H <= 48; ++H) {
      const TRect Box{60, 70, 60 + W, 70 + H};
      TGreyCanvas C;
      C.FillEllipse(Box, 9);
      reference::TPicture P = reference::BlankPicture();
      reference::FillEllipse(P, Box, 9);
      ASSERT_TRUE(SameAsReference(C, P)) << W << " x " << H;
      bool TopRow = false, BottomRow = false, LeftColumn = false, RightColumn = false;
      for (int y = Box.Top - 1; y <= Box.Bottom; ++y)
        for (int x = Box.Left - 1; x <= Box.Right; ++x) {
          if (!C.Pixel(x, y)) continue;
          ASSERT_TRUE(x >= Box.Left && x < Box.Right && y >= Box.Top && y < Box.Bottom);
          ASSERT_EQ(C.Pixel(Box.Left + Box.Right - 1 - x, y), 9);
          ASSERT_EQ(C.Pixel(x, Box.Top + Box.Bottom - 1 - y), 9);
          TopRow |= y == Box.Top, BottomRow |= y == Box.Bottom - 1;
          LeftColumn |= x == Box.Left, RightColumn |= x == Box.Right - 1;
        }
      if (W <= 3 * H && H <= 3 * W) {
        ASSERT_TRUE(TopRow && BottomRow && LeftColumn && RightColumn) << W << " x " << H;
      }
    }
}

// Shapes cut by every edge of the canvas, far outside it, huge, or given upside down: the
// row-span painter and the per-pixel painting agree pixel for pixel, in painting order.
TEST(GreyCanvas, ClippedAndUnusualShapesMatchThePlainPainting) {
  std::vector<TRect> Boxes = {
      {-30, 100, 31, 161},       {290, 100, 351, 161}, {150, -40, 211, 21},
      {150, 200, 211, 261},      {-30, -30, 30, 30},   {300, 220, 340, 260},
      {-400, 10, -10, 90},       {330, 10, 400, 90},   {-1000, -900, 1320, 1140},
      {200, 150, 120, 60},       {5, 5, 5, 50},        {INT_MIN / 2, -5, INT_MAX / 2, 7},
      {-19840, -30, 20160, 270},  // wider than 2^15: the 128-bit rows
  };
  TTrainRandom Random(12345);
  for (int i = 0; i < 300; ++i) {
    const int L = int(Random.Next(520)) - 100, T = int(Random.Next(440)) - 100;
    Boxes.push_back(TRect{L, T, L + int(Random.Next(160)) - 20, T + int(Random.Next(160)) - 20});
  }
  TGreyCanvas C;
  reference::TPicture P = reference::BlankPicture();
  for (size_t i = 0; i < Boxes.size(); ++i) {
    const uint8_t Level = static_cast<uint8_t>(1 + i % 255);
    if (i % 3 == 0) {
      C.FillRect(Boxes[i], Level);
      reference::FillRect(P, Boxes[i], Level);
    } else {
      C.FillEllipse(Boxes[i], Level);
      reference::FillEllipse(P, Boxes[i], Level);
    }
    ASSERT_TRUE(SameAsReference(C, P)) << "after shape " << i;
  }
}

TEST(GreyCanvas, LevelIsRoundedTemperatureModulo256) {
  const std::pair<double, int> Cases[] = {
      {0, 0},       {81, 81},   {255, 255},   {256, 0},  {300, 44}, {12.5, 12}, {13.5, 14},
      {254.5, 254}, {255.5, 0}, {511.4, 255}, {-1, 255}, {-0.4, 0}, {1e17, 0},  {NAN, 0},
  };
  for (const auto& [T, Level] : Cases) EXPECT_EQ(GreyLevel(T), Level) << T;
}

TEST(GreyCanvas, FrameRowZeroIsTheBottomPictureRow) {
  TGreyCanvas C;
  C.FillRect(TRect{0, 239, 320, 240}, 255);  // bottom picture row
  C.FillRect(TRect{7, 0, 8, 1}, 3);          // one pixel in the top picture row
  T320x240x16bit F;
  F.fill(0xFFFF);
  CanvasToFrame(C, F);
  for (int x = 0; x < kFrameWidth; ++x) EXPECT_EQ(F[x], 255);
  for (int r = 1; r < kFrameHeight; ++r)
    for (int x = 0; x < kFrameWidth; ++x)
      ASSERT_EQ(F[r * kFrameWidth + x], r == 239 && x == 7 ? 3 : 0) << r << " " << x;
}

}  // namespace
}  // namespace orvo
