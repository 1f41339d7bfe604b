// The expected wheel size of a recognition run; the diameter stage uses the same record as the
// window of its circle search.
#pragma once

#include <cstdint>

namespace orvo {

struct TCenterWheelIn {
  int16_t FirstLine = 0;    // row of the lowest circle point (the circle search's rail row)
  int16_t MinDiameter = 0;  // expected (smallest) wheel diameter, pixels
  int16_t MaxDiameter = 0;  // largest diameter searched
};

}  // namespace orvo
