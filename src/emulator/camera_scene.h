// What a thermal camera beside the track makes of the clean virtual train: uneven heat inside
// wheels and axle boxes, a rail in front of the flanges, optical blur, the lag of a bolometer
// sensor, a fixed pattern and temporal noise, and a train that speeds up or brakes. The renderer
// belongs to one channel's generation run; every random draw comes from generators seeded by the
// train's seed, the channel and the effect, so a run is reproducible and the two cameras have
// their own noise even when they see the same train. The ideal wheels stay the painted geometry
// and levels.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "shell/scene_options.h"
#include "shell/task_results.h"

namespace orvo {

// xoshiro256** seeded through splitmix64 from (Seed, Channel, Stream): one independent stream
// per effect and channel.
class TSceneRandom {
 public:
  TSceneRandom(uint32_t Seed, uint8_t Channel, uint32_t Stream);
  uint64_t Next();

 private:
  std::array<uint64_t, 4> FState;
};

// Standard normal deviates from a table of 65,536 quantiles (scaled to unit variance, symmetric,
// mean exactly 0), four deviates from each 64-bit draw.
class TGaussianSource {
 public:
  TGaussianSource(uint32_t Seed, uint8_t Channel, uint32_t Stream);
  // Adds Sigma * N(0, 1) to each of Count values.
  void AddTo(float* Values, int Count, float Sigma);
  static const std::array<float, 65536>& Table();

 private:
  TSceneRandom FRandom;
};

// The painted travel of the train in every frame (pixels, >= 0, toward the direction of travel)
// for a passage over TrainLength pixels that starts at speed |Speed| and ends at |SpeedEnd| with
// constant acceleration: x(k) = v0 k + a k^2 / 2, a = (v1^2 - v0^2) / (2 L), over
// round(2 L / (v0 + v1)) frames, each x(k) rounded to the nearest pixel (ties to even). SpeedEnd
// 0 or equal to Speed gives the constant-speed travel k |Speed| exactly. Throws
// std::invalid_argument for a speed 0 or a SpeedEnd of the other sign.
std::vector<int32_t> SceneTravel(int TrainLength, int Speed, int SpeedEnd);

// One channel's camera: renders the frame at a given offset of the clean train into a thermal
// frame, in frame order (the sensor lag carries state from frame to frame).
// The faults of channel Channel's train of Axles axles: those asked for on its side and, with a
// fault rate, random ones (for every axle, its box and then its wheel: one draw decides, one the
// size), ordered by axle and part. Throws std::invalid_argument for an axle the train does not
// have or an empty size range.
std::vector<TInjectedFault> ChooseFaults(const TSceneOptions& Scene, uint32_t Seed,
                                         uint8_t Channel, int Axles);
// Adds each fault's Delta to its wheel's BuksaTemp or WheelTemp: the ideal wheels carry the
// levels the train is painted with.
void ApplyFaults(TWheelList& Wheels, const std::vector<TInjectedFault>& Faults);

class TSceneRenderer {
 public:
  // Hot: the faults whose wheels and boxes are painted with their whole, hotter level.
  TSceneRenderer(const TSceneOptions& Options, uint32_t Seed, uint8_t Channel,
                 const TWheelList& Wheels, const TConstructiveList& Constructive, int RailLine,
                 const std::vector<TInjectedFault>& Hot = {});
  void Render(int32_t offset, T320x240x16bit& Frame);

 private:
  using TPlane = std::vector<float>;  // 320 x 240 levels, picture rows
  void PaintScene(int32_t offset);
  void PaintShapeLevels(int32_t offset);
  void PaintRail();
  void BlurPlane();
  void LagPlane();

  TSceneOptions FOptions;
  const TWheelList& FWheels;
  const TConstructiveList& FConstructive;
  int FRailLine;
  // Picture rows FShapeLo..FShapeHi - 1 are the only ones any shape or the rail ever covers;
  // blurred, they reach FLo..FHi - 1. Every other row of the scene stays 0 for the whole video.
  int FShapeLo = 0, FShapeHi = 0, FLo = 0, FHi = 0;
  TPlane FPlane, FWork, FLag, FPattern;
  std::vector<float> FKernel;
  TGaussianSource FNoise;
  bool FLagStarted = false;
  std::set<std::pair<int, TFaultPart>> FHot;  // (wheel index, part)
};

}  // namespace orvo
