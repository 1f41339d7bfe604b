// How the wagon counting of an axle sequence is run: the placement mode and the two scale values
// it reads. The recognition keeps them inside its run parameters and hands them to the counting
// as these plain values, so the wagon folder never needs the recognition's records.
#pragma once

#include <cstdint>

namespace orvo {

// How TSearch::WagCounter places wagons: the first two count by lengths and fall back to
// counting by angles, the third counts by lengths alone.
enum TWagRecognizeMethod : uint8_t { wrmRelative = 0, wrmAbsolute = 1, wrmOnlyAbsolute = 2 };

struct TWagRecognizeParameters {
  TWagRecognizeMethod WagRecognizeMethod = wrmRelative;
};

// What the counting reads from a recognition run's parameters.
struct TCountingParameters {
  TWagRecognizeMethod WagRecognizeMethod = wrmRelative;
  int16_t MinDiameter = 0;  // expected wheel diameter, pixels
  double CmInPixel = 0;     // centimetres per pixel
};

}  // namespace orvo
