#include "diameter/ring_points.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "shell/task_types.h"

namespace orvo {

namespace {

// Squared distance of grid point (x, y) from the centre (0, r) of a circle standing on y = 0.
double SquaredDistance(int x, int y, double r) {
  const double dy = y - r;
  return static_cast<double>(x * x) + dy * dy;
}

// Calls Visit(x, y) for every grid point within distance r + 9 of the centre's bounding box.
template <class TVisit>
void ForBoxAround(int d, TVisit Visit) {
  const int Reach = d / 2 + 9;
  for (int y = -9; y <= d + 9; ++y)
    for (int x = -Reach; x <= Reach; ++x) Visit(x, y);
}

// Every point of the list: its cell 0 becomes 1, its cell 2 becomes 3.
void MarkOverPrevious(TScratchGrid& Grid, const TPointList& List) {
  for (const TRingPoint& P : List.Points) {
    int16_t& C = Grid.Cell(P.x, P.y);
    if (C == 0)
      C = 1;
    else if (C == 2)
      C = 3;
  }
}

}  // namespace

void TScratchGrid::Clear() {
  for (int Row = FTop; Row <= FBottom; ++Row)
    std::fill_n(FCells.begin() + Row * kColumns + FLeft, FRight - FLeft + 1, int16_t{0});
  FTop = kRows, FBottom = -1, FLeft = kColumns, FRight = -1;
}

void TScratchGrid::OutsideGrid(int x, int y) {
  throw std::out_of_range("Ring point (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") outside the scratch grid");
}

void TScratchGrid::Collect(int16_t MarkA, std::vector<TRingPoint>& PointsA, int16_t MarkB,
                           std::vector<TRingPoint>& PointsB) const {
  if (MarkA == 0 || MarkB == 0) throw std::invalid_argument("Only marked cells are collected");
  PointsA.clear();
  PointsB.clear();
  for (int Row = FTop; Row <= FBottom; ++Row)
    for (int Column = FLeft; Column <= FRight; ++Column) {
      const int16_t C = FCells[static_cast<size_t>(Row * kColumns + Column)];
      if (C == MarkA || C == MarkB)
        (C == MarkA ? PointsA : PointsB)
            .push_back({static_cast<int16_t>(Column + kMinX), static_cast<int16_t>(Row + kMinY)});
    }
}

namespace {

// Collects two marks into two lists.
void CollectInto(const TScratchGrid& Grid, int16_t MarkA, TPointList& ListA, int16_t MarkB,
                 TPointList& ListB) {
  std::vector<TRingPoint> A, B;
  Grid.Collect(MarkA, A, MarkB, B);
  SetPointList(ListA, std::move(A));
  SetPointList(ListB, std::move(B));
}

}  // namespace

void MarkOuterRing(TScratchGrid& Grid, int d) {
  const double r = d * 0.5, Inside = r * r, Outside = (r + 8) * (r + 8);
  ForBoxAround(d, [&](int x, int y) {
    const double s = SquaredDistance(x, y, r);
    if (s > Inside && s <= Outside) Grid.Cell(x, y) = 1;
  });
}

void MarkInnerRing(TScratchGrid& Grid, int d) {
  const double r = d * 0.5, Inside = (r - 7) * (r - 7), Outside = r * r;
  ForBoxAround(d, [&](int x, int y) {
    const double s = SquaredDistance(x, y, r);
    if (s >= Inside && s <= Outside) Grid.Cell(x, y) = 2;
  });
}

void ListRingPoints(const TScratchGrid& Grid, TPointList& Inner, TPointList& Outer) {
  CollectInto(Grid, 2, Inner, 1, Outer);
}

void DiffRingPoints(TScratchGrid& Grid, const TPointList& Previous, const TPointList& Current,
                    TPointList& Added, TPointList& Removed) {
  Grid.Clear();
  for (const TRingPoint& P : Previous.Points) Grid.Cell(P.x, P.y) = 2;
  MarkOverPrevious(Grid, Current);
  CollectInto(Grid, 1, Added, 2, Removed);
}

void ShiftRingPoints(TScratchGrid& Grid, const TPointList& Ring, TPointList& Added,
                     TPointList& Removed) {
  Grid.Clear();
  for (const TRingPoint& P : Ring.Points) Grid.Cell(P.x - 1, P.y) = 2;
  MarkOverPrevious(Grid, Ring);
  CollectInto(Grid, 1, Added, 2, Removed);
}

void MakeRingPoints(int d, TPointList& Inner, TPointList& Outer) {
  if (d < 0 || d / 2 + 9 > TScratchGrid::kMaxX || d + 9 > TScratchGrid::kMaxY)
    throw std::out_of_range("Rings of diameter " + std::to_string(d) +
                            " reach outside the scratch grid");
  const double r = d * 0.5;
  const double InnerFrom = (r - 7) * (r - 7), Circle = r * r, OuterTo = (r + 8) * (r + 8);
  std::vector<TRingPoint> In, Out;
  std::vector<int> RowIn, RowOut;  // columns x >= 0 of one row
  // Row by row upward; in a row the squared distance grows with |x| and is the same for x and
  // -x, so the columns x >= 0 from the inner ring's edge to the outer ring's are tested and
  // mirrored, and each list stays in grid order.
  auto Emit = [](const std::vector<int>& Columns, int y, std::vector<TRingPoint>& List) {
    for (auto x = Columns.rbegin(); x != Columns.rend(); ++x)
      if (*x > 0) List.push_back({static_cast<int16_t>(-*x), static_cast<int16_t>(y)});
    for (const int x : Columns) List.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
  };
  for (int y = -9; y <= d + 9; ++y) {
    const double dy = y - r, Rest = InnerFrom - dy * dy;
    int x = Rest > 0 ? static_cast<int>(std::sqrt(Rest)) : 0;  // a guess, made exact below
    while (x > 0 && SquaredDistance(x - 1, y, r) >= InnerFrom) --x;
    while (SquaredDistance(x, y, r) < InnerFrom) ++x;
    RowIn.clear();
    RowOut.clear();
    for (;; ++x) {
      const double s = SquaredDistance(x, y, r);
      if (s > OuterTo) break;
      (s <= Circle ? RowIn : RowOut).push_back(x);
    }
    Emit(RowIn, y, In);
    Emit(RowOut, y, Out);
  }
  SetPointList(Inner, std::move(In));
  SetPointList(Outer, std::move(Out));
}

namespace {

// A point's place in grid order as one number: y, then x, both moved to unsigned.
uint32_t GridKey(const TRingPoint& P) {
  return (uint32_t(uint16_t(P.y) ^ 0x8000u) << 16) | (uint16_t(P.x) ^ 0x8000u);
}

// The points of A not in B and those of B not in A, of two lists in grid order.
void MergeDifferences(const std::vector<TRingPoint>& A, const std::vector<TRingPoint>& B,
                      TPointList& OnlyA, TPointList& OnlyB) {
  std::vector<TRingPoint> a, b;
  SplitRingPoints(A, B, &a, nullptr, &b);
  SetPointList(OnlyA, std::move(a));
  SetPointList(OnlyB, std::move(b));
}

}  // namespace

void SplitRingPoints(const std::vector<TRingPoint>& A, const std::vector<TRingPoint>& B,
                     std::vector<TRingPoint>* OnlyA, std::vector<TRingPoint>* Both,
                     std::vector<TRingPoint>* OnlyB) {
  size_t i = 0, j = 0;
  while (i < A.size() && j < B.size()) {
    const uint32_t ka = GridKey(A[i]), kb = GridKey(B[j]);
    if (ka < kb) {
      if (OnlyA) OnlyA->push_back(A[i]);
      ++i;
    } else if (kb < ka) {
      if (OnlyB) OnlyB->push_back(B[j]);
      ++j;
    } else {
      if (Both) Both->push_back(A[i]);
      ++i, ++j;
    }
  }
  if (OnlyA) OnlyA->insert(OnlyA->end(), A.begin() + static_cast<std::ptrdiff_t>(i), A.end());
  if (OnlyB) OnlyB->insert(OnlyB->end(), B.begin() + static_cast<std::ptrdiff_t>(j), B.end());
}

void MergeDiffRingPoints(const TPointList& Previous, const TPointList& Current, TPointList& Added,
                         TPointList& Removed) {
  MergeDifferences(Current.Points, Previous.Points, Added, Removed);
}

void MergeShiftRingPoints(const TPointList& Ring, TPointList& Added, TPointList& Removed) {
  std::vector<TRingPoint> Shifted = Ring.Points;
  for (TRingPoint& P : Shifted) --P.x;  // still in grid order
  MergeDifferences(Ring.Points, Shifted, Added, Removed);
}

void SetPointList(TPointList& List, std::vector<TRingPoint> Points) {
  if (Points.size() > 32767)
    throw std::length_error("Point list of " + std::to_string(Points.size()) +
                            " points exceeds its 16-bit count");
  Points.shrink_to_fit();
  List.Offsets.assign(Points.size(), 0);
  for (size_t i = 0; i < Points.size(); ++i)
    List.Offsets[i] = Points[i].y * kFrameWidth + Points[i].x;
  List.Offsets.shrink_to_fit();
  List.Count = static_cast<int16_t>(Points.size());
  List.Points = std::move(Points);
}

void ClearPointList(TPointList& List) {
  List.Points = {};
  List.Offsets = {};
  List.Count = 0;
}

}  // namespace orvo
