// The task record of one camera channel: its video, wheel list and wagon bodies (owned), the
// per-frame results of the speed stages, the average image, the circle marks of the diameter
// stage and a few scalars. The controller owns two of them; a stage worker holds only the
// address of its channel's record.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/frame_store.h"
#include "shell/owned_list.h"
#include "shell/scene_options.h"
#include "shell/task_types.h"

namespace orvo {

class TWheelList : public TOwnedList<TWheelData> {
 public:
  TWheelList() : TOwnedList(1024) {}
};

class TConstructiveList : public TOwnedList<TConstructiveInfo> {
 public:
  TConstructiveList() : TOwnedList(256) {}
};

// What the recognition of a channel came to: the driver's result code, the axles and wagons of
// the accepted sequence (0 when none was accepted) and the detection settings of the chosen
// combination: lines count, summation mode (0 sum, 1 sum of absolute values, as in the run log),
// width factor of the wheel-line span and the correlation with the ideal train.
struct TRecognitionOutcome {
  uint8_t Result = 0;
  int32_t Axles = 0;
  int32_t Wagons = 0;
  int32_t Lines = 0;
  int32_t Mode = 0;
  double Width = 0;
  double Correlation = 0;
  bool Accepted() const { return Result == 0; }
};

// "sum" or "abssum" for a summation mode of TRecognitionOutcome.
const char* SummationModeName(int32_t Mode);

// Which wheel measurement the diameter stage runs: the ring search (the default), the precise
// edge measurement, or both on the same recognised wheels.
enum TCircleMethod : uint8_t { cmFaithful = 0, cmPrecise = 1, cmBoth = 2 };
// How the precise measurement read a wheel: by its edges, by the fallback ring score over
// uncovered points, or not at all (the wheel then keeps the ring search's result).
enum TMeasuredBy : uint8_t { mbPrecise = 0, mbFallback = 1, mbFailed = 2 };

// "faithful", "precise", "both"; and "precise", "fallback", "failed".
const char* CircleMethodName(TCircleMethod Method);
const char* MeasuredByName(TMeasuredBy Measured);
// The method of a name as CircleMethodName writes it; false for any other text.
bool ParseCircleMethod(const std::string& Name, TCircleMethod& Method);

// One wheel as the precise measurement left it, beside the ring search's record.
struct TPreciseWheel {
  TWheelData Wheel;
  TMeasuredBy Measured = mbPrecise;
  int Frames = 0;  // frames the measurement was pooled over
};

// A circle the diameter stage found, kept to be drawn over its frame whenever the frame is
// shown: the samples themselves stay as the camera gave them. (X, Yc) is the outline's centre as
// column and frame row, R its radius; Tread marks the wheel's sampled tread area as well (the
// ring search's wheels). A few bytes a wheel.
struct TCircleMark {
  int32_t Frame = 0;
  double X = 0;
  double Yc = 0;
  double R = 0;
  bool Tread = false;
  friend bool operator==(const TCircleMark&, const TCircleMark&) = default;
};

struct TTaskResults {
  std::unique_ptr<TVideo> Video;
  int32_t FramesCount = 0;
  TLongIntArray speed;
  TLongIntArray errors;
  TLongIntArray minerrors;
  TDoubleArray avgimgerrors;
  std::unique_ptr<TWheelList> Wheels;
  std::unique_ptr<TConstructiveList> Constructive;
  TDirection Direction = dRight2Left;
  int32_t RailLine = 0;
  int32_t Diameter = 0;
  int32_t TrainNumber = 0;
  double AverageSpeed = 0;
  double MaximumSpeed = 0;
  char16_t ChannelLetter = 0;
  uint8_t ChannelNum = 0;
  T320x240x16bit AVGImg{};
  // The camera and scene the emulator paints with (set by the controller before a generation),
  // and the painted train's column offset in every frame, the ground truth of its travel.
  TSceneOptions Scene;
  TLongIntArray TrueTravel;
  std::vector<TInjectedFault> InjectedFaults;  // painted into this channel's train
  // Written by the recognition stage; empty until it has run on this train.
  std::optional<TRecognitionOutcome> Recognition;
  TCircleMethod CircleMethod = cmFaithful;  // read by the diameter stage
  // The precise measurement of every wheel (same order as Wheels), written by the diameter
  // stage when it runs the precise method; empty after the ring search alone.
  std::vector<TPreciseWheel> PreciseWheels;
  // The circles the diameter stage found in this train's frames, in the order of the wheels;
  // emptied whenever the wheels are replaced (generation, opening a train, a new recognition).
  std::vector<TCircleMark> CircleMarks;
};
using PTaskResults = TTaskResults*;

// Frees the video, wheels (and their precise measurement and circle marks) and wagon bodies,
// empties the speed results, FramesCount and RailLine := 0, the true travel and the injected
// faults emptied.
// Everything else keeps its value; absent objects are left alone.
void ClearTask(TTaskResults& Task);

// Forgets what the stages after generation left (speed tables, average and maximum speed, the
// recognition outcome, the circle marks), so that no value of an earlier run survives into the
// next one.
void ClearStageResults(TTaskResults& Task);

}  // namespace orvo
