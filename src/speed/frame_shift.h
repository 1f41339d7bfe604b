// The horizontal shift between two consecutive frames: PrepareFrame takes the background (the
// average image) out of a frame, FindFrameShift compares two prepared frames at every shift
// from -45 to +45 columns and returns the speed in pixels per frame with its match error. The
// speed worker owns the prepared buffers; both operations touch only their arguments.
#pragma once

#include <array>
#include <cstdint>

#include "shell/simd_dispatch.h"
#include "shell/task_types.h"

namespace orvo {

// A prepared frame: signed 16-bit cells laid out like a frame. A magnitude above 32,767 reads
// back negative. The owner clears it to zero before its first use.
using T320x240SmallInt = std::array<int16_t, kFramePixels>;

constexpr int kMaxFrameShift = 45;    // shifts -45..+45
constexpr int kPreparedFirstRow = 1;  // PrepareFrame writes rows 1..238
constexpr int kPreparedLastRow = 238;
constexpr int kPreparedFirstColumn = 8;  // and columns 8..310
constexpr int kPreparedLastColumn = 310;
constexpr int kComparedFirstColumn = 53;  // the current frame is compared in columns 53..265
constexpr int kComparedColumns = 213;
constexpr int kComparedLastRow = 238;  // rows RailLine..238
constexpr int kPreparedColumns = kPreparedLastColumn - kPreparedFirstColumn + 1;  // 303

// For rows 1..238 and columns 8..310: Out = |Frame - Avg| stored in 16 bits. Other cells of Out
// are not touched.
void PrepareFrame(const T320x240x16bit& Frame, const T320x240x16bit& Avg, T320x240SmallInt& Out,
                  TVectorKernel Kernel = vkBest);

// Sum over rows RailLine..238 and columns 53..265 of |Prev[r][c + Shift] - Cur[r][c]|, cells
// read as signed 16-bit values, the sum kept in 32 bits (it wraps like a signed 32-bit sum).
// 0 when RailLine is above 238. Shift must lie in -45..45 and RailLine must not be negative.
int32_t ShiftError(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int Shift,
                   int16_t RailLine, TVectorKernel Kernel = vkBest);

// The error table of a full search: Errors[s + 45] = ShiftError(s) for every shift -45..45,
// computed the way FindFrameShift computes them.
void ShiftErrorTable(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int16_t RailLine,
                     int32_t Errors[2 * kMaxFrameShift + 1], TVectorKernel Kernel = vkBest);

// The speed (pixels per frame, positive toward higher columns) between Prev and Cur. Shifts are
// tried in the order 0, -1, +1, ..., -45, +45; the first zero error ends the search (Err is then
// the error at shift 0 and MinErr keeps its value). After a full search Err = MinErr = the
// smallest error (shift 0 wins ties, else the lowest shift); a minimum at +-45 gives speed 0.
// A negative RailLine is refused (std::out_of_range): it would read below frame row 0. Every
// kernel gives the same results; one the processor does not run is refused
// (std::invalid_argument).
int32_t FindFrameShift(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur, int32_t& Err,
                       int32_t& MinErr, int16_t RailLine, TVectorKernel Kernel = vkBest);

// What one search of FindFrameShift finds, without the state it carries from call to call: the
// speed, Err, and whether MinErr was written (a full search) with its value.
struct TShiftSearch {
  int32_t Speed = 0;
  int32_t Err = 0;
  bool MinErrWritten = false;
  int32_t MinErr = 0;
};
TShiftSearch SearchFrameShift(const T320x240SmallInt& Prev, const T320x240SmallInt& Cur,
                              int16_t RailLine, TVectorKernel Kernel = vkBest);

// One prepared frame's compared band, rows RailLine..238 and columns 8..310, in the form the
// search reads: as bytes when every cell of it lies in 0..255 (the workbench's thermal levels),
// with its column sums. The speed stage makes it once per frame, straight from the frame, and
// keeps it for the frame's second pair; the owner allocates it (76 KB) and may reuse it.
struct TSearchBand {
  int RailLine = 0;
  bool Bytes = false;                        // every cell lies in 0..255: Byte holds the band
  std::array<uint8_t, kFramePixels> Byte{};  // laid out like a frame; row 239 stays 0
  // With Bytes, Sums[x] is the sum of column 8 + x over the band's rows (x < 303).
  std::array<uint16_t, kPreparedColumns + 1> Sums{};
};

// The band of the prepared frame PrepareFrame(Frame, Avg, ...) writes (row 0 of a prepared
// frame is 0), in one pass over the frame's band rows. A negative RailLine is refused
// (std::out_of_range).
void PrepareSearchBand(const T320x240x16bit& Frame, const T320x240x16bit& Avg, int16_t RailLine,
                       TSearchBand& Band, TVectorKernel Kernel = vkBest);

// Whether SearchBandShift takes the pair: both bands in bytes, made for the same rail line.
bool BandsInBytes(const TSearchBand& Prev, const TSearchBand& Cur);

// SearchFrameShift of the two prepared frames the bands were made from, read from the bands
// alone; refused (std::invalid_argument) unless BandsInBytes(Prev, Cur). LikelySpeed (the
// previous pair's speed, say) is tried first: it changes how fast the search ends, never what
// it finds.
TShiftSearch SearchBandShift(const TSearchBand& Prev, const TSearchBand& Cur,
                             TVectorKernel Kernel = vkBest, int32_t LikelySpeed = 0);

}  // namespace orvo
