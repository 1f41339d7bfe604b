// The sweep's heat map, drawn with Cairo as PNG and SVG so that it reads without the README:
// a title naming the grid and the verdict, one cell per speed (columns) and wagon count (rows)
// holding the share of its runs that ended "ok" and were fully recognised on both channels,
// written in the cell and coloured on a colour-blind-safe sequential scale (viridis) with its
// legend; cells whose runs did not end "ok" are hatched and labelled, and the legend says why.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvo {

struct THeatCell {
  int Runs = 0;  // runs of this speed and wagon count that have a row
  int Ok = 0;    // of them, runs whose status is "ok"
  int Full = 0;  // of those, runs fully recognised on both channels
  std::map<std::string, int> NotOk;  // the other runs by the kind of their status
};

struct THeatMap {
  std::vector<int> Columns;  // speeds, left to right
  std::vector<int> Rows;     // wagon counts, top to bottom (or row numbers, see RowLabels)
  // The rows' dimension: "wagons" by default; a sweep over the camera's noise, blur, lag or the
  // faults' size puts that dimension here, its values as RowLabels and its unit in RowUnit.
  std::string RowTitle = "wagons";
  std::string RowUnit;
  std::vector<std::string> RowLabels;  // empty: the numbers of Rows
  std::vector<std::vector<THeatCell>> Cells;  // [row][column]
  int Seeds = 0;             // seeds per configuration
};

// Share of the ok runs fully recognised, 0..1; negative when the cell has no ok run.
double CellShare(const THeatCell& Cell);
// What stands in the cell: "100%", "67%"; for a cell without an ok run the kind that most of
// its runs ended with ("not recognised", "failed", ...); "not run" for a cell with no run.
std::string CellText(const THeatCell& Cell);
// The second, smaller line of a cell with an ok run where some runs were not ok: "+1 not ok".
std::string CellNote(const THeatCell& Cell);

// "Sweep of 45 runs: speeds 1-15 px/frame × 1, 7, 20 wagons × 1 seed" and the verdict,
// "45 of 45 runs fully recognised on both channels" or "30 of 45 ...; 10 not recognised, 5 failed".
std::string HeatMapTitle(const THeatMap& Map);
std::string HeatMapVerdict(const THeatMap& Map);

// The viridis colour of a share (0 dark violet .. 1 yellow).
std::array<uint8_t, 3> ViridisColour(double Share);

// The picture as PNG bytes and as an SVG document; the size in pixels via Width and Height.
std::string RenderHeatMapPng(const THeatMap& Map, int* Width = nullptr, int* Height = nullptr);
std::string RenderHeatMapSvg(const THeatMap& Map);

}  // namespace orvo
