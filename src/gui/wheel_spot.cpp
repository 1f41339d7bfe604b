/*
 * Describes wheels by frame, position and numbers, and works out where a recognised wheel stands
 * in other frames from the measured travel.
 */
#include "gui/wheel_spot.h"

#include <cmath>

#include "evaluation/comparison.h"

namespace orvo {

QString TWheelSpot::Name() const {
  return QString("%1wagon %2, wheel %3").arg(Ideal ? "ideal " : "").arg(Wagon).arg(Wheel);
}

TWheelSpot RecognisedSpot(const TWheelData& Wheel) {
  return {Wheel.Frame, Wheel.X, Wheel.Y, Wheel.R, Wheel.car, Wheel.axel, false};
}

// Picks the frame in which the ideal wheel stands nearest the middle column. On a tie the earlier
// frame stays, and with Frames of 1 or less the result is frame 0.
TWheelSpot IdealSpot(const TWheelData& Ideal, const TLongIntArray& TrueTravel, int Speed,
                     int Frames) {
  constexpr double Middle = kFrameWidth / 2.0;
  TWheelSpot Spot{
      0,   IdealColumnInFrame(Ideal, TrueTravel, Speed, 0), Ideal.Y, Ideal.R, Ideal.car, Ideal.axel,
      true};
  for (int k = 1; k < Frames; ++k) {
    const double X = IdealColumnInFrame(Ideal, TrueTravel, Speed, k);
    if (std::fabs(X - Middle) < std::fabs(Spot.X - Middle)) Spot.Frame = k, Spot.X = X;
  }
  return Spot;
}

QString WheelNumbers(const TWheelData& Wheel) {
  return QString("%1-%2").arg(Wheel.car).arg(Wheel.axel);
}

// A wheel at column 100 in frame 10, with travel 40 there and 55 in frame 12, stands at 115 in
// frame 12. The column may lie outside the picture; nullopt means that the travel of either frame
// is unknown.
std::optional<double> RecognisedColumnInFrame(const TWheelData& Wheel, const TLongIntArray& Travel,
                                              int Frame) {
  if (Frame == Wheel.Frame) return Wheel.X;
  const auto Known = [&](int k) { return k >= 0 && static_cast<size_t>(k) < Travel.size(); };
  if (!Known(Frame) || !Known(Wheel.Frame)) return std::nullopt;
  return Wheel.X + static_cast<double>(Travel[static_cast<size_t>(Frame)]) -
         static_cast<double>(Travel[static_cast<size_t>(Wheel.Frame)]);
}

}  // namespace orvo
