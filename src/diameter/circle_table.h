// The circle outline table: for radius index i = 20..120 (radius i * 0.5 pixels) and every whole
// degree j = 0..359 the offset of the outline point from the circle's centre, rounded to the
// nearest pixel (ties to even). Used to draw found circles into frames; built once at start-up.
#pragma once

#include <array>
#include <cstdint>

namespace orvo {

constexpr int kFirstOutlineIndex = 20;
constexpr int kLastOutlineIndex = 120;
constexpr int kOutlineAngles = 360;

struct TOutlineOffset {
  int16_t dx = 0;
  int16_t dy = 0;
  friend bool operator==(const TOutlineOffset&, const TOutlineOffset&) = default;
};

// Entry (i - 20) * 360 + j.
using TCircleTable =
    std::array<TOutlineOffset, (kLastOutlineIndex - kFirstOutlineIndex + 1) * kOutlineAngles>;

// (dx, dy) = (Round(i * 0.5 * cos(j deg)), Round(i * 0.5 * sin(j deg))).
void BuildCircleTable(TCircleTable& Table);
// The entry of radius index i (20..120) and angle j (0..359); throws std::out_of_range outside.
const TOutlineOffset& OutlineOffset(const TCircleTable& Table, int i, int j);

}  // namespace orvo
