#include "speed/frame_shift_bounds.h"

#include <algorithm>
#include <cstdlib>

namespace orvo::shift_search {

namespace {

// Lower bounds of the shift errors from the bands' column sums: for every search position,
// the sum over the compared columns c of |sum over rows of Prev[r][c + s] - sum over rows of
// Cur[r][c]| is at most the shift error at s (the triangle inequality, column by column). Valid
// for non-negative cells: no sum here or in a shift error then reaches 2^31 (239 rows x 213
// columns x 32767). The plain loop, built for the baseline processor and for AVX2.
template <class TSum>
ORVO_KERNEL_INLINE void BoundsFromSums(const TSum* PrevSums, const TSum* CurSums,
                                       int32_t Bound[kSearchShifts], int Positions) {
  const TSum* C = CurSums + kWindowToCompared;
  for (int Pos = 0; Pos < Positions; ++Pos) {
    const TSum* P = PrevSums + kWindowToCompared + ShiftAt(Pos);
    int32_t Sum = 0;
    for (int c = 0; c < kComparedColumns; ++c) Sum += std::abs(int32_t{P[c]} - int32_t{C[c]});
    Bound[Pos] = Sum;
  }
}

// Rows of a band taken together in the row-group bounds.
constexpr int kGroupRows = 8;

// Tighter lower bounds where the column sums bite too little (a band whose columns sum alike):
// for each group of eight band rows, |sum over the group of Prev[r][c + s] - sum over the group
// of Cur[r][c]| over all compared columns at once is at most the group's share of the shift error
// at s, and the groups' shares add up to it. Raises Bound to these where they are higher. For
// non-negative cells (no sum reaches 2^31, as for the column bounds). Plain loops, built for the
// baseline processor and for AVX2.
template <class TCell>
ORVO_KERNEL_INLINE void RaiseToRowGroupBounds(const TCell* Prev, const TCell* Cur, int RailLine,
                                              int32_t Bound[kSearchShifts]) {
  int32_t Group[kSearchShifts] = {};
  for (int From = RailLine; From <= kComparedLastRow; From += kGroupRows) {
    const int To = std::min(kComparedLastRow, From + kGroupRows - 1);
    int32_t P[kPreparedColumns] = {}, C = 0;
    for (int r = From; r <= To; ++r) {
      const TCell* PrevRow = Prev + r * kFrameWidth + kPreparedFirstColumn;
      const TCell* CurRow = Cur + r * kFrameWidth + kComparedFirstColumn;
      for (int x = 0; x < kPreparedColumns; ++x) P[x] += PrevRow[x];
      for (int c = 0; c < kComparedColumns; ++c) C += CurRow[c];
    }
    int32_t Window = 0;  // the group's sum of Prev over the compared columns at shift -45
    for (int x = 0; x < kComparedColumns; ++x) Window += P[x];
    for (int s = -kMaxFrameShift;; ++s) {
      Group[PositionOf(s)] += std::abs(Window - C);
      if (s == kMaxFrameShift) break;
      const int x = kWindowToCompared + s;  // first column of the window at shift s
      Window += P[x + kComparedColumns] - P[x];
    }
  }
  for (int Pos = 0; Pos < kSearchShifts; ++Pos) Bound[Pos] = std::max(Bound[Pos], Group[Pos]);
}

}  // namespace

// From the column sums of two bands in bytes, for the search positions below Positions.
ORVO_AVX2_CLONES void ColumnBounds(const uint16_t* PrevSums, const uint16_t* CurSums,
                                   int32_t Bound[kSearchShifts], int Positions) {
  BoundsFromSums(PrevSums, CurSums, Bound, Positions);
}

// From the column sums of two prepared frames' bands of non-negative 16-bit cells.
ORVO_AVX2_CLONES void ColumnBounds(const int32_t* PrevSums, const int32_t* CurSums,
                                   int32_t Bound[kSearchShifts]) {
  BoundsFromSums(PrevSums, CurSums, Bound, kSearchShifts);
}

ORVO_AVX2_CLONES void RowGroupBounds(const uint8_t* Prev, const uint8_t* Cur, int RailLine,
                                     int32_t Bound[kSearchShifts]) {
  RaiseToRowGroupBounds(Prev, Cur, RailLine, Bound);
}

ORVO_AVX2_CLONES void RowGroupBounds(const int16_t* Prev, const int16_t* Cur, int RailLine,
                                     int32_t Bound[kSearchShifts]) {
  RaiseToRowGroupBounds(Prev, Cur, RailLine, Bound);
}

}  // namespace orvo::shift_search
