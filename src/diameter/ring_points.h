// The ring shapes of the circle search as point lists, and the scratch grid they are made on.
// A circle of diameter d stands on its lowest point: centre (0, d / 2), touching y = 0. The
// inner ring is a band 7 pixels wide just inside the circle (the circle itself included), the
// outer ring a band 8 pixels wide just outside it. Lists are in grid order: y, then x, ascending.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvo {

// Offset of one ring pixel from the circle's lowest point: x columns, y frame rows (upward).
struct TRingPoint {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const TRingPoint&, const TRingPoint&) = default;
};

// One entry of a group of point lists: the points (empty when the list is absent) and their
// count. Offsets holds y * 320 + x of every point, the same list laid out for the search.
struct TPointList {
  std::vector<TRingPoint> Points;
  std::vector<int32_t> Offsets;
  int16_t Count = 0;
};

// Scratch grid of 251 x 201 cells covering y = -50..200 and x = -100..100, used only while
// the lists are built. Cells outside it cannot be addressed.
class TScratchGrid {
 public:
  static constexpr int kMinY = -50, kMaxY = 200, kMinX = -100, kMaxX = 100;
  static constexpr int kRows = kMaxY - kMinY + 1, kColumns = kMaxX - kMinX + 1;

  TScratchGrid() : FCells(kRows * kColumns, 0) {}
  // Sets every cell to 0.
  void Clear();
  // The cell of (x, y); throws std::out_of_range outside the grid.
  int16_t& Cell(int x, int y) {
    const int Row = y - kMinY, Column = x - kMinX;
    if (Row < 0 || Row >= kRows || Column < 0 || Column >= kColumns) OutsideGrid(x, y);
    FTop = std::min(FTop, Row), FBottom = std::max(FBottom, Row);
    FLeft = std::min(FLeft, Column), FRight = std::max(FRight, Column);
    return FCells[static_cast<size_t>(Row * kColumns + Column)];
  }
  // The points whose cell holds MarkA, and those whose cell holds MarkB (marks, not 0), each
  // in grid order; one pass over the addressed cells.
  void Collect(int16_t MarkA, std::vector<TRingPoint>& PointsA, int16_t MarkB,
               std::vector<TRingPoint>& PointsB) const;

 private:
  [[noreturn]] static void OutsideGrid(int x, int y);
  std::vector<int16_t> FCells;
  // The box of the cells addressed since the last Clear; every other cell holds 0.
  int FTop = kRows, FBottom = -1, FLeft = kColumns, FRight = -1;
};

// Largest diameter whose rings and shifted marks fit in the scratch grid.
constexpr int kMaxGridDiameter = 183;

// Cells of the outer ring of d (r^2 < s <= (r + 8)^2) := 1.
void MarkOuterRing(TScratchGrid& Grid, int d);
// Cells of the inner ring of d ((r - 7)^2 <= s <= r^2) := 2.
void MarkInnerRing(TScratchGrid& Grid, int d);
// Cells 2 into the inner list, cells 1 into the outer list, in grid order.
void ListRingPoints(const TScratchGrid& Grid, TPointList& Inner, TPointList& Outer);
// Points of ring d that are not in ring d - 1 (Added) and of ring d - 1 not in ring d (Removed).
void DiffRingPoints(TScratchGrid& Grid, const TPointList& Previous, const TPointList& Current,
                    TPointList& Added, TPointList& Removed);
// Points p of the ring with p + (1, 0) outside it (Added) and points p outside it with
// p + (1, 0) inside (Removed): the change when the ring moves one column to the right.
void ShiftRingPoints(TScratchGrid& Grid, const TPointList& Ring, TPointList& Added,
                     TPointList& Removed);

// The same lists made without the scratch grid, as the workspace makes them: both rings of d
// (10..183) in one pass over their box, the points MarkOuterRing, MarkInnerRing and
// ListRingPoints give; and the change lists of rings in grid order (as every ring list is)
// merged in one pass, the points DiffRingPoints and ShiftRingPoints give.
void MakeRingPoints(int d, TPointList& Inner, TPointList& Outer);
void MergeDiffRingPoints(const TPointList& Previous, const TPointList& Current, TPointList& Added,
                         TPointList& Removed);
void MergeShiftRingPoints(const TPointList& Ring, TPointList& Added, TPointList& Removed);

// Two point lists in grid order split in one walk: the points only in A, in both, only in B,
// each in grid order (any of the three may be left out).
void SplitRingPoints(const std::vector<TRingPoint>& A, const std::vector<TRingPoint>& B,
                     std::vector<TRingPoint>* OnlyA, std::vector<TRingPoint>* Both,
                     std::vector<TRingPoint>* OnlyB);

// Fills a list from points: a fresh block sized to the count, and the frame offsets.
void SetPointList(TPointList& List, std::vector<TRingPoint> Points);
// Empties a list: no block, count 0.
void ClearPointList(TPointList& List);

}  // namespace orvo
