// Rounding of floating-point values to integers, as the whole workbench does it:
// to the nearest integer, ties to even (12.5 -> 12, 13.5 -> 14). Never std::round or a cast.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

namespace orvo {

// Nearest integer, ties to even, under the default rounding mode. The result is an integer type,
// so a rounded value stored back into a double is +0.0, never -0.0.
inline int32_t RoundToInt(double Value) {
  return static_cast<int32_t>(std::nearbyint(Value));
}
inline int64_t RoundToInt64(double Value) {
  return static_cast<int64_t>(std::nearbyint(Value));
}

}  // namespace orvo
