#include "speed/frame_shift.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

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
constexpr int kPreparedColumns = kPreparedLastColumn - kPreparedFirstColumn + 1;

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

// Sum of the row distances over rows RailLine..238 at one shift. At most 189 * 213 cells of
// at most 65535: the unsigned sum never wraps; read as signed 32 bits it is the sum as a
// signed 32-bit accumulator keeps it.
template <class TCell>
int32_t BandErrorBaseline(const TCell* Prev, const TCell* Cur, int Shift, int RailLine) {
  uint32_t Sum = 0;
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int Start = r * kFrameWidth + kComparedFirstColumn;
    Sum += RowDistance(Prev + Start + Shift, Cur + Start);
  }
  return static_cast<int32_t>(Sum);
}

// Copies Count cells as bytes; false when one of them lies outside 0..255.
bool CopyAsBytes(const int16_t* From, uint8_t* To, int Count) {
  uint16_t Bits = 0;
  for (int i = 0; i < Count; ++i) {
    const uint16_t v = static_cast<uint16_t>(From[i]);
    Bits |= v;
    To[i] = static_cast<uint8_t>(v);
  }
  return Bits <= 0xFF;
}

// The compared band (rows RailLine..238) of both frames as bytes, laid out like a frame: the
// cells Prev is read in (columns 8..310) and those of Cur (columns 53..265).
struct TByteBand {
  std::array<uint8_t, kFramePixels> Prev;
  std::array<uint8_t, kFramePixels> Cur;
};

// Copies the band into Band; false when a cell lies outside 0..255 (Band then is partly
// written).
bool BandAsBytesBaseline(const int16_t* Prev, const int16_t* Cur, TByteBand& Band, int RailLine) {
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int P = r * kFrameWidth + kPreparedFirstColumn;
    const int C = r * kFrameWidth + kComparedFirstColumn;
    if (!CopyAsBytes(Prev + P, Band.Prev.data() + P, kPreparedColumns) ||
        !CopyAsBytes(Cur + C, Band.Cur.data() + C, kComparedColumns))
      return false;
  }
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

#if ORVO_X86_KERNELS

ORVO_AVX2 ORVO_KERNEL_INLINE __m256i Load16x16(const void* At) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(At));
}

// Count cells (at least 16) as bytes, 16 at a time, the last 16 overlapping the ones before;
// the cells' bits are or-ed into Bits.
ORVO_AVX2 ORVO_KERNEL_INLINE void CopyAsBytesAvx2(const int16_t* From, uint8_t* To, int Count,
                                                  __m256i& Bits) {
  for (int i = 0; i < Count; i += 16) {
    const int At = std::min(i, Count - 16);
    const __m256i v = Load16x16(From + At);
    Bits = _mm256_or_si256(Bits, v);
    const __m128i Bytes =
        _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(To + At), Bytes);
  }
}

// Copies the band as bytes and returns the or of every cell's bits: the band fits in bytes when
// no bit above the low eight is set, and every cell is non-negative when the sign bit is clear
// (Band then is written whole either way).
ORVO_AVX2 uint16_t BandAsBytesAvx2(const int16_t* Prev, const int16_t* Cur, TByteBand& Band,
                                   int RailLine) {
  __m256i Bits = _mm256_setzero_si256();
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int P = r * kFrameWidth + kPreparedFirstColumn;
    const int C = r * kFrameWidth + kComparedFirstColumn;
    CopyAsBytesAvx2(Prev + P, Band.Prev.data() + P, kPreparedColumns, Bits);
    CopyAsBytesAvx2(Cur + C, Band.Cur.data() + C, kComparedColumns, Bits);
  }
  alignas(32) uint16_t Lanes[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes), Bits);
  uint16_t All = 0;
  for (uint16_t Lane : Lanes) All |= Lane;
  return All;
}

ORVO_AVX2 ORVO_KERNEL_INLINE __m256i Load32(const uint8_t* At) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
}

// The byte band's errors at four shifts in one sweep over the rows: a row of Cur (213 bytes as
// seven 32-byte blocks, the last one masked to its 21 compared bytes) stays in registers while
// the four shifted rows of Prev are compared with it. Every read stays within the frame: the
// last block of row 238 at shift +45 ends in row 239.
ORVO_AVX2 void ByteBandErrors4(const uint8_t* Prev, const uint8_t* Cur, const int Shift[4],
                               int RailLine, int32_t Error[4]) {
  constexpr int kBlocks = 7, kTailBytes = kComparedColumns - 32 * (kBlocks - 1);  // 21
  alignas(32) static constexpr uint8_t kTailMask[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static_assert(kTailBytes == 21);
  const __m256i Tail = _mm256_load_si256(reinterpret_cast<const __m256i*>(kTailMask));
  __m256i Sum[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                    _mm256_setzero_si256()};
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int Start = r * kFrameWidth + kComparedFirstColumn;
    __m256i c[kBlocks];
    for (int b = 0; b < kBlocks - 1; ++b) c[b] = Load32(Cur + Start + 32 * b);
    c[kBlocks - 1] = _mm256_and_si256(Load32(Cur + Start + 32 * (kBlocks - 1)), Tail);
    for (int q = 0; q < 4; ++q) {
      const uint8_t* p = Prev + Start + Shift[q];
      __m256i Row = _mm256_sad_epu8(Load32(p), c[0]);
      for (int b = 1; b < kBlocks - 1; ++b)
        Row = _mm256_add_epi64(Row, _mm256_sad_epu8(Load32(p + 32 * b), c[b]));
      const __m256i Last = _mm256_and_si256(Load32(p + 32 * (kBlocks - 1)), Tail);
      Sum[q] = _mm256_add_epi64(Sum[q], _mm256_add_epi64(Row, _mm256_sad_epu8(Last, c[6])));
    }
  }
  for (int q = 0; q < 4; ++q) {
    alignas(32) uint64_t Lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes), Sum[q]);
    Error[q] = static_cast<int32_t>(Lanes[0] + Lanes[1] + Lanes[2] + Lanes[3]);
  }
}

// The 16-bit band's errors at Count shifts (1..4) in one sweep over the rows: each 16-cell
// block of a Cur row is compared with the Count shifted blocks of Prev, and neighbouring pairs
// of distances are added into 32-bit lanes by one multiply-add with ones. With cells of either
// sign |a - b| is max - min, exact in 16 unsigned bits; taken 32768 lower as a signed 16-bit
// value it enters the multiply-add, and the 2 * 32768 of each pair is added back at the end (a
// lane's sum stays within +-2^28; the total, below 2^32, is kept modulo 2^32 like the plain
// sum). When every cell is non-negative (levels below 32768) a - b cannot wrap and its absolute
// value, at most 32767, enters the multiply-add as it is: two operations fewer a block. The last
// block of a row is masked to its 5 compared cells (a masked cell counts as distance 0); every
// read stays within the frame, as for the bytes.
template <bool NonNegative>
ORVO_AVX2 void BandErrors16(const int16_t* Prev, const int16_t* Cur, const int Shift[], int Count,
                            int RailLine, int32_t Error[]) {
  constexpr int kBlocks = 14, kTailCells = kComparedColumns - 16 * (kBlocks - 1);  // 5
  static_assert(kTailCells == 5);
  const __m256i Tail = _mm256_setr_epi16(-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i Offset = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i Ones = _mm256_set1_epi16(1);
  __m256i Sum[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                    _mm256_setzero_si256()};
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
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
  const uint32_t Rows = static_cast<uint32_t>(kComparedLastRow - RailLine + 1);
  const uint32_t Pairs = NonNegative ? 0u : Rows * kBlocks * 8;
  for (int q = 0; q < Count; ++q) {
    alignas(32) int32_t Lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes), Sum[q]);
    uint32_t Total = Pairs * 65536u;
    for (int32_t Lane : Lanes) Total += static_cast<uint32_t>(Lane);
    Error[q] = static_cast<int32_t>(Total);
  }
}

#endif

// The shift in the search order 0, -1, +1, -2, +2, ..., -45, +45 at position Pos (0..90).
int ShiftAt(int Pos) {
  return Pos == 0 ? 0 : (Pos % 2 ? -(Pos + 1) / 2 : Pos / 2);
}

// The search position (0..90) of a shift: the inverse of ShiftAt.
int PositionOf(int Shift) {
  return Shift == 0 ? 0 : (Shift < 0 ? -2 * Shift - 1 : 2 * Shift);
}

// The shift errors of one search, each computed when the search first asks for it. With AVX2
// they come four search positions at a time (the search may stop before it has used them all;
// each error is the same whichever way it was computed).
class TShiftErrors {
 public:
  TShiftErrors(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int RailLine,
               TVectorKernel Kernel)
      : FPrev(Prev), FCur(Cur), FRailLine(RailLine), FAvx2(Kernel == vkAvx2) {}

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
  // band.
  void Compute(const int Pos[], int Count) {
    if (!FBytesChecked) CheckBytes();
#if ORVO_X86_KERNELS
    if (FAvx2) {
      int Shift[4], Error[4];
      for (int q = 0; q < Count; ++q) Shift[q] = ShiftAt(Pos[q]);
      if (FBytes) {
        for (int q = Count; q < 4; ++q) Shift[q] = Shift[Count - 1];
        ByteBandErrors4(FBytes->Prev.data(), FBytes->Cur.data(), Shift, FRailLine, Error);
      } else if (FNonNegative) {
        BandErrors16<true>(FPrev.data(), FCur.data(), Shift, Count, FRailLine, Error);
      } else {
        BandErrors16<false>(FPrev.data(), FCur.data(), Shift, Count, FRailLine, Error);
      }
      for (int q = 0; q < Count; ++q) Store(Pos[q], Error[q]);
      return;
    }
#endif
    for (int q = 0; q < Count; ++q)
      Store(Pos[q], FBytes ? BandErrorBaseline(FBytes->Prev.data(), FBytes->Cur.data(),
                                               ShiftAt(Pos[q]), FRailLine)
                           : BandErrorBaseline(FPrev.data(), FCur.data(), ShiftAt(Pos[q]),
                                               FRailLine));
  }

  bool Known(int Pos) const { return FKnown[Pos]; }
  int32_t Error(int Pos) const { return FError[Pos]; }
  void Store(int Pos, int32_t Error) {
    FKnown[Pos] = true;
    FError[Pos] = Error;
  }

 private:
  // The thermal levels of the workbench are 0..255, and so are their distances from the
  // average image: the band then fits in bytes and the byte rows give the same sums.
  void CheckBytes() {
    FBytesChecked = true;
    thread_local std::unique_ptr<TByteBand> Band;
    if (!Band) Band = std::make_unique<TByteBand>();
#if ORVO_X86_KERNELS
    bool Fits;
    if (FAvx2) {
      const uint16_t Bits = BandAsBytesAvx2(FPrev.data(), FCur.data(), *Band, FRailLine);
      Fits = (Bits & 0xFF00) == 0;
      FNonNegative = (Bits & 0x8000) == 0;
    } else {
      Fits = BandAsBytesBaseline(FPrev.data(), FCur.data(), *Band, FRailLine);
    }
#else
    const bool Fits = BandAsBytesBaseline(FPrev.data(), FCur.data(), *Band, FRailLine);
#endif
    FBytes = Fits ? Band.get() : nullptr;
  }

  const T320x240SmallInt& FPrev;
  const T320x240SmallInt& FCur;
  int FRailLine;
  bool FAvx2;
  bool FBytesChecked = false;
  bool FNonNegative = false;  // every cell of the band is below 32768 (known with AVX2 only)
  const TByteBand* FBytes = nullptr;
  bool FKnown[kSearchShifts] = {};
  int32_t FError[kSearchShifts] = {};
};

#if ORVO_X86_KERNELS
int32_t SingleBandError16(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int Shift,
                          int RailLine) {
  int32_t Error;
  BandErrors16<false>(Prev.data(), Cur.data(), &Shift, 1, RailLine, &Error);
  return Error;
}
#endif

// The error at shift 0 on the 16-bit cells: when it is 0 the search ends before the byte band
// is made.
int32_t ErrorAtZero(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int RailLine,
                    TVectorKernel Kernel) {
  if (NoComparedRows(RailLine)) return 0;
#if ORVO_X86_KERNELS
  if (Kernel == vkAvx2) return SingleBandError16(Prev, Cur, 0, RailLine);
#endif
  return BandErrorBaseline(Prev.data(), Cur.data(), 0, RailLine);
}

// Lower bounds of the shift errors from the band's column sums: for every search position,
// the sum over the compared columns c of |sum over rows of Prev[r][c + s] - sum over rows of
// Cur[r][c]| is at most the shift error at s (the triangle inequality, column by column). The
// plain loops, built for the baseline processor and for AVX2. Returns false, the bounds
// unwritten, when a cell of the band is negative (a level above 32767): the shift errors may
// then wrap in 32 bits and are bounded by nothing. With non-negative cells no sum here or in a
// shift error reaches 2^31 (239 rows x 213 columns x 32767).
ORVO_AVX2_CLONES bool ColumnBounds(const int16_t* Prev, const int16_t* Cur, int RailLine,
                                   int32_t Bound[kSearchShifts]) {
  int32_t P[kPreparedColumns] = {}, C[kComparedColumns] = {};
  uint16_t Bits = 0;
  for (int r = RailLine; r <= kComparedLastRow; ++r) {
    const int16_t* PrevRow = Prev + r * kFrameWidth + kPreparedFirstColumn;
    const int16_t* CurRow = Cur + r * kFrameWidth + kComparedFirstColumn;
    for (int x = 0; x < kPreparedColumns; ++x) {
      P[x] += PrevRow[x];
      Bits |= static_cast<uint16_t>(PrevRow[x]);
    }
    for (int c = 0; c < kComparedColumns; ++c) {
      C[c] += CurRow[c];
      Bits |= static_cast<uint16_t>(CurRow[c]);
    }
  }
  if (Bits & 0x8000) return false;
  for (int Pos = 0; Pos < kSearchShifts; ++Pos) {
    const int32_t* At = P + (kComparedFirstColumn - kPreparedFirstColumn) + ShiftAt(Pos);
    int32_t Sum = 0;
    for (int c = 0; c < kComparedColumns; ++c) Sum += std::abs(At[c] - C[c]);
    Bound[Pos] = Sum;
  }
  return true;
}

// The end of a search without an exact match: the smallest error and its shift, where a shift
// at either end of the range counts as none.
TShiftSearch LeastErrorFound(int32_t MinErr, int Best) {
  TShiftSearch Found;
  Found.Err = MinErr;
  Found.MinErrWritten = true;
  Found.MinErr = MinErr;
  if (Best == -kMaxFrameShift || Best == kMaxFrameShift) Best = 0;
  Found.Speed = -Best;
  return Found;
}

// The search with bounds: the shifts are taken in the order of their bounds, lowest first (four
// at a time), until the lowest bound left exceeds the smallest error found. Every shift left has
// an error above that one: it can be neither an exact match nor a minimum, so the outcome is the
// outcome of the search through every shift in its order (the first exact match in the order
// 0, -1, +1, ..., else the minimum with its tie rules), whichever shifts it skips.
TShiftSearch BoundedSearch(TShiftErrors& Errors, const int32_t Bound[kSearchShifts], int32_t e0) {
  int Order[kSearchShifts - 1];
  std::iota(Order, Order + kSearchShifts - 1, 1);
  std::stable_sort(Order, Order + kSearchShifts - 1,
                   [&](int a, int b) { return Bound[a] < Bound[b]; });
  Errors.Store(0, e0);
  int32_t Least = e0;
  for (int k = 0; k < kSearchShifts - 1 && Bound[Order[k]] <= Least;) {
    int Batch[4], Count = 0;
    while (Count < 4 && k < kSearchShifts - 1 && Bound[Order[k]] <= Least) Batch[Count++] = Order[k++];
    Errors.Compute(Batch, Count);
    for (int q = 0; q < Count; ++q) Least = std::min(Least, Errors.Error(Batch[q]));
  }
  TShiftSearch Found;
  Found.Err = e0;
  if (Least == 0) {  // an exact match: the first in the search order ends the search
    for (int Pos = 1; Pos < kSearchShifts; ++Pos)
      if (Errors.Known(Pos) && Errors.Error(Pos) == 0) {
        Found.Speed = -ShiftAt(Pos);
        return Found;
      }
  }
  int32_t MinErr = e0;
  int Best = 0;
  for (int s = -kMaxFrameShift; s <= kMaxFrameShift; ++s) {
    const int Pos = PositionOf(s);
    if (Errors.Known(Pos) && Errors.Error(Pos) < MinErr) {
      MinErr = Errors.Error(Pos);
      Best = s;
    }
  }
  return LeastErrorFound(MinErr, Best);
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
  [[maybe_unused]] const TVectorKernel Chosen = ChosenVectorKernel(Kernel);
  if (NoComparedRows(RailLine)) return 0;
#if ORVO_X86_KERNELS
  if (Chosen == vkAvx2) return SingleBandError16(Prev, Cur, Shift, RailLine);
#endif
  return BandErrorBaseline(Prev.data(), Cur.data(), Shift, RailLine);
}

void ShiftErrorTable(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int16_t RailLine,
                     int32_t Errors[kSearchShifts], TVectorKernel Kernel) {
  CheckRailLine(RailLine);
  const TVectorKernel Chosen = ChosenVectorKernel(Kernel);
  if (NoComparedRows(RailLine)) {
    std::fill_n(Errors, kSearchShifts, 0);
    return;
  }
  Errors[kMaxFrameShift] = ErrorAtZero(Prev, Cur, RailLine, Chosen);
  TShiftErrors Table(Prev, Cur, RailLine, Chosen);
  for (int k = 1; k <= kMaxFrameShift; ++k) {
    Errors[kMaxFrameShift - k] = Table.AtShift(-k);
    Errors[kMaxFrameShift + k] = Table.AtShift(k);
  }
}

TShiftSearch SearchFrameShift(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur,
                              int16_t RailLine, TVectorKernel Kernel) {
  CheckRailLine(RailLine);
  const TVectorKernel Chosen = ChosenVectorKernel(Kernel);
  TShiftSearch Found;
  int32_t E[kSearchShifts] = {};  // E[s + 45] for shift s
  const int32_t e0 = ErrorAtZero(Prev, Cur, RailLine, Chosen);
  Found.Err = e0;
  if (e0 == 0) return Found;
  TShiftErrors Errors(Prev, Cur, RailLine, Chosen);
  int32_t Bound[kSearchShifts];
  if (ColumnBounds(Prev.data(), Cur.data(), RailLine, Bound))
    return BoundedSearch(Errors, Bound, e0);
  E[kMaxFrameShift] = e0;
  for (int k = 1; k <= kMaxFrameShift; ++k) {
    int32_t e = Errors.AtShift(-k);
    if (e == 0) {
      Found.Speed = k;
      return Found;
    }
    E[kMaxFrameShift - k] = e;
    e = Errors.AtShift(k);
    if (e == 0) {
      Found.Speed = -k;
      return Found;
    }
    E[kMaxFrameShift + k] = e;
  }
  int32_t MinErr = E[kMaxFrameShift];
  int Best = 0;
  for (int s = -kMaxFrameShift; s <= kMaxFrameShift; ++s) {
    if (E[s + kMaxFrameShift] < MinErr) {
      MinErr = E[s + kMaxFrameShift];
      Best = s;
    }
  }
  return LeastErrorFound(MinErr, Best);
}

int32_t FindFrameShift(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int32_t& Err,
                       int32_t& MinErr, int16_t RailLine, TVectorKernel Kernel) {
  const TShiftSearch Found = SearchFrameShift(Prev, Cur, RailLine, Kernel);
  Err = Found.Err;
  if (Found.MinErrWritten) MinErr = Found.MinErr;
  return Found.Speed;
}

}  // namespace orvo
