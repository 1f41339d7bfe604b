#include "speed/frame_shift.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "shell/avx2_clones.h"

#if ORVO_X86_KERNELS
#include <immintrin.h>
#endif

namespace orvo {

namespace {

// Each operation has a baseline form, plain loops the compiler vectorises for every processor of
// the architecture, and on x86-64 a hand-written AVX2 form; the kernel is chosen per call
// (TVectorKernel). Both give the same results bit for bit.

constexpr int kSearchShifts = 2 * kMaxFrameShift + 1;
constexpr int kWindowToCompared = kComparedFirstColumn - kPreparedFirstColumn;  // 45

// No limit on a shift error: it is computed to its end.
constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

void CheckRailLine(int16_t RailLine) {
  if (RailLine < 0)
    throw std::out_of_range("Frame shift: rail line " + std::to_string(RailLine) +
                            " lies below frame row 0");
}

// With the rail line above the top compared row no row is compared: every error is 0, whatever
// the kernel (the kernels count rows from the rail line up and assume at least one).
bool NoComparedRows(int RailLine) {
  return RailLine > kComparedLastRow;
}

void CheckShift(int Shift) {
  if (Shift < -kMaxFrameShift || Shift > kMaxFrameShift)
    throw std::out_of_range("Frame shift " + std::to_string(Shift) + " outside -45..45");
}

// One compared row of signed 16-bit cells: |a - b| as max - min is exact in 16 unsigned bits
// (0..65535), so the compiler keeps 16 cells per vector register before widening the sum. The
// row sum stays far below 2^32 (213 * 65535).
inline uint32_t RowDistance(const int16_t* Prev, const int16_t* Cur) {
  uint32_t Sum = 0;
  for (int c = 0; c < kComparedColumns; ++c) {
    const int16_t a = Prev[c], b = Cur[c];
    Sum += static_cast<uint16_t>((a > b ? a : b) - (a > b ? b : a));
  }
  return Sum;
}

// The same row when every cell is a byte: a sum of byte distances.
inline uint32_t RowDistance(const uint8_t* Prev, const uint8_t* Cur) {
  uint32_t Sum = 0;
  for (int c = 0; c < kComparedColumns; ++c) Sum += std::abs(int{Prev[c]} - int{Cur[c]});
  return Sum;
}

// Sum of the row distances over rows RailLine..238 at one shift. At most 239 * 213 cells of
// at most 65535: the unsigned sum never wraps, and it only grows row by row; read as signed 32
// bits it is the sum as a signed 32-bit accumulator keeps it. Returns false, the error given
// up, as soon as the sum passes Limit.
template <class TCell>
bool BandErrorBaseline(const TCell* Prev, const TCell* Cur, int Shift, int RailLine,
                       uint32_t Limit, int32_t& Error) {
  uint32_t Sum = 0;
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int Start = r * kFrameWidth + kComparedFirstColumn;
    Sum += RowDistance(Prev + Start + Shift, Cur + Start);
    if (Sum > Limit) return false;
  }
  Error = static_cast<int32_t>(Sum);
  return true;
}

// The prepared window: |Frame - Avg| of the two unsigned samples, exact in 16 bits. The plain
// loop, built for the baseline processor and for AVX2 (as fast as a hand-written AVX2 form).
ORVO_AVX2_CLONES void PrepareFrameBaseline(const uint16_t* Frame, const uint16_t* Avg, int16_t* Out) {
  for (int r = kPreparedFirstRow; r <= kPreparedLastRow; ++r) {
    const int Row = r * kFrameWidth + kPreparedFirstColumn;
    for (int c = 0; c < kPreparedColumns; ++c) {
      const uint16_t a = Frame[Row + c], b = Avg[Row + c];
      Out[Row + c] = static_cast<int16_t>(static_cast<uint16_t>(a > b ? a - b : b - a));
    }
  }
}

// Bytes of a band row from the start of the prepared window: its 303 cells and one more, so
// that a row goes in whole vectors; the extra column takes part in no check and no bound.
constexpr int kBandColumns = kPreparedColumns + 1;
static_assert(kBandColumns % 16 == 0 && kPreparedFirstColumn + kBandColumns <= kFrameWidth);

// The bits of a cell that count in a band's checks: all of them, but in the extra column.
struct TCountedBits {
  uint16_t Mask[kBandColumns];
  constexpr TCountedBits() : Mask() {
    for (int x = 0; x < kPreparedColumns; ++x) Mask[x] = 0xFFFF;
  }
};
constexpr TCountedBits kCountedBits;

// Row Row of a band, from the 16-bit cells of a prepared frame (Prepare false: Frame is the
// prepared frame) or of Frame prepared against Avg on the way: the low bytes stored, the cells
// added to the 16-bit column sums (exact when the band is in bytes: 239 x 255 < 65536), their
// bits or-ed into Bits.
template <bool Prepare>
ORVO_KERNEL_INLINE void AddBandRow(const uint16_t* Frame, const uint16_t* Avg, int Row,
                                   uint8_t* Bytes, uint16_t* Sums, uint16_t& Bits) {
  const int At = Row * kFrameWidth + kPreparedFirstColumn;
  uint16_t Or = 0;
  for (int x = 0; x < kBandColumns; ++x) {
    uint16_t v = Frame[At + x];
    if constexpr (Prepare) {
      const uint16_t b = Avg[At + x];
      v = static_cast<uint16_t>(std::max(v, b) - std::min(v, b));
    }
    Or |= v & kCountedBits.Mask[x];
    Bytes[At + x] = static_cast<uint8_t>(v);
    Sums[x] = static_cast<uint16_t>(Sums[x] + v);
  }
  Bits |= Or;
}

// The band's rows from FirstRow up; ends as soon as a cell outside 0..255 is met (the band is
// then searched on the prepared frames' 16-bit cells).
template <bool Prepare>
ORVO_KERNEL_INLINE uint16_t AddBand(const uint16_t* Frame, const uint16_t* Avg, int FirstRow,
                                    uint8_t* Bytes, uint16_t* Sums) {
  uint16_t Bits = 0;
  for (int r = FirstRow; r <= kComparedLastRow && Bits <= 0xFF; ++r)
    AddBandRow<Prepare>(Frame, Avg, r, Bytes, Sums, Bits);
  return Bits;
}

// The band rows FirstRow..238 of a prepared frame (Avg null), or of Frame prepared against Avg
// (from row 1: row 0 of a prepared frame is not written and holds 0); returns the or of the
// cells' bits, above 0xFF when the band is not in bytes. Plain loops, built for the baseline processor and for AVX2.
ORVO_AVX2_CLONES uint16_t FillBand(const uint16_t* Frame, const uint16_t* Avg, int FirstRow,
                                   uint8_t* Bytes, uint16_t* Sums) {
  if (Avg == nullptr) return AddBand<false>(Frame, nullptr, FirstRow, Bytes, Sums);
  if (FirstRow < kPreparedFirstRow) {
    std::fill_n(Bytes + kPreparedFirstColumn, kBandColumns, uint8_t{0});
    FirstRow = kPreparedFirstRow;
  }
  return AddBand<true>(Frame, Avg, FirstRow, Bytes, Sums);
}

// The column sums of a prepared frame's band, columns 8..310, and the or of its cells' bits: the
// sums are those of the cells when every cell is non-negative (no sum then reaches 2^31: 239 x
// 32767).
ORVO_AVX2_CLONES uint16_t ColumnSums16(const int16_t* Prepared, int RailLine,
                                       int32_t Sums[kPreparedColumns]) {
  std::fill_n(Sums, kPreparedColumns, 0);
  uint16_t Bits = 0;
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int16_t* Row = Prepared + r * kFrameWidth + kPreparedFirstColumn;
    for (int x = 0; x < kPreparedColumns; ++x) {
      Sums[x] += Row[x];
      Bits |= static_cast<uint16_t>(Row[x]);
    }
  }
  return Bits;
}

#if ORVO_X86_KERNELS

// Rows of one sweep between two looks at the partial errors against their limit.
constexpr int kRowsBetweenLooks = 8;

// The last row of the sweep that starts at row From.
int SweepEnd(int From) {
  return std::min(kComparedLastRow, From + kRowsBetweenLooks - 1);
}

ORVO_AVX2 ORVO_KERNEL_INLINE __m256i Load16x16(const void* At) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(At));
}

ORVO_AVX2 ORVO_KERNEL_INLINE __m256i Load32(const uint8_t* At) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
}

ORVO_AVX2 ORVO_KERNEL_INLINE uint64_t LaneSum64(__m256i Sum) {
  alignas(32) uint64_t Lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes), Sum);
  return Lanes[0] + Lanes[1] + Lanes[2] + Lanes[3];
}

ORVO_AVX2 ORVO_KERNEL_INLINE uint32_t LaneSum32(__m256i Sum) {
  alignas(32) uint32_t Lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes), Sum);
  uint32_t Total = 0;
  for (uint32_t Lane : Lanes) Total += Lane;
  return Total;
}

// One block of 16 band cells: the prepared frame's (Prepare false) or |Frame - Avg|.
template <bool Prepare>
ORVO_AVX2 ORVO_KERNEL_INLINE __m256i BandCells(const uint16_t* Frame, const uint16_t* Avg, int At) {
  const __m256i v = Load16x16(Frame + At);
  if constexpr (!Prepare) return v;
  const __m256i a = Load16x16(Avg + At);
  return _mm256_sub_epi16(_mm256_max_epu16(v, a), _mm256_min_epu16(v, a));
}

ORVO_AVX2 ORVO_KERNEL_INLINE void AddToSums(uint16_t* Sums, __m256i d) {
  __m256i* Sum = reinterpret_cast<__m256i*>(Sums);
  _mm256_storeu_si256(Sum, _mm256_add_epi16(_mm256_loadu_si256(Sum), d));
}

// The AVX2 form of FillBand: a band row as 19 blocks of 16 cells (the last cell of the last
// block is the extra column, left out of the bits), two blocks packed into 32 bytes at a time.
template <bool Prepare>
ORVO_AVX2 uint16_t FillBandAvx2(const uint16_t* Frame, const uint16_t* Avg, int FirstRow,
                                uint8_t* Bytes, uint16_t* Sums) {
  constexpr int kBlocks = kBandColumns / 16;  // 19
  static_assert(kBlocks % 2 == 1);
  const __m256i Counted = _mm256_setr_epi16(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            -1, -1, 0);
  const __m256i High = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  __m256i Bits = _mm256_setzero_si256();
  int r = FirstRow;
  if (Prepare && r < kPreparedFirstRow) {  // row 0 of a prepared frame holds 0
    std::fill_n(Bytes + kPreparedFirstColumn, kBandColumns, uint8_t{0});
    r = kPreparedFirstRow;
  }
  for (; r <= kComparedLastRow && _mm256_testz_si256(Bits, High); ++r) {
    const int At = r * kFrameWidth + kPreparedFirstColumn;
    for (int b = 0; b + 1 < kBlocks; b += 2) {
      const __m256i d0 = BandCells<Prepare>(Frame, Avg, At + 16 * b);
      const __m256i d1 = BandCells<Prepare>(Frame, Avg, At + 16 * b + 16);
      Bits = _mm256_or_si256(Bits, _mm256_or_si256(d0, d1));
      AddToSums(Sums + 16 * b, d0);
      AddToSums(Sums + 16 * b + 16, d1);
      const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(d0, d1), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Bytes + At + 16 * b), Packed);
    }
    const __m256i d = BandCells<Prepare>(Frame, Avg, At + 16 * (kBlocks - 1));
    Bits = _mm256_or_si256(Bits, _mm256_and_si256(d, Counted));
    AddToSums(Sums + 16 * (kBlocks - 1), d);
    const __m256i Packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(d, d), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Bytes + At + 16 * (kBlocks - 1)),
                     _mm256_castsi256_si128(Packed));
  }
  alignas(32) uint16_t Lanes[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes), Bits);
  uint16_t All = 0;
  for (uint16_t Lane : Lanes) All |= Lane;
  return All;
}

// The byte band's errors at Count shifts (1..4) in one sweep over the rows: a row of Cur (213
// bytes as seven 32-byte blocks, the last one masked to its 21 compared bytes) stays in
// registers while the shifted rows of Prev are compared with it. Every read stays within the
// frame: the last block of row 238 at shift +45 ends in row 239. Every 8 rows the partial
// errors are looked at: when all of them have passed Limit the sweep ends and false is returned
// (the errors given up); otherwise the errors are exact.
template <int Count>
ORVO_AVX2 bool ByteBandErrors(const uint8_t* Prev, const uint8_t* Cur, const int Shift[],
                              int RailLine, uint32_t Limit, int32_t Error[]) {
  constexpr int kBlocks = 7, kTailBytes = kComparedColumns - 32 * (kBlocks - 1);  // 21
  alignas(32) static constexpr uint8_t kTailMask[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static_assert(kTailBytes == 21);
  const __m256i Tail = _mm256_load_si256(reinterpret_cast<const __m256i*>(kTailMask));
  __m256i Sum[Count];
  for (int q = 0; q < Count; ++q) Sum[q] = _mm256_setzero_si256();
  for (int From = RailLine; From <= kComparedLastRow; From += kRowsBetweenLooks) {
    for (int r = From; r <= SweepEnd(From); ++r) {
      __m256i c[kBlocks];
      const int Start = r * kFrameWidth + kComparedFirstColumn;
      for (int b = 0; b < kBlocks - 1; ++b) c[b] = Load32(Cur + Start + 32 * b);
      c[kBlocks - 1] = _mm256_and_si256(Load32(Cur + Start + 32 * (kBlocks - 1)), Tail);
      for (int q = 0; q < Count; ++q) {
        const uint8_t* p = Prev + Start + Shift[q];
        __m256i Row = _mm256_sad_epu8(Load32(p), c[0]);
        for (int b = 1; b < kBlocks - 1; ++b)
          Row = _mm256_add_epi64(Row, _mm256_sad_epu8(Load32(p + 32 * b), c[b]));
        const __m256i Last = _mm256_and_si256(Load32(p + 32 * (kBlocks - 1)), Tail);
        Sum[q] = _mm256_add_epi64(Sum[q], _mm256_add_epi64(Row, _mm256_sad_epu8(Last, c[6])));
      }
    }
    if (Limit != kNoLimit && SweepEnd(From) < kComparedLastRow) {
      bool AllPassed = true;
      for (int q = 0; q < Count; ++q) AllPassed = AllPassed && LaneSum64(Sum[q]) > Limit;
      if (AllPassed) return false;
    }
  }
  for (int q = 0; q < Count; ++q) Error[q] = static_cast<int32_t>(LaneSum64(Sum[q]));
  return true;
}

// The 16-bit band's errors at Count shifts (1..4) in one sweep over the rows: each 16-cell
// block of a Cur row is compared with the Count shifted blocks of Prev, and neighbouring pairs
// of distances are added into 32-bit lanes by one multiply-add with ones. With cells of either
// sign |a - b| is max - min, exact in 16 unsigned bits; taken 32768 lower as a signed 16-bit
// value it enters the multiply-add, and the 2 * 32768 of each pair is added back at the end (a
// lane's sum stays within +-2^28; the total, below 2^32, is kept modulo 2^32 like the plain
// sum). When every cell is non-negative (levels below 32768) a - b cannot wrap and its absolute
// value, at most 32767, enters the multiply-add as it is: two operations fewer a block, and the
// sums only grow, so that they are looked at against Limit every 8 rows as for the bytes (with
// cells of either sign Limit must be kNoLimit). The last block of a row is masked to its 5
// compared cells (a masked cell counts as distance 0); every read stays within the frame, as for
// the bytes.
template <bool NonNegative, int Count>
ORVO_AVX2 bool BandErrors16(const int16_t* Prev, const int16_t* Cur, const int Shift[],
                            int RailLine, uint32_t Limit, int32_t Error[]) {
  constexpr int kBlocks = 14, kTailCells = kComparedColumns - 16 * (kBlocks - 1);  // 5
  static_assert(kTailCells == 5);
  const __m256i Tail = _mm256_setr_epi16(-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i Offset = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i Ones = _mm256_set1_epi16(1);
  __m256i Sum[Count];
  for (int q = 0; q < Count; ++q) Sum[q] = _mm256_setzero_si256();
  for (int From = RailLine; From <= kComparedLastRow; From += kRowsBetweenLooks) {
    for (int r = From; r <= SweepEnd(From); ++r) {
      const int Start = r * kFrameWidth + kComparedFirstColumn;
      for (int b = 0; b < kBlocks; ++b) {
        const __m256i c = Load16x16(Cur + Start + 16 * b);
        for (int q = 0; q < Count; ++q) {
          const __m256i p = Load16x16(Prev + Start + Shift[q] + 16 * b);
          __m256i d;
          if constexpr (NonNegative)
            d = _mm256_abs_epi16(_mm256_sub_epi16(p, c));
          else
            d = _mm256_sub_epi16(_mm256_max_epi16(p, c), _mm256_min_epi16(p, c));
          if (b == kBlocks - 1) d = _mm256_and_si256(d, Tail);
          if constexpr (!NonNegative) d = _mm256_xor_si256(d, Offset);
          Sum[q] = _mm256_add_epi32(Sum[q], _mm256_madd_epi16(d, Ones));
        }
      }
    }
    if (NonNegative && Limit != kNoLimit && SweepEnd(From) < kComparedLastRow) {
      bool AllPassed = true;
      for (int q = 0; q < Count; ++q) AllPassed = AllPassed && LaneSum32(Sum[q]) > Limit;
      if (AllPassed) return false;
    }
  }
  const uint32_t Rows = static_cast<uint32_t>(kComparedLastRow - RailLine + 1);
  const uint32_t Pairs = NonNegative ? 0u : Rows * kBlocks * 8;
  for (int q = 0; q < Count; ++q) Error[q] = static_cast<int32_t>(Pairs * 65536u + LaneSum32(Sum[q]));
  return true;
}

// One of the sweeps above for Count shifts (1..4).
template <class TSweep>
bool SweepFor(int Count, TSweep Sweep) {
  switch (Count) {
    case 1: return Sweep(std::integral_constant<int, 1>{});
    case 2: return Sweep(std::integral_constant<int, 2>{});
    case 3: return Sweep(std::integral_constant<int, 3>{});
    default: return Sweep(std::integral_constant<int, 4>{});
  }
}

#endif

// Fills Band from the 16-bit cells of a prepared frame (Avg null) or of Frame prepared against
// Avg.
void MakeBand(const uint16_t* Frame, const uint16_t* Avg, int RailLine, TSearchBand& Band,
              TVectorKernel Kernel) {
  Band.RailLine = RailLine;
  Band.Sums.fill(0);
  uint16_t Bits = 0;
  if (!NoComparedRows(RailLine)) {
#if ORVO_X86_KERNELS
    if (Kernel == vkAvx2)
      Bits = Avg == nullptr
                 ? FillBandAvx2<false>(Frame, nullptr, RailLine, Band.Byte.data(), Band.Sums.data())
                 : FillBandAvx2<true>(Frame, Avg, RailLine, Band.Byte.data(), Band.Sums.data());
    else
#endif
      Bits = FillBand(Frame, Avg, RailLine, Band.Byte.data(), Band.Sums.data());
  }
  Band.Bytes = Bits <= 0xFF;
}

void MakeBand(const T320x240SmallInt& Prepared, int RailLine, TSearchBand& Band,
              TVectorKernel Kernel) {
  MakeBand(reinterpret_cast<const uint16_t*>(Prepared.data()), nullptr, RailLine, Band, Kernel);
}

// The shift in the search order 0, -1, +1, -2, +2, ..., -45, +45 at position Pos (0..90).
int ShiftAt(int Pos) {
  return Pos == 0 ? 0 : (Pos % 2 ? -(Pos + 1) / 2 : Pos / 2);
}

// The search position (0..90) of a shift: the inverse of ShiftAt.
int PositionOf(int Shift) {
  return Shift == 0 ? 0 : (Shift < 0 ? -2 * Shift - 1 : 2 * Shift);
}

// The cells a search reads: the two bands as bytes, or the two prepared frames' 16-bit cells,
// known to be non-negative or not.
enum TCells { ceBytes, ceNonNegative16, ceSigned16 };

// The shift errors of one search, each computed when the search first asks for it. With AVX2
// they come up to four search positions at a time (the search may stop before it has used
// them all; each error is the same whichever way it was computed).
class TShiftErrors {
 public:
  TShiftErrors(const void* Prev, const void* Cur, TCells Cells, int RailLine, TVectorKernel Kernel)
      : FPrev(Prev), FCur(Cur), FCells(Cells), FRailLine(RailLine), FAvx2(Kernel == vkAvx2) {}

  int32_t AtShift(int Shift) {
    const int Pos = PositionOf(Shift);
    if (!FKnown[Pos]) {
      int Next[4];  // with AVX2 the next search positions come along
      const int Count = FAvx2 ? std::min(4, kSearchShifts - Pos) : 1;
      for (int q = 0; q < Count; ++q) Next[q] = Pos + q;
      Compute(Next, Count);
    }
    return FError[Pos];
  }

  // Computes the errors at the search positions Pos[0..Count-1] (1..4) in one sweep over the
  // band. With a Limit (non-negative cells only) an error that passes it may be given up: it
  // stays unknown, and is known to exceed Limit.
  void Compute(const int Pos[], int Count, uint32_t Limit = kNoLimit) {
    int Shift[4];
    int32_t Error[4];
    for (int q = 0; q < Count; ++q) Shift[q] = ShiftAt(Pos[q]);
#if ORVO_X86_KERNELS
    if (FAvx2) {
      const auto* Prev16 = static_cast<const int16_t*>(FPrev);
      const auto* Cur16 = static_cast<const int16_t*>(FCur);
      const bool Done = SweepFor(Count, [&](auto Shifts) {
        constexpr int N = decltype(Shifts)::value;
        if (FCells == ceBytes)
          return ByteBandErrors<N>(static_cast<const uint8_t*>(FPrev),
                                   static_cast<const uint8_t*>(FCur), Shift, FRailLine, Limit,
                                   Error);
        if (FCells == ceNonNegative16)
          return BandErrors16<true, N>(Prev16, Cur16, Shift, FRailLine, Limit, Error);
        return BandErrors16<false, N>(Prev16, Cur16, Shift, FRailLine, kNoLimit, Error);
      });
      if (Done)
        for (int q = 0; q < Count; ++q) Store(Pos[q], Error[q]);
      return;
    }
#endif
    if (FCells == ceSigned16) Limit = kNoLimit;
    for (int q = 0; q < Count; ++q) {
      const bool Done =
          FCells == ceBytes
              ? BandErrorBaseline(static_cast<const uint8_t*>(FPrev),
                                  static_cast<const uint8_t*>(FCur), Shift[q], FRailLine, Limit,
                                  Error[q])
              : BandErrorBaseline(static_cast<const int16_t*>(FPrev),
                                  static_cast<const int16_t*>(FCur), Shift[q], FRailLine, Limit,
                                  Error[q]);
      if (Done) Store(Pos[q], Error[q]);
    }
  }

  bool Known(int Pos) const { return FKnown[Pos]; }
  int32_t Error(int Pos) const { return FError[Pos]; }

 private:
  void Store(int Pos, int32_t Error) {
    FKnown[Pos] = true;
    FError[Pos] = Error;
  }

  const void* FPrev;
  const void* FCur;
  TCells FCells;
  int FRailLine;
  bool FAvx2;
  bool FKnown[kSearchShifts] = {};
  int32_t FError[kSearchShifts] = {};
};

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

// From the column sums of two bands in bytes, for the search positions below Positions.
ORVO_AVX2_CLONES void ColumnBounds(const uint16_t* PrevSums, const uint16_t* CurSums,
                                   int32_t Bound[kSearchShifts], int Positions = kSearchShifts) {
  BoundsFromSums(PrevSums, CurSums, Bound, Positions);
}

// From the column sums of two prepared frames' bands of non-negative 16-bit cells.
ORVO_AVX2_CLONES void ColumnBounds(const int32_t* PrevSums, const int32_t* CurSums,
                                   int32_t Bound[kSearchShifts]) {
  BoundsFromSums(PrevSums, CurSums, Bound, kSearchShifts);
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

ORVO_AVX2_CLONES void RowGroupBounds(const uint8_t* Prev, const uint8_t* Cur, int RailLine,
                                     int32_t Bound[kSearchShifts]) {
  RaiseToRowGroupBounds(Prev, Cur, RailLine, Bound);
}

ORVO_AVX2_CLONES void RowGroupBounds(const int16_t* Prev, const int16_t* Cur, int RailLine,
                                     int32_t Bound[kSearchShifts]) {
  RaiseToRowGroupBounds(Prev, Cur, RailLine, Bound);
}

// Shifts the column bounds leave to a search beyond which the row-group bounds are worth their
// cost.
constexpr int kFewCandidates = 8;

// The shifts whose bounds do not exceed Least.
int Candidates(const int32_t Bound[kSearchShifts], int32_t Least) {
  int Count = 0;
  for (int Pos = 1; Pos < kSearchShifts; ++Pos) Count += Bound[Pos] <= Least;
  return Count;
}

// The end of a search without an exact match: the smallest error and its shift, where a shift
// at either end of the range counts as none. Unknown errors (skipped, or given up above the
// least error found) are neither.
TShiftSearch LeastErrorFound(const TShiftErrors& Errors, int32_t e0) {
  int32_t MinErr = e0;
  int Best = 0;
  for (int s = -kMaxFrameShift; s <= kMaxFrameShift; ++s) {
    const int Pos = PositionOf(s);
    if (Errors.Known(Pos) && Errors.Error(Pos) < MinErr) {
      MinErr = Errors.Error(Pos);
      Best = s;
    }
  }
  TShiftSearch Found;
  Found.Err = MinErr;
  Found.MinErrWritten = true;
  Found.MinErr = MinErr;
  if (Best == -kMaxFrameShift || Best == kMaxFrameShift) Best = 0;
  Found.Speed = -Best;
  return Found;
}

// The search through every shift in its order, ended by the first exact match: for cells of
// either sign, whose errors may wrap in 32 bits and are bounded by nothing.
TShiftSearch SearchInOrder(TShiftErrors& Errors, int32_t e0) {
  for (int k = 1; k <= kMaxFrameShift; ++k) {
    TShiftSearch Found;
    Found.Err = e0;
    if (Errors.AtShift(-k) == 0) {
      Found.Speed = k;
      return Found;
    }
    if (Errors.AtShift(k) == 0) {
      Found.Speed = -k;
      return Found;
    }
  }
  return LeastErrorFound(Errors, e0);
}

// The search with bounds: the shifts are taken in the order of their bounds, lowest first (the
// first on its own, then four at a time), until the lowest bound left exceeds the smallest error
// found; a batch whose errors all pass the smallest error found is given up part way. When the
// first error leaves more than a few shifts whose bounds do not exceed it, Raise(Bound) tightens
// the bounds and the rest are taken in their new order. Every shift skipped or given up has an
// error above the smallest one found: it can be neither an exact match nor a minimum, so the
// outcome is the outcome of the search through every shift in its order (the first exact match
// in the order 0, -1, +1, ..., else the minimum with its tie rules), whichever shifts it skips.
template <class TRaise>
TShiftSearch BoundedSearch(TShiftErrors& Errors, int32_t Bound[kSearchShifts], int32_t e0,
                           TRaise Raise) {
  int Order[kSearchShifts - 1];
  const auto SortByBound = [&] {
    std::iota(Order, Order + kSearchShifts - 1, 1);
    std::stable_sort(Order, Order + kSearchShifts - 1,
                     [&](int a, int b) { return Bound[a] < Bound[b]; });
  };
  SortByBound();
  int32_t Least = e0;  // with the errors known already
  for (int Pos = 1; Pos < kSearchShifts; ++Pos)
    if (Errors.Known(Pos)) Least = std::min(Least, Errors.Error(Pos));
  bool Raised = false;
  for (int k = 0; k < kSearchShifts - 1 && Bound[Order[k]] <= Least;) {
    const int Most = k == 0 ? 1 : 4;
    int Batch[4], Count = 0;
    while (Count < Most && k < kSearchShifts - 1 && Bound[Order[k]] <= Least) {
      if (!Errors.Known(Order[k])) Batch[Count++] = Order[k];
      ++k;
    }
    if (Count > 0) Errors.Compute(Batch, Count, static_cast<uint32_t>(Least));
    for (int q = 0; q < Count; ++q)
      if (Errors.Known(Batch[q])) Least = std::min(Least, Errors.Error(Batch[q]));
    if (!Raised && Candidates(Bound, Least) > kFewCandidates) {
      Raised = true;
      Raise(Bound);
      SortByBound();  // the shifts computed already are passed over
      k = 0;
    }
  }
  if (Least == 0) {  // an exact match: the first in the search order ends the search
    for (int Pos = 1; Pos < kSearchShifts; ++Pos)
      if (Errors.Known(Pos) && Errors.Error(Pos) == 0) {
        TShiftSearch Found;
        Found.Err = e0;
        Found.Speed = -ShiftAt(Pos);
        return Found;
      }
  }
  return LeastErrorFound(Errors, e0);
}

// A search that tries the likely shift Likely (not 0) right after shift 0: when it matches
// exactly, the search in order can only end at an exact match before it, and only the shifts
// before it whose column bounds are 0 can be one. Returns whether it decided Found.
bool LikelyMatch(TShiftErrors& Errors, const TSearchBand& PrevBand, const TSearchBand& CurBand,
                 int Likely, TShiftSearch& Found) {
  const int Pos[1] = {PositionOf(Likely)};
  Errors.Compute(Pos, 1);
  if (Errors.Error(Pos[0]) != 0) return false;
  int32_t Bound[kSearchShifts];
  ColumnBounds(PrevBand.Sums.data(), CurBand.Sums.data(), Bound, Pos[0]);
  Found.Speed = -Likely;
  for (int Before = 1; Before < Pos[0]; ++Before) {
    if (Bound[Before] != 0) continue;
    Errors.Compute(&Before, 1, 0);  // given up as soon as it is not 0
    if (Errors.Known(Before) && Errors.Error(Before) == 0) {
      Found.Speed = -ShiftAt(Before);
      break;
    }
  }
  return true;
}

// The search of one pair: on the bands' bytes when both have them, else on the prepared frames'
// 16-bit cells (Prev16 and Cur16, which the bands were made from). On bytes a likely shift
// (LikelyShift, 0 for none) is tried first.
TShiftSearch SearchPair(const TSearchBand& PrevBand, const TSearchBand& CurBand,
                        const T320x240SmallInt* Prev16, const T320x240SmallInt* Cur16,
                        TVectorKernel Kernel, int LikelyShift = 0) {
  const int RailLine = CurBand.RailLine;
  TShiftSearch Found;
  if (NoComparedRows(RailLine)) return Found;
  const bool Bytes = BandsInBytes(PrevBand, CurBand);
  int32_t PrevSums[kPreparedColumns], CurSums[kPreparedColumns];
  bool NonNegative = true;
  if (!Bytes)
    NonNegative = ((ColumnSums16(Prev16->data(), RailLine, PrevSums) |
                    ColumnSums16(Cur16->data(), RailLine, CurSums)) & 0x8000) == 0;
  TShiftErrors Errors = Bytes ? TShiftErrors(PrevBand.Byte.data(), CurBand.Byte.data(), ceBytes,
                                             RailLine, Kernel)
                              : TShiftErrors(Prev16->data(), Cur16->data(),
                                             NonNegative ? ceNonNegative16 : ceSigned16,
                                             RailLine, Kernel);
  const int Zero[1] = {0};
  Errors.Compute(Zero, 1);
  const int32_t e0 = Errors.Error(0);
  Found.Err = e0;
  if (e0 == 0) return Found;
  if (!NonNegative) return SearchInOrder(Errors, e0);
  if (Bytes && LikelyShift != 0 && LikelyMatch(Errors, PrevBand, CurBand, LikelyShift, Found))
    return Found;
  int32_t Bound[kSearchShifts];
  if (Bytes)
    ColumnBounds(PrevBand.Sums.data(), CurBand.Sums.data(), Bound);
  else
    ColumnBounds(PrevSums, CurSums, Bound);
  return BoundedSearch(Errors, Bound, e0, [&](int32_t Raised[kSearchShifts]) {
    if (Bytes)
      RowGroupBounds(PrevBand.Byte.data(), CurBand.Byte.data(), RailLine, Raised);
    else
      RowGroupBounds(Prev16->data(), Cur16->data(), RailLine, Raised);
  });
}

// The two bands of a search on prepared frames, one pair a thread.
struct TBandPair {
  TSearchBand Prev, Cur;
};
TBandPair& ThreadBands() {
  thread_local std::unique_ptr<TBandPair> Bands;
  if (!Bands) Bands = std::make_unique<TBandPair>();
  return *Bands;
}

}  // namespace

void PrepareFrame(const T320x240x16bit& Frame, const T320x240x16bit& Avg, T320x240SmallInt& Out,
                  TVectorKernel Kernel) {
  ChosenVectorKernel(Kernel);  // every kernel runs the plain loop's best build
  PrepareFrameBaseline(Frame.data(), Avg.data(), Out.data());
}

int32_t ShiftError(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int Shift,
                   int16_t RailLine, TVectorKernel Kernel) {
  CheckRailLine(RailLine);
  CheckShift(Shift);
  const TVectorKernel Chosen = ChosenVectorKernel(Kernel);
  if (NoComparedRows(RailLine)) return 0;
  TShiftErrors Errors(Prev.data(), Cur.data(), ceSigned16, RailLine, Chosen);
  const int Pos[1] = {PositionOf(Shift)};
  Errors.Compute(Pos, 1);
  return Errors.Error(Pos[0]);
}

void ShiftErrorTable(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int16_t RailLine,
                     int32_t Errors[kSearchShifts], TVectorKernel Kernel) {
  CheckRailLine(RailLine);
  const TVectorKernel Chosen = ChosenVectorKernel(Kernel);
  if (NoComparedRows(RailLine)) {
    std::fill_n(Errors, kSearchShifts, 0);
    return;
  }
  TBandPair& Bands = ThreadBands();
  MakeBand(Prev, RailLine, Bands.Prev, Chosen);
  MakeBand(Cur, RailLine, Bands.Cur, Chosen);
  int32_t Sums[kPreparedColumns];
  const bool NonNegative =
      ((ColumnSums16(Prev.data(), RailLine, Sums) | ColumnSums16(Cur.data(), RailLine, Sums)) &
       0x8000) == 0;
  TShiftErrors Table =
      BandsInBytes(Bands.Prev, Bands.Cur)
          ? TShiftErrors(Bands.Prev.Byte.data(), Bands.Cur.Byte.data(), ceBytes, RailLine, Chosen)
          : TShiftErrors(Prev.data(), Cur.data(), NonNegative ? ceNonNegative16 : ceSigned16,
                         RailLine, Chosen);
  for (int s = -kMaxFrameShift; s <= kMaxFrameShift; ++s) Errors[s + kMaxFrameShift] = Table.AtShift(s);
}

TShiftSearch SearchFrameShift(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur,
                              int16_t RailLine, TVectorKernel Kernel) {
  CheckRailLine(RailLine);
  const TVectorKernel Chosen = ChosenVectorKernel(Kernel);
  if (NoComparedRows(RailLine)) return {};
  TBandPair& Bands = ThreadBands();
  MakeBand(Prev, RailLine, Bands.Prev, Chosen);
  MakeBand(Cur, RailLine, Bands.Cur, Chosen);
  return SearchPair(Bands.Prev, Bands.Cur, &Prev, &Cur, Chosen);
}

int32_t FindFrameShift(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int32_t& Err,
                       int32_t& MinErr, int16_t RailLine, TVectorKernel Kernel) {
  const TShiftSearch Found = SearchFrameShift(Prev, Cur, RailLine, Kernel);
  Err = Found.Err;
  if (Found.MinErrWritten) MinErr = Found.MinErr;
  return Found.Speed;
}

void PrepareSearchBand(const T320x240x16bit& Frame, const T320x240x16bit& Avg, int16_t RailLine,
                       TSearchBand& Band, TVectorKernel Kernel) {
  CheckRailLine(RailLine);
  MakeBand(Frame.data(), Avg.data(), RailLine, Band, ChosenVectorKernel(Kernel));
}

bool BandsInBytes(const TSearchBand& Prev, const TSearchBand& Cur) {
  return Prev.Bytes && Cur.Bytes && Prev.RailLine == Cur.RailLine;
}

TShiftSearch SearchBandShift(const TSearchBand& Prev, const TSearchBand& Cur,
                             TVectorKernel Kernel, int32_t LikelySpeed) {
  if (!BandsInBytes(Prev, Cur))
    throw std::invalid_argument("Frame shift: the bands are not both bytes of one rail line");
  const int Likely = -std::clamp<int32_t>(LikelySpeed, -kMaxFrameShift, kMaxFrameShift);
  return SearchPair(Prev, Cur, nullptr, nullptr, ChosenVectorKernel(Kernel), Likely);
}

}  // namespace orvo
