#include "speed/frame_shift.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace orvo {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The row loops run as AVX2 code where the processor has it, as SSE2 code elsewhere (chosen
// once, when the program is loaded).
#define ORVO_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define ORVO_ROW_LOOP
#endif

void CheckRailLine(int16_t RailLine) {
  if (RailLine < 0)
    throw std::out_of_range("Frame shift: rail line " + std::to_string(RailLine) +
                            " lies below frame row 0");
}

void CheckShift(int Shift) {
  if (Shift < -kMaxFrameShift || Shift > kMaxFrameShift)
    throw std::out_of_range("Frame shift " + std::to_string(Shift) + " outside -45..45");
}

// One compared row of signed 16-bit cells: |a - b| as max - min is exact in 16 unsigned bits
// (0..65535), so the compiler keeps 16 cells per vector register before widening the sum. The
// row sum stays far below 2^32 (213 * 65535).
ORVO_ROW_LOOP uint32_t RowDistance(const int16_t* Prev, const int16_t* Cur) {
  uint32_t Sum = 0;
  for (int c = 0; c < kComparedColumns; ++c) {
    const int16_t a = Prev[c], b = Cur[c];
    Sum += static_cast<uint16_t>((a > b ? a : b) - (a > b ? b : a));
  }
  return Sum;
}

// The same row when every cell is a byte: a sum of byte distances, 32 at a time.
ORVO_ROW_LOOP uint32_t RowDistance(const uint8_t* Prev, const uint8_t* Cur) {
  uint32_t Sum = 0;
  for (int c = 0; c < kComparedColumns; ++c) Sum += std::abs(int{Prev[c]} - int{Cur[c]});
  return Sum;
}

// The compared band (rows RailLine..238) of both frames as bytes, laid out like a frame: the
// cells Prev is read in (columns 8..310) and those of Cur (columns 53..265).
struct TByteBand {
  std::array<uint8_t, kFramePixels> Prev;
  std::array<uint8_t, kFramePixels> Cur;
};

// Copies Count cells as bytes; false when one of them lies outside 0..255.
ORVO_ROW_LOOP bool CopyAsBytes(const int16_t* From, uint8_t* To, int Count) {
  uint16_t Bits = 0;
  for (int i = 0; i < Count; ++i) {
    const uint16_t v = static_cast<uint16_t>(From[i]);
    Bits |= v;
    To[i] = static_cast<uint8_t>(v);
  }
  return Bits <= 0xFF;
}

// The thermal levels of the workbench are 0..255, and so are their distances from the average
// image: the band then fits in bytes and the byte rows give the same sums. Null otherwise.
const TByteBand* BandAsBytes(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur,
                             int16_t RailLine) {
  thread_local std::unique_ptr<TByteBand> Band;
  if (!Band) Band = std::make_unique<TByteBand>();
  constexpr int PrevCells = kPreparedLastColumn - kPreparedFirstColumn + 1;
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int P = r * kFrameWidth + kPreparedFirstColumn;
    const int C = r * kFrameWidth + kComparedFirstColumn;
    if (!CopyAsBytes(Prev.data() + P, Band->Prev.data() + P, PrevCells) ||
        !CopyAsBytes(Cur.data() + C, Band->Cur.data() + C, kComparedColumns))
      return nullptr;
  }
  return Band.get();
}

// Sum of the row distances over rows RailLine..238 at one shift. At most 189 * 213 cells of
// at most 65535: the unsigned sum never wraps; read as signed 32 bits it is the sum as a
// signed 32-bit accumulator keeps it.
template <class TCell>
int32_t BandError(const TCell* Prev, const TCell* Cur, int Shift, int16_t RailLine) {
  uint32_t Sum = 0;
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int Start = r * kFrameWidth + kComparedFirstColumn;
    Sum += RowDistance(Prev + Start + Shift, Cur + Start);
  }
  return static_cast<int32_t>(Sum);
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
  CheckShift(Shift);
  return BandError(Prev.data(), Cur.data(), Shift, RailLine);
}

int32_t FindFrameShift(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int32_t& Err,
                       int32_t& MinErr, int16_t RailLine) {
  CheckRailLine(RailLine);
  int32_t E[2 * kMaxFrameShift + 1] = {};  // E[s + 45] for shift s
  const int32_t e0 = ShiftError(Prev, Cur, 0, RailLine);
  Err = e0;
  if (e0 == 0) return 0;
  E[kMaxFrameShift] = e0;
  const TByteBand* Bytes = BandAsBytes(Prev, Cur, RailLine);
  auto Error = [&](int Shift) {
    return Bytes ? BandError(Bytes->Prev.data(), Bytes->Cur.data(), Shift, RailLine)
                 : BandError(Prev.data(), Cur.data(), Shift, RailLine);
  };
  for (int k = 1; k <= kMaxFrameShift; ++k) {
    int32_t e = Error(-k);
    if (e == 0) return k;
    E[kMaxFrameShift - k] = e;
    e = Error(k);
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
