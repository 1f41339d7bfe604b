/*
 * Inflates a zlib stream into a scratch buffer that is overwritten each round, keeping only the
 * count of bytes. Pieces go through Feed in stream order and Finish then judges the total; the
 * first fault is kept and makes every later call return false.
 */
#include "trainio/inflate_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace orvo {

TExactInflate::TExactInflate(uint64_t Expected) : FExpected(Expected) {
  FOpen = inflateInit(&FZ) == Z_OK;
  if (!FOpen) FFault = "cannot be inflated (out of memory)";
}

TExactInflate::~TExactInflate() {
  if (FOpen) inflateEnd(&FZ);
}

// Returns the text it has just stored, never null, so "return !Failed(...)" gives false.
const char* TExactInflate::Failed(const char* Pattern, ...) {
  va_list Args;
  va_start(Args, Pattern);
  std::vsnprintf(FText, sizeof FText, Pattern, Args);
  va_end(Args);
  return FFault = FText;
}

bool TExactInflate::Feed(const void* Data, size_t Size, bool TrailingRefused) {
  if (FFault) return false;
  FZ.next_in = static_cast<Bytef*>(const_cast<void*>(Data));
  while (Size > 0) {
    // Input left over once the stream has ended is refused or ignored, never inflated; an empty
    // piece passes either way.
    if (FEnded) {
      if (TrailingRefused) Failed("goes on after the end of its compressed stream");
      return !FFault;
    }
    const uInt Piece = static_cast<uInt>(std::min<size_t>(Size, 1u << 30));
    FZ.avail_in = Piece;
    unsigned char Out[16384];
    FZ.next_out = Out;
    // Leaves room for one byte beyond those still due: with 10 expected and 10 inflated, zlib gets
    // 1 byte, enough to reach the stream's end or to show an eleventh byte. FInflated is at most
    // FExpected here, so the subtraction cannot wrap.
    FZ.avail_out = static_cast<uInt>(std::min<uint64_t>(sizeof Out, FExpected - FInflated + 1));
    const int Result = inflate(&FZ, Z_NO_FLUSH);
    FInflated += static_cast<uint64_t>(FZ.next_out - Out);
    Size -= Piece - FZ.avail_in;
    if (FInflated > FExpected)
      return !Failed("inflates to more than its %llu bytes (over-long)",
                     static_cast<unsigned long long>(FExpected));
    if (Result == Z_STREAM_END)
      FEnded = true;
    else if (Result != Z_OK)
      return !Failed("is corrupt (%s)", FZ.msg ? FZ.msg : "no valid compressed stream");
  }
  return true;
}

bool TExactInflate::Finish() {
  if (FFault) return false;
  if (FInflated < FExpected)
    return !Failed("inflates to %llu of its %llu bytes (short)",
                   static_cast<unsigned long long>(FInflated),
                   static_cast<unsigned long long>(FExpected));
  if (!FEnded) return !Failed("has no end of its compressed stream (truncated)");
  return true;
}

}  // namespace orvo
