#include "speed/frame_shift.h"

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

#include "speed/frame_shift_bounds.h"
#include "speed/frame_shift_kernels.h"

namespace orvo {

namespace {

using namespace shift_search;

// The search over the shifts, in its order, with the errors computed by the kernels of
// frame_shift_kernels.h and skipped where the bounds of frame_shift_bounds.h allow.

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

// Fills Band from the 16-bit cells of a prepared frame (Avg null) or of Frame prepared against
// Avg.
void MakeBand(const uint16_t* Frame, const uint16_t* Avg, int RailLine, TSearchBand& Band,
              TVectorKernel Kernel) {
  Band.RailLine = RailLine;
  Band.Sums.fill(0);
  uint16_t Bits = 0;
  if (!NoComparedRows(RailLine))
    Bits = FillBandCells(Frame, Avg, RailLine, Band.Byte.data(), Band.Sums.data(), Kernel);
  Band.Bytes = Bits <= 0xFF;
}

void MakeBand(const T320x240SmallInt& Prepared, int RailLine, TSearchBand& Band,
              TVectorKernel Kernel) {
  MakeBand(reinterpret_cast<const uint16_t*>(Prepared.data()), nullptr, RailLine, Band, Kernel);
}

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
    bool Done[4];
    BandErrors(FCells, FPrev, FCur, Shift, Count, FRailLine, Limit, FAvx2, Error, Done);
    for (int q = 0; q < Count; ++q)
      if (Done[q]) Store(Pos[q], Error[q]);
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
                    ColumnSums16(Cur16->data(), RailLine, CurSums)) &
                   0x8000) == 0;
  TShiftErrors Errors =
      Bytes ? TShiftErrors(PrevBand.Byte.data(), CurBand.Byte.data(), ceBytes, RailLine, Kernel)
            : TShiftErrors(Prev16->data(), Cur16->data(),
                           NonNegative ? ceNonNegative16 : ceSigned16, RailLine, Kernel);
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
  PrepareFrameCells(Frame.data(), Avg.data(), Out.data());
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
  for (int s = -kMaxFrameShift; s <= kMaxFrameShift; ++s)
    Errors[s + kMaxFrameShift] = Table.AtShift(s);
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

TShiftSearch SearchBandShift(const TSearchBand& Prev, const TSearchBand& Cur, TVectorKernel Kernel,
                             int32_t LikelySpeed) {
  if (!BandsInBytes(Prev, Cur))
    throw std::invalid_argument("Frame shift: the bands are not both bytes of one rail line");
  const int Likely = -std::clamp<int32_t>(LikelySpeed, -kMaxFrameShift, kMaxFrameShift);
  return SearchPair(Prev, Cur, nullptr, nullptr, ChosenVectorKernel(Kernel), Likely);
}

}  // namespace orvo
