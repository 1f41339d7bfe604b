/*
 * Fills and reads one flat array in which each radius index owns a run of 360 consecutive angles,
 * so the writer and the checked reader must share one index formula.
 */
#include "diameter/circle_table.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "shell/rounding.h"

namespace orvo {

void BuildCircleTable(TCircleTable& Table) {
  constexpr double kRadiansPerDegree = 0.017453292519943295;
  for (int i = kFirstOutlineIndex; i <= kLastOutlineIndex; ++i)
    for (int j = 0; j < kOutlineAngles; ++j) {
      const double Radius = i * 0.5, Angle = j * kRadiansPerDegree;
      Table[static_cast<size_t>((i - kFirstOutlineIndex) * kOutlineAngles + j)] = {
          static_cast<int16_t>(RoundToInt(Radius * std::cos(Angle))),
          static_cast<int16_t>(RoundToInt(Radius * std::sin(Angle)))};
    }
}

const TOutlineOffset& OutlineOffset(const TCircleTable& Table, int i, int j) {
  // Each index is checked on its own because a bad j can still land inside the array: (20, 360)
  // would give 360, the entry of (21, 0).
  if (i < kFirstOutlineIndex || i > kLastOutlineIndex || j < 0 || j >= kOutlineAngles)
    throw std::out_of_range("Outline entry (" + std::to_string(i) + ", " + std::to_string(j) +
                            ") outside the circle table");
  return Table[static_cast<size_t>((i - kFirstOutlineIndex) * kOutlineAngles + j)];
}

}  // namespace orvo
