// The length of a zlib stream's data, found by inflating it with the output bounded and thrown
// away: the PNG and TIFF readers check with it that a frame's compressed data comes to exactly
// the picture's bytes. Inflating stops at the first byte beyond them, so data that would inflate
// to gigabytes costs no more than the picture.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace orvo {

class TExactInflate {
 public:
  explicit TExactInflate(uint64_t Expected);
  ~TExactInflate();
  TExactInflate(const TExactInflate&) = delete;
  TExactInflate& operator=(const TExactInflate&) = delete;

  // Inflates the next piece of the stream. False with Fault() set when the data is corrupt,
  // comes to more than Expected bytes ("... (over-long)"), or goes on after the stream's end
  // while TrailingRefused.
  bool Feed(const void* Data, size_t Size, bool TrailingRefused = true);
  // After the last piece: false with Fault() set when the data came to fewer bytes than
  // Expected ("... (short)") or the stream has no end.
  bool Finish();
  // The fault, worded to follow the data's name ("the image data", "strip 3").
  const char* Fault() const { return FFault; }
  bool Ended() const { return FEnded; }

 private:
  const char* Failed(const char* Pattern, ...) __attribute__((format(printf, 2, 3)));

  z_stream FZ{};
  bool FOpen = false;
  uint64_t FExpected;
  uint64_t FInflated = 0;
  bool FEnded = false;
  const char* FFault = nullptr;
  char FText[160] = "";
};

}  // namespace orvo
