// The camera and scene options of a virtual train: what a real thermal camera beside the track
// adds to the clean painted train (sensor noise, a fixed pattern, optical blur, the sensor's lag,
// uneven heat in wheels and boxes, a rail in front of the flanges, a train that speeds up or
// brakes). Every option is off at its default; with all off the generator paints the faithful
// train bit for bit. A plain record: the controller copies it into both task records before a
// generation and the emulator reads it there.
#pragma once

#include <cstdint>

namespace orvo {

struct TSceneOptions {
  double Noise = 0;         // temporal sensor noise: Gaussian sigma, levels, per pixel and frame
  double FixedPattern = 0;  // fixed-pattern noise: per-pixel offset, sigma in levels, whole video
  double Blur = 0;          // optical blur: Gaussian point spread, sigma in pixels
  double Smear = 0;         // sensor lag: exponential time constant tau, frames
  double UnevenHeat = 0;    // tread hotter than the hub by this many levels; box hot spot as much
  int32_t RailRows = 0;     // a rail band over frame rows RailLine + 1 .. RailLine + RailRows
  int32_t RailLevel = 0;    // its level
  int32_t SpeedEnd = 0;     // speed at the end of the passage, pixels per frame; 0 = constant

  // True when the generator paints exactly the clean train (SpeedEnd equal to the start speed
  // also keeps the constant speed; the emulator checks that itself).
  bool AllOff() const {
    return Noise == 0 && FixedPattern == 0 && Blur == 0 && Smear == 0 && UnevenHeat == 0 &&
           RailRows == 0 && SpeedEnd == 0;
  }
  bool PaintsPlain() const {  // nothing but the clean frame's own pixels, perhaps moved otherwise
    return Noise == 0 && FixedPattern == 0 && Blur == 0 && Smear == 0 && UnevenHeat == 0 &&
           RailRows == 0;
  }
  bool operator==(const TSceneOptions&) const = default;
};

}  // namespace orvo
