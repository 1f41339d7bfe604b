// The camera and scene options of a virtual train: what a real thermal camera beside the track
// adds to the clean painted train (sensor noise, a fixed pattern, optical blur, the sensor's lag,
// uneven heat in wheels and boxes, a rail in front of the flanges, a train that speeds up or
// brakes), and hot axle boxes and wheels injected as faults. Every option is off at its
// default; with all off the generator paints the faithful train bit for bit. A plain record: the controller copies it into both task records before a
// generation and the emulator reads it there.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

// A fault injected into the virtual train: an overheated axle box (a seized bearing) or wheel
// (a dragging brake) of one axle on one side, Delta levels above what it would be painted with.
enum TFaultPart : int32_t { fpBox = 0, fpWheel = 1 };
struct TInjectedFault {
  int32_t Side = 0;       // channel: 0 left ('L'), 1 right ('R')
  int32_t TrainAxle = 1;  // counted from 1 along the train
  TFaultPart Part = fpBox;
  int32_t Delta = 0;      // levels
  bool operator==(const TInjectedFault&) const = default;
};

struct TSceneOptions {
  double Noise = 0;         // temporal sensor noise: Gaussian sigma, levels, per pixel and frame
  double FixedPattern = 0;  // fixed-pattern noise: per-pixel offset, sigma in levels, whole video
  double Blur = 0;          // optical blur: Gaussian point spread, sigma in pixels
  double Smear = 0;         // sensor lag: exponential time constant tau, frames
  double UnevenHeat = 0;    // tread hotter than the hub by this many levels; box hot spot as much
  int32_t RailRows = 0;     // a rail band over frame rows RailLine + 1 .. RailLine + RailRows
  int32_t RailLevel = 0;    // its level
  int32_t SpeedEnd = 0;     // speed at the end of the passage, pixels per frame; 0 = constant
  // Faults: the ones asked for by side and axle, and random ones: each box and each wheel of
  // every axle on each side is hot with probability FaultRate, by FaultDeltaMin..FaultDeltaMax
  // levels, drawn from the train's seed.
  std::vector<TInjectedFault> Faults;
  double FaultRate = 0;
  int32_t FaultDeltaMin = 0, FaultDeltaMax = 0;

  // True when the generator paints exactly the clean train (SpeedEnd equal to the start speed
  // also keeps the constant speed; the emulator checks that itself).
  bool AllOff() const { return PaintsPlain() && SpeedEnd == 0; }
  bool InjectsFaults() const { return !Faults.empty() || FaultRate > 0; }
  bool PaintsPlain() const {  // nothing but the clean frame's own pixels, perhaps moved otherwise
    return Noise == 0 && FixedPattern == 0 && Blur == 0 && Smear == 0 && UnevenHeat == 0 &&
           RailRows == 0 && !InjectsFaults();
  }
  bool operator==(const TSceneOptions&) const = default;
};

}  // namespace orvo
