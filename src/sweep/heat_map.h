// The sweep's heat map, drawn with Cairo as PNG and SVG so that it reads without the README:
// a title naming the grid, what each cell pools and the verdict; one cell per speed (columns)
// and wagon count or further dimension (rows) holding the share of its runs that ended "ok"
// and were fully recognised on both channels, with the sample it stands on (k/n), coloured on a
// colour-blind-safe sequential scale (viridis) with its legend. A rate over fewer than
// kSmallSample runs is marked; cells whose runs did not end "ok" are hatched and labelled. A
// sweep with injected faults gets a second map of the same grid: the share of the faults
// detected. The layout is computed once and drawn from, so tests can check where things stand.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvo {

struct THeatCell {
  int Runs = 0;                      // runs of this speed and wagon count that have a row
  int Ok = 0;                        // of them, runs whose status is "ok"
  int Full = 0;                      // of those, runs fully recognised on both channels
  std::map<std::string, int> NotOk;  // the other runs by the kind of their status
  // The alarms against the injected faults, summed over the runs whose alarms were raised (a
  // number, not "-", in the row's faults column): faults injected, detected, on a side not
  // judged (its train not recognised), and the false alarms.
  int AlarmRuns = 0, Faults = 0, Detected = 0, NotJudged = 0, FalseAlarms = 0;
};

// A dimension of the sweep that is neither the columns (speed) nor the rows: each cell pools
// its runs over its values (or, with one value, every run has it).
struct TPooledDimension {
  std::string Name;    // "seed", "wagons", "noise sigma", "blur sigma", "sensor lag", "fault size"
  std::string Plural;  // "seeds", "wagon counts", "noise sigmas", ...
  std::string Unit;    // "levels", "px", "frames" or none
  std::vector<double> Values;  // in the sweep's order
};

struct THeatMap {
  std::vector<int> Columns;  // speeds, left to right
  std::vector<int> Rows;     // wagon counts, top to bottom (or row numbers, see RowLabels)
  // The rows' dimension: "wagons" by default; a sweep over the camera's noise, blur, lag or the
  // faults' size puts that dimension here, its values as RowLabels and its unit in RowUnit.
  std::string RowTitle = "wagons";
  std::string RowUnit;
  std::vector<std::string> RowLabels;         // empty: the numbers of Rows
  std::vector<std::vector<THeatCell>> Cells;  // [row][column]
  int Seeds = 0;                              // seeds per configuration
  std::vector<TPooledDimension> Pooled;  // what each cell pools: the other dimensions, seeds last
  std::string Method;  // the method drawn when not the station's chain ("external algorithm")
};

// Share of the ok runs fully recognised, 0..1; negative when the cell has no ok run.
double CellShare(const THeatCell& Cell);
// What stands in the cell: "100%", "67%"; for a cell without an ok run the kind that most of
// its runs ended with ("not recognised", "failed", ...); "not run" for a cell with no run.
std::string CellText(const THeatCell& Cell);
// The sample the cell stands on: "17/20" (fully recognised of the runs that ended ok) for a
// cell with an ok run, "3 runs" for a hatched one, "" for a cell with no run.
std::string CellSample(const THeatCell& Cell);
// The line of a cell with an ok run where some runs were not ok: "+1 not ok".
std::string CellNote(const THeatCell& Cell);

// Share of the injected faults detected, 0..1; negative when the cell scored no fault.
double DetectionShare(const THeatCell& Cell);
// "95%", or "not measured" (no run of the cell raised alarms), "no fault" (none injected).
std::string DetectionText(const THeatCell& Cell);
// "38/40": faults detected of the faults injected; "" where no fault was scored.
std::string DetectionSample(const THeatCell& Cell);
// Whether the map has a second panel: some run was scored against an injected fault.
bool HasDetectionMap(const THeatMap& Map);

// "Sweep of 45 runs: speeds 1-15 px/frame × 1, 7, 20 wagons × 1 seed" (and " — external
// algorithm" for another method than the station's) and the verdict,
// "45 of 45 runs fully recognised on both channels" or "30 of 45 ...; 10 not recognised, 5 failed".
std::string HeatMapTitle(const THeatMap& Map);
std::string HeatMapVerdict(const THeatMap& Map);
// What each cell pools: "Each cell pools 2 wagon counts (1, 7) and 20 seeds (7000-7019)" (a
// list of more than eight pieces shortened to its first three and its last), with
// the dimensions that hold one value ("; every run: noise sigma 4 levels"), or "Each cell is one
// run: seed 1".
std::string HeatMapPooling(const THeatMap& Map);
// "38 of 40 injected faults detected (2 not judged: train not recognised); 3 false alarms; over
// 20 runs whose alarms were raised".
std::string DetectionVerdict(const THeatMap& Map);

// The viridis colour of a share (0 dark violet .. 1 yellow).
std::array<uint8_t, 3> ViridisColour(double Share);

// Where the picture puts its parts, in pixels (y downward): every text outside the cells with
// its box (the advance across, the font's ascent and descent up and down), and per map its grid
// and its colour bar with the bar's ticks, their labels and its caption.
struct THeatBox {
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Meets(const THeatBox& Other) const {
    return X0 < Other.X1 && Other.X0 < X1 && Y0 < Other.Y1 && Other.Y0 < Y1;
  }
};
struct THeatLabel {
  std::string Text;
  THeatBox Box;
};
struct THeatMapLayout {
  double Width = 0, Height = 0;
  std::vector<THeatBox> Grids, Bars;  // one of each per map
  std::vector<THeatLabel> Labels;
};
THeatMapLayout HeatMapLayout(const THeatMap& Map);

// The picture as PNG bytes and as an SVG document; the size in pixels via Width and Height.
std::string RenderHeatMapPng(const THeatMap& Map, int* Width = nullptr, int* Height = nullptr);
std::string RenderHeatMapSvg(const THeatMap& Map);

}  // namespace orvo
