// The pixel kernels of the shift search (frame_shift.cpp): the search band made from a frame,
// the prepared frame's cells and column sums, and a band's errors at up to four shifts in one
// sweep over its rows. Each comes as a plain loop the compiler vectorises for every processor of
// the architecture and, on x86-64, a hand-written AVX2 form, chosen per call (TVectorKernel);
// both give the same results bit for bit. Free functions on caller-owned cells.
#pragma once

#include <cstdint>
#include <limits>

#include "shell/simd_dispatch.h"
#include "speed/frame_shift.h"

namespace orvo::shift_search {

constexpr int kSearchShifts = 2 * kMaxFrameShift + 1;
constexpr int kWindowToCompared = kComparedFirstColumn - kPreparedFirstColumn;  // 45

// No limit on a shift error: it is computed to its end.
constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

// The shift in the search order 0, -1, +1, -2, +2, ..., -45, +45 at position Pos (0..90).
constexpr int ShiftAt(int Pos) {
  return Pos == 0 ? 0 : (Pos % 2 ? -(Pos + 1) / 2 : Pos / 2);
}

// The search position (0..90) of a shift: the inverse of ShiftAt.
constexpr int PositionOf(int Shift) {
  return Shift == 0 ? 0 : (Shift < 0 ? -2 * Shift - 1 : 2 * Shift);
}

// The cells a search reads: the two bands as bytes, or the two prepared frames' 16-bit cells,
// known to be non-negative or not.
enum TCells { ceBytes, ceNonNegative16, ceSigned16 };

// The prepared window of PrepareFrame: rows 1..238, columns 8..310 of Out = |Frame - Avg|.
void PrepareFrameCells(const uint16_t* Frame, const uint16_t* Avg, int16_t* Out);

// The band rows FirstRow..238 of a prepared frame (Avg null), or of Frame prepared against Avg
// (from row 1: row 0 of a prepared frame is not written and holds 0): the low bytes stored into
// Bytes (laid out like a frame), the cells added to Sums (columns 8..311, 16 bits); returns the
// or of the cells' bits (the extra column 311 left out), above 0xFF when the band is not in
// bytes, in which case the rows after the first such row may be left out.
uint16_t FillBandCells(const uint16_t* Frame, const uint16_t* Avg, int FirstRow, uint8_t* Bytes,
                       uint16_t* Sums, TVectorKernel Kernel);

// The column sums of a prepared frame's band, columns 8..310, and the or of its cells' bits: the
// sums are those of the cells when every cell is non-negative (no sum then reaches 2^31: 239 x
// 32767).
uint16_t ColumnSums16(const int16_t* Prepared, int RailLine, int32_t Sums[kPreparedColumns]);

// The errors at Count shifts (1..4) of the cells Prev and Cur (bytes or 16-bit cells, laid out
// like a frame) over rows RailLine..238 (RailLine at most 238). Error[q] is the error at Shift[q],
// the sum of |Prev[r][c + Shift[q]] - Cur[r][c]| kept modulo 2^32, where Known[q] is set. With a
// Limit (non-negative cells only; ignored for ceSigned16) an error that passes it may be given up
// (Known[q] false); otherwise every error is known. Avx2 runs the AVX2 sweep, else the plain
// loops.
void BandErrors(TCells Cells, const void* Prev, const void* Cur, const int Shift[], int Count,
                int RailLine, uint32_t Limit, bool Avx2, int32_t Error[], bool Known[]);

}  // namespace orvo::shift_search
