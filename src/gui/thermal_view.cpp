/*
 * Turns 16-bit samples into coloured pictures through tables of 256 colours. PercentileWindow
 * picks two levels from a count of the samples, WindowIndex places a level between them as a
 * colour index, and ThermalImage applies this to every possible level before it looks up the
 * pixels. The only lasting state is the set of colour tables, built on first use and constant from
 * then on.
 */
#include "gui/thermal_view.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "shell/rounding.h"

namespace orvo {

namespace {

// Interpolated needs the points in rising order of At, from 0 to 1, and no two neighbours alike,
// since it divides by their distance.
struct TControlPoint {
  double At;  // 0 .. 1
  int R, G, B;
};

// The maps are linear interpolations between a few control points of their published
// definitions: inferno and viridis at every eighth of their range, iron as the ramp black, blue,
// magenta, orange, yellow, white.
constexpr TControlPoint kIron[] = {{0.00, 0, 0, 0},      {0.15, 35, 0, 125},  {0.35, 150, 0, 155},
                                   {0.55, 225, 60, 45},  {0.72, 250, 140, 0}, {0.87, 255, 215, 30},
                                   {1.00, 255, 255, 255}};
constexpr TControlPoint kInferno[] = {
    {0.000, 0, 0, 4},      {0.125, 31, 12, 72},   {0.250, 85, 15, 109},
    {0.375, 136, 34, 106}, {0.500, 186, 54, 85},  {0.625, 227, 89, 51},
    {0.750, 249, 140, 10}, {0.875, 249, 201, 50}, {1.000, 252, 255, 164}};
constexpr TControlPoint kViridis[] = {
    {0.000, 68, 1, 84},    {0.125, 71, 44, 122},  {0.250, 59, 81, 139},
    {0.375, 44, 113, 142}, {0.500, 33, 144, 141}, {0.625, 39, 173, 129},
    {0.750, 92, 200, 99},  {0.875, 170, 220, 50}, {1.000, 253, 231, 37}};

template <size_t N>
std::array<QRgb, 256> Interpolated(const TControlPoint (&Points)[N]) {
  std::array<QRgb, 256> Table{};
  // t only grows, so k never has to go back. It stops at N - 2, which keeps Points[k + 1] inside
  // the array.
  size_t k = 0;
  for (int i = 0; i < 256; ++i) {
    const double t = i / 255.0;
    while (k + 2 < N && t > Points[k + 1].At) ++k;
    const TControlPoint &A = Points[k], &B = Points[k + 1];
    // For kIron at i = 51, t is 0.2, a quarter of the way from 0.15 to 0.35, so red is 35 + 0.25 *
    // 115 = 63.75, rounded to 64.
    const double f = std::clamp((t - A.At) / (B.At - A.At), 0.0, 1.0);
    const auto Mix = [f](int a, int b) { return RoundToInt(a + f * (b - a)); };
    Table[static_cast<size_t>(i)] = qRgb(Mix(A.R, B.R), Mix(A.G, B.G), Mix(A.B, B.B));
  }
  return Table;
}

std::array<QRgb, 256> GreyTable() {
  std::array<QRgb, 256> Table{};
  for (int i = 0; i < 256; ++i) Table[static_cast<size_t>(i)] = qRgb(i, i, i);
  return Table;
}

}  // namespace

const std::array<QRgb, 256>& ColourTable(TColourMap Map) {
  // The tables must stand in the order of TColourMap, whose value is the index.
  static const std::array<QRgb, 256> Tables[] = {GreyTable(), Interpolated(kIron),
                                                 Interpolated(kInferno), Interpolated(kViridis)};
  return Tables[std::clamp(static_cast<int>(Map), 0, 3)];
}

std::pair<int, int> PercentileWindow(const T320x240x16bit& Samples, double LowFraction,
                                     double HighFraction) {
  std::vector<int> Counts(65536, 0);
  for (uint16_t s : Samples) ++Counts[s];
  const auto LevelAtRank = [&](int64_t Rank) {
    int64_t Seen = 0;
    for (int Level = 0; Level < 65536; ++Level) {
      Seen += Counts[static_cast<size_t>(Level)];
      if (Seen > Rank) return Level;
    }
    return 65535;
  };
  // Ranks count from 0: of 76,800 samples, 1 % gives rank 768 and 99 % gives rank 76,031.
  const int Low = LevelAtRank(RoundToInt64(LowFraction * (kFramePixels - 1)));
  const int High = LevelAtRank(RoundToInt64(HighFraction * (kFramePixels - 1)));
  // A flat picture at level 500 gives 500 for both, and the window becomes 500 to 501.
  return {Low, std::max(High, Low + 1)};
}

// In the window 100 to 300, level 150 gives 255 * 50 / 200 = 63.75, so index 64. The two end tests
// also catch every level when Low equals High, so the division never meets a zero.
int WindowIndex(int Level, int Low, int High) {
  if (Level <= Low) return 0;
  if (Level >= High) return 255;
  return RoundToInt(255.0 * (Level - Low) / (High - Low));
}

QImage ThermalImage(const T320x240x16bit& Samples, TColourMap Map, bool Windowed, int Low,
                    int High) {
  const std::array<QRgb, 256>& Colours = ColourTable(Map);
  // Every level's colour once, then one look-up a pixel.
  std::vector<QRgb> ByLevel(65536);
  for (int Level = 0; Level < 65536; ++Level)
    ByLevel[static_cast<size_t>(Level)] =
        Colours[static_cast<size_t>(Windowed ? WindowIndex(Level, Low, High) : Level & 0xFF)];
  QImage Image(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
  for (int y = 0; y < kFrameHeight; ++y) {
    auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(y));
    const uint16_t* Row = Samples.data() + PictureRow(y) * kFrameWidth;
    for (int x = 0; x < kFrameWidth; ++x) Line[x] = ByLevel[Row[x]];
  }
  return Image;
}

}  // namespace orvo
