// Lower bounds of the shift errors of a search (frame_shift.cpp): from two bands' column sums,
// and tighter ones from sums over groups of rows where the column sums bite too little. A shift
// whose bound exceeds the smallest error found cannot be the search's outcome, so the search
// skips it. Valid for non-negative cells. Free functions on caller-owned cells and bounds.
#pragma once

#include <cstdint>

#include "speed/frame_shift_kernels.h"

namespace orvo::shift_search {

// Bound[Pos] for the search positions below Positions, from the column sums (columns 8..310) of
// two bands in bytes.
void ColumnBounds(const uint16_t* PrevSums, const uint16_t* CurSums, int32_t Bound[kSearchShifts],
                  int Positions = kSearchShifts);

// Bound[Pos] for every search position, from the column sums of two prepared frames' bands of
// non-negative 16-bit cells.
void ColumnBounds(const int32_t* PrevSums, const int32_t* CurSums, int32_t Bound[kSearchShifts]);

// Raises Bound to the row-group bounds of the bands' cells (bytes or non-negative 16-bit cells,
// laid out like a frame) where these are higher.
void RowGroupBounds(const uint8_t* Prev, const uint8_t* Cur, int RailLine,
                    int32_t Bound[kSearchShifts]);
void RowGroupBounds(const int16_t* Prev, const int16_t* Cur, int RailLine,
                    int32_t Bound[kSearchShifts]);

}  // namespace orvo::shift_search
