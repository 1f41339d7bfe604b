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

// The small fast counting generator sfc32 (additions, shifts and exclusive ors on 32-bit words),
// its a, b and c seeded through splitmix64 from (Seed, Channel, Stream, Sequence, Lane) and its
// counter from 1: the 32-bit generator behind the camera's Gaussian deviates, which runs eight
// of them side by side.
class TSceneRandom32 {
 public:
  TSceneRandom32(uint32_t Seed, uint8_t Channel, uint32_t Stream, uint64_t Sequence, uint32_t Lane);
  uint32_t Next();
  const std::array<uint32_t, 4>& State() const { return FState; }

 private:
  std::array<uint32_t, 4> FState;
};

// Standard normal deviates from a table of 8,192 quantiles (scaled to unit variance, symmetric,
// mean exactly 0; the largest 3.84), one 16-bit draw each: bit 15 its sign, the low twelve
// bits the quantile of its magnitude. The draws come from eight lanes of TSceneRandom32 (lanes
// 0..7 of one Seed, Channel, Stream and Sequence) stepped in vector registers; each step gives
// sixteen draws, 2 l and 2 l + 1 the low and the high half of lane l's word.
class TGaussianSource {
 public:
  static constexpr int kLanes = 8;
  static constexpr int kBlock = 2 * kLanes;  // draws per step of the lanes
  static constexpr int kMagnitudes = 4096;   // quantiles of one sign
  TGaussianSource(uint32_t Seed, uint8_t Channel, uint32_t Stream, uint64_t Sequence = 0);
  // The next Count draws, each with the bits of Mask alone; a Count that is not a multiple of
  // kBlock ends with a part of a step.
  void Draw(uint16_t* Draws, int Count, uint16_t Mask = 0xFFFF);
  // Adds Sigma * N(0, 1) to each of Count values.
  void AddTo(float* Values, int Count, float Sigma);
  // The deviate of a draw, and the magnitudes: quantile (i + 1/2) / 8192 above the median.
  static float Deviate(uint16_t Draw);
  static const std::array<float, kMagnitudes>& Magnitudes();

 private:
  alignas(32) std::array<uint32_t, 4 * kLanes> FState;  // word w of lane l at w * kLanes + l
};

// The painted travel of the train in every frame (pixels, >= 0, toward the direction of travel)
// for a passage over TrainLength pixels that starts at speed |Speed| and ends at |SpeedEnd| with
// constant acceleration: x(k) = v0 k + a k^2 / 2, a = (v1^2 - v0^2) / (2 L), over
// round(2 L / (v0 + v1)) frames, each x(k) rounded to the nearest pixel (ties to even). SpeedEnd
// 0 or equal to Speed gives the constant-speed travel k |Speed| exactly. Throws
// std::invalid_argument for a speed 0 or a SpeedEnd of the other sign.
std::vector<int32_t> SceneTravel(int TrainLength, int Speed, int SpeedEnd);

// The faults of channel Channel's train of Axles axles: those asked for on its side and, with a
// fault rate, random ones (for every axle, its box and then its wheel: one draw decides, one the
// size), ordered by axle and part. Throws std::invalid_argument for an axle the train does not
// have or an empty size range.
std::vector<TInjectedFault> ChooseFaults(const TSceneOptions& Scene, uint32_t Seed, uint8_t Channel,
                                         int Axles);
// Adds each fault's Delta to its wheel's BuksaTemp or WheelTemp: the ideal wheels carry the
// levels the train is painted with.
void ApplyFaults(TWheelList& Wheels, const std::vector<TInjectedFault>& Faults);

// The kernels that make a frame's rows of samples: the one built for every processor of the
// architecture and, where the processor has AVX2, a faster one with the same bits. ckBest is
// the fastest the processor runs; a test may ask for the baseline to compare the two.
enum TCameraKernel { ckBest, ckBaseline };

// One channel's camera: renders the frame at a given offset of the clean train into a thermal
// frame. The train's geometry is rigid and moves by whole pixels, so the renderer paints the scene
// (shapes, uneven heat, hot faults, the rail) and blurs it once along a strip of the track, and
// each frame takes its window of the strip; only the lag, the fixed pattern and the noise are
// computed per frame.
class TSceneRenderer {
 public:
  // Hot: the faults whose wheels and boxes are painted with their whole, hotter level.
  TSceneRenderer(const TSceneOptions& Options, uint32_t Seed, uint8_t Channel,
                 const TWheelList& Wheels, const TConstructiveList& Constructive, int RailLine,
                 const std::vector<TInjectedFault>& Hot = {}, TCameraKernel Kernel = ckBest);
  // The frames of one video are rendered in their order: the lag carries state from frame to
  // frame, and the k-th frame rendered gets the k-th frame's noise: its frame rows 16 b ..
  // 16 b + 15 (band b of 15) draw 320 deviates a row, row after row, from
  // TGaussianSource(Seed, Channel, 1, 15 k + b). The fixed pattern is the 76,800 deviates of
  // TGaussianSource(Seed, Channel, 2) in picture rows, the top row first.
  void Render(int32_t offset, T320x240x16bit& Frame);
  // Count frames at once, their rows shared out in bands over the cores one channel may use;
  // the bits do not depend on how many there are.
  void Render(const int32_t* Offsets, T320x240x16bit* const* Frames, int Count);
  // Frames a generation hands over at once: a multiple of the ten frames between two progress
  // reports.
  static constexpr int kBatchFrames = 120;

 private:
  using TPlane = std::vector<float>;  // 320 x 240 levels, picture rows
  // Track columns of the strip: a new strip is painted after kStripColumns - kFrameWidth
  // columns of travel.
  static constexpr int kStripColumns = 4 * kFrameWidth;
  // Frame rows kBandRows b .. kBandRows (b + 1) - 1 form band b; each band of each frame has
  // its own stream of noise.
  static constexpr int kBandRows = 16;
  static constexpr int kBands = kFrameHeight / kBandRows;
  void PaintScene(int32_t offset);
  void PaintShapeLevels(int32_t offset);
  void PaintRail();
  void PaintStrip(int64_t X0);
  bool InStrip(int32_t offset) const;
  void CoverWindow(int32_t offset);
  void RenderBand(int FirstBand, int EndBand, const int32_t* Offsets, T320x240x16bit* const* Frames,
                  int Count);

  TSceneOptions FOptions;
  uint32_t FSeed;
  uint8_t FChannel;
  const TWheelList& FWheels;
  const TConstructiveList& FConstructive;
  int FRailLine;
  TCameraKernel FRowKernel;
  // Picture rows FShapeLo..FShapeHi - 1 are the only ones any shape or the rail ever covers;
  // blurred, they reach FLo..FHi - 1. Every other row of the scene stays 0 for the whole video.
  int FShapeLo = 0, FShapeHi = 0, FLo = 0, FHi = 0;
  TPlane FPlane, FPattern;
  std::vector<float> FLag;  // the sensor's lagged levels of picture rows FLo..FHi - 1
  std::vector<float> FKernel;
  // Sigma times the deviate of every draw, by its bits 0..11 and 15 (the others are not used):
  // the magnitudes at 0..4095, the negative deviates at 0x8000..0x8FFF.
  std::vector<float> FNoise;
  // The strip: track columns FStripX0 .. FStripX0 + kStripColumns - 1 of rows FLo..FHi - 1, as
  // the camera sees them (blurred); FPainted and FAcross hold the rows FShapeLo..FShapeHi - 1
  // painted (with the blur's reach on both sides) and blurred along the rows.
  bool FStripPainted = false;
  int64_t FStripX0 = 0;
  std::vector<float> FStrip, FPainted, FAcross;
  uint32_t FFrame = 0;  // frames rendered so far
  bool FLagStarted = false;
  std::set<std::pair<int, TFaultPart>> FHot;  // (wheel index, part)
};

}  // namespace orvo
