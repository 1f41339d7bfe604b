#include "speed/frame_shift_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#if ORVO_X86_KERNELS
#include <immintrin.h>
#endif

namespace orvo::shift_search {

namespace {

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
bool BandErrorBaseline(const TCell* Prev, const TCell* Cur, int Shift, int RailLine, uint32_t Limit,
                       int32_t& Error) {
  uint32_t Sum = 0;
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int Start = r * kFrameWidth + kComparedFirstColumn;
    Sum += RowDistance(Prev + Start + Shift, Cur + Start);
    if (Sum > Limit) return false;
  }
  Error = static_cast<int32_t>(Sum);
  return true;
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
// cells' bits, above 0xFF when the band is not in bytes. Plain loops, built for the baseline
// processor and for AVX2.
ORVO_AVX2_CLONES uint16_t FillBand(const uint16_t* Frame, const uint16_t* Avg, int FirstRow,
                                   uint8_t* Bytes, uint16_t* Sums) {
  if (Avg == nullptr) return AddBand<false>(Frame, nullptr, FirstRow, Bytes, Sums);
  if (FirstRow < kPreparedFirstRow) {
    std::fill_n(Bytes + kPreparedFirstColumn, kBandColumns, uint8_t{0});
    FirstRow = kPreparedFirstRow;
  }
  return AddBand<true>(Frame, Avg, FirstRow, Bytes, Sums);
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

// The rows of a frame asked for ahead of the row the band is made from (10 KB; the band's read
// of the video took twice a plain read pass without them).
constexpr int kRowBytes = kFrameWidth * sizeof(uint16_t);
constexpr int kPrefetchRows = 16;

// The AVX2 form of FillBand: a band row as 19 blocks of 16 cells (the last cell of the last
// block is the extra column, left out of the bits), two blocks packed into 32 bytes at a time.
template <bool Prepare>
ORVO_AVX2 uint16_t FillBandAvx2(const uint16_t* Frame, const uint16_t* Avg, int FirstRow,
                                uint8_t* Bytes, uint16_t* Sums) {
  constexpr int kBlocks = kBandColumns / 16;  // 19
  static_assert(kBlocks % 2 == 1);
  const __m256i Counted =
      _mm256_setr_epi16(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0);
  const __m256i High = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  __m256i Bits = _mm256_setzero_si256();
  int r = FirstRow;
  if (Prepare && r < kPreparedFirstRow) {  // row 0 of a prepared frame holds 0
    std::fill_n(Bytes + kPreparedFirstColumn, kBandColumns, uint8_t{0});
    r = kPreparedFirstRow;
  }
  for (; r <= kComparedLastRow && _mm256_testz_si256(Bits, High); ++r) {
    const int At = r * kFrameWidth + kPreparedFirstColumn;
    for (int Line = 0; Line < kRowBytes; Line += kCacheLineBytes)
      PrefetchAhead(Frame + r * kFrameWidth, kPrefetchRows * kRowBytes + Line);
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
  for (int q = 0; q < Count; ++q)
    Error[q] = static_cast<int32_t>(Pairs * 65536u + LaneSum32(Sum[q]));
  return true;
}

// One of the sweeps above for Count shifts (1..4).
template <class TSweep>
bool SweepFor(int Count, TSweep Sweep) {
  switch (Count) {
    case 1:
      return Sweep(std::integral_constant<int, 1>{});
    case 2:
      return Sweep(std::integral_constant<int, 2>{});
    case 3:
      return Sweep(std::integral_constant<int, 3>{});
    default:
      return Sweep(std::integral_constant<int, 4>{});
  }
}

#endif

}  // namespace

// The prepared window: |Frame - Avg| of the two unsigned samples, exact in 16 bits. The plain
// loop, built for the baseline processor and for AVX2 (as fast as a hand-written AVX2 form).
ORVO_AVX2_CLONES void PrepareFrameCells(const uint16_t* Frame, const uint16_t* Avg, int16_t* Out) {
  for (int r = kPreparedFirstRow; r <= kPreparedLastRow; ++r) {
    const int Row = r * kFrameWidth + kPreparedFirstColumn;
    for (int c = 0; c < kPreparedColumns; ++c) {
      const uint16_t a = Frame[Row + c], b = Avg[Row + c];
      Out[Row + c] = static_cast<int16_t>(static_cast<uint16_t>(a > b ? a - b : b - a));
    }
  }
}

uint16_t FillBandCells(const uint16_t* Frame, const uint16_t* Avg, int FirstRow, uint8_t* Bytes,
                       uint16_t* Sums, TVectorKernel Kernel) {
#if ORVO_X86_KERNELS
  if (Kernel == vkAvx2)
    return Avg == nullptr ? FillBandAvx2<false>(Frame, nullptr, FirstRow, Bytes, Sums)
                          : FillBandAvx2<true>(Frame, Avg, FirstRow, Bytes, Sums);
#endif
  (void)Kernel;
  return FillBand(Frame, Avg, FirstRow, Bytes, Sums);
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

void BandErrors(TCells Cells, const void* Prev, const void* Cur, const int Shift[], int Count,
                int RailLine, uint32_t Limit, bool Avx2, int32_t Error[], bool Known[]) {
#if ORVO_X86_KERNELS
  if (Avx2) {
    const auto* Prev16 = static_cast<const int16_t*>(Prev);
    const auto* Cur16 = static_cast<const int16_t*>(Cur);
    const bool Done = SweepFor(Count, [&](auto Shifts) {
      constexpr int N = decltype(Shifts)::value;
      if (Cells == ceBytes)
        return ByteBandErrors<N>(static_cast<const uint8_t*>(Prev),
                                 static_cast<const uint8_t*>(Cur), Shift, RailLine, Limit, Error);
      if (Cells == ceNonNegative16)
        return BandErrors16<true, N>(Prev16, Cur16, Shift, RailLine, Limit, Error);
      return BandErrors16<false, N>(Prev16, Cur16, Shift, RailLine, kNoLimit, Error);
    });
    std::fill_n(Known, Count, Done);
    return;
  }
#endif
  (void)Avx2;
  if (Cells == ceSigned16) Limit = kNoLimit;
  for (int q = 0; q < Count; ++q)
    Known[q] =
        Cells == ceBytes
            ? BandErrorBaseline(static_cast<const uint8_t*>(Prev), static_cast<const uint8_t*>(Cur),
                                Shift[q], RailLine, Limit, Error[q])
            : BandErrorBaseline(static_cast<const int16_t*>(Prev), static_cast<const int16_t*>(Cur),
                                Shift[q], RailLine, Limit, Error[q]);
}

}  // namespace orvo::shift_search
