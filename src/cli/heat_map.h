// The sweep's heat map: one cell per speed (columns) and wagon count (rows) coloured from red
// (no run fully recognised) through yellow to green (every run), with the speeds and wagon
// counts written beside the cells in a small pixel font.
#pragma once

#include <string>
#include <vector>

namespace orvo {

struct THeatMap {
  std::vector<int> Columns;              // speeds, left to right
  std::vector<int> Rows;                 // wagon counts, top to bottom
  std::vector<std::vector<double>> Share;  // [row][column] in 0..1; negative: no run
};

// RGB pixels (top line first) and the picture's size.
std::vector<uint8_t> RenderHeatMap(const THeatMap& Map, int& Width, int& Height);

void WriteHeatMapPng(const std::string& FileName, const THeatMap& Map);

}  // namespace orvo
