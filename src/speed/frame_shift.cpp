#include "speed/frame_shift.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace orvo {

namespace {

void CheckRailLine(int16_t RailLine) {
  if (RailLine < 0)
    throw std::out_of_range("Frame shift: rail line " + std::to_string(RailLine) +
                            " lies below frame row 0");
}

// |a - b| of two signed 16-bit cells as max - min: exact in 16 unsigned bits (0..65535), which
// lets the compiler keep eight or sixteen cells per vector register before widening the sum.
inline uint32_t CellDistance(int16_t a, int16_t b) {
  return static_cast<uint16_t>(std::max(a, b) - std::min(a, b));
}

// One compared row: 213 cells of Cur against Prev shifted. Contiguous, vectorised by the
// compiler; the row sum stays far below 2^32 (213 * 65535).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
uint32_t RowDistance(const int16_t* Prev, const int16_t* Cur) {
  uint32_t Sum = 0;
  for (int c = 0; c < kComparedColumns; ++c) Sum += CellDistance(Prev[c], Cur[c]);
  return Sum;
}

}  // namespace

void PrepareFrame(const T320x240x16bit& Frame, const T320x240x16bit& Avg, T320x240SmallInt& Out) {
  for (int r = kPreparedFirstRow; r <= kPreparedLastRow; ++r) {
    const int Row = r * kFrameWidth;
    for (int c = kPreparedFirstColumn; c <= kPreparedLastColumn; ++c) {
      const int32_t Difference = static_cast<int32_t>(Frame[Row + c]) - Avg[Row + c];
      Out[Row + c] = static_cast<int16_t>(static_cast<uint16_t>(std::abs(Difference)));
    }
  }
}

int32_t ShiftError(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int Shift,
                   int16_t RailLine) {
  CheckRailLine(RailLine);
  if (Shift < -kMaxFrameShift || Shift > kMaxFrameShift)
    throw std::out_of_range("Frame shift " + std::to_string(Shift) + " outside -45..45");
  // At most 189 * 213 cells of at most 65535: the unsigned sum never wraps; read as signed
  // 32 bits it is the sum as a 32-bit signed accumulator keeps it.
  uint32_t Sum = 0;
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int Start = r * kFrameWidth + kComparedFirstColumn;
    Sum += RowDistance(Prev.data() + Start + Shift, Cur.data() + Start);
  }
  return static_cast<int32_t>(Sum);
}

int32_t FindFrameShift(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int32_t& Err,
                       int32_t& MinErr, int16_t RailLine) {
  CheckRailLine(RailLine);
  int32_t E[2 * kMaxFrameShift + 1] = {};  // E[s + 45] for shift s
  const int32_t e0 = ShiftError(Prev, Cur, 0, RailLine);
  Err = e0;
  if (e0 == 0) return 0;
  E[kMaxFrameShift] = e0;
  for (int k = 1; k <= kMaxFrameShift; ++k) {
    int32_t e = ShiftError(Prev, Cur, -k, RailLine);
    if (e == 0) return k;
    E[kMaxFrameShift - k] = e;
    e = ShiftError(Prev, Cur, k, RailLine);
    if (e == 0) return -k;
    E[kMaxFrameShift + k] = e;
  }
  MinErr = E[kMaxFrameShift];
  int Best = 0;
  for (int s = -kMaxFrameShift; s <= kMaxFrameShift; ++s) {
    if (E[s + kMaxFrameShift] < MinErr) {
      MinErr = E[s + kMaxFrameShift];
      Best = s;
    }
  }
  Err = MinErr;
  if (Best == -kMaxFrameShift || Best == kMaxFrameShift) Best = 0;
  return -Best;
}

}  // namespace orvo
