#include "cli/heat_map.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "pipeline/png_file.h"

namespace orvo {

namespace {

constexpr int kCell = 30;
constexpr int kScale = 2;         // font pixels are 2 x 2
constexpr int kMarginLeft = 40;   // room for the wagon counts
constexpr int kMarginBottom = 24; // room for the speeds
constexpr int kMarginTop = 8;
constexpr int kMarginRight = 8;

// 3 x 5 digits, one row of three bits a line, top line first.
constexpr std::array<std::array<uint8_t, 5>, 10> kDigits = {{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
}};

struct TRgb {
  uint8_t R, G, B;
};

// Red (0) -> yellow (0.5) -> green (1).
TRgb ShareColour(double Share) {
  const double S = std::clamp(Share, 0.0, 1.0);
  const auto Byte = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
  if (S < 0.5) return {Byte(215), Byte(48 + S * 2 * (200 - 48)), Byte(39)};
  return {Byte(215 - (S - 0.5) * 2 * (215 - 26)), Byte(200 - (S - 0.5) * 2 * (200 - 150)), Byte(39 + (S - 0.5) * 2 * (66 - 39))};
}

class TPicture {
 public:
  TPicture(int W, int H) : FW(W), FH(H), FPixels(static_cast<size_t>(W) * H * 3, 255) {}
  void Set(int x, int y, TRgb C) {
    if (x < 0 || y < 0 || x >= FW || y >= FH) return;
    uint8_t* P = &FPixels[(static_cast<size_t>(y) * FW + x) * 3];
    P[0] = C.R, P[1] = C.G, P[2] = C.B;
  }
  void Fill(int x0, int y0, int w, int h, TRgb C) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) Set(x, y, C);
  }
  // The number's text with its right edge at Right (or centred on Centre when Centred).
  void Number(int Value, int x, int y, bool Centred) {
    const std::string Text = std::to_string(Value);
    const int Width = static_cast<int>(Text.size()) * 4 * kScale - kScale;
    int Left = Centred ? x - Width / 2 : x - Width;
    for (char Ch : Text) {
      const auto& Glyph = kDigits[Ch - '0'];
      for (int gy = 0; gy < 5; ++gy)
        for (int gx = 0; gx < 3; ++gx)
          if (Glyph[gy] & (4 >> gx)) Fill(Left + gx * kScale, y + gy * kScale, kScale, kScale, {40, 40, 40});
      Left += 4 * kScale;
    }
  }
  std::vector<uint8_t>& Pixels() { return FPixels; }

 private:
  int FW, FH;
  std::vector<uint8_t> FPixels;
};

}  // namespace

std::vector<uint8_t> RenderHeatMap(const THeatMap& Map, int& Width, int& Height) {
  const int Cols = static_cast<int>(Map.Columns.size());
  const int Rows = static_cast<int>(Map.Rows.size());
  Width = kMarginLeft + Cols * kCell + kMarginRight;
  Height = kMarginTop + Rows * kCell + kMarginBottom;
  TPicture P(Width, Height);
  for (int r = 0; r < Rows; ++r) {
    const int y = kMarginTop + r * kCell;
    P.Number(Map.Rows[r], kMarginLeft - 6, y + kCell / 2 - 5, false);
    for (int c = 0; c < Cols; ++c) {
      const double S = r < static_cast<int>(Map.Share.size()) && c < static_cast<int>(Map.Share[r].size())
                           ? Map.Share[r][c]
                           : -1;
      P.Fill(kMarginLeft + c * kCell + 1, y + 1, kCell - 2, kCell - 2,
             S < 0 ? TRgb{220, 220, 220} : ShareColour(S));
    }
  }
  for (int c = 0; c < Cols; ++c)
    P.Number(Map.Columns[c], kMarginLeft + c * kCell + kCell / 2, kMarginTop + Rows * kCell + 6, true);
  return std::move(P.Pixels());
}

void WriteHeatMapPng(const std::string& FileName, const THeatMap& Map) {
  int W = 0, H = 0;
  std::vector<uint8_t> Pixels = RenderHeatMap(Map, W, H);
  WritePng(FileName, W, H, true, Pixels);
}

}  // namespace orvo
