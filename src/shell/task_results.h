// The task record of one camera channel: its video, wheel list and wagon bodies (owned), the
// per-frame results of the speed stages, the average image and a few scalars. The controller
// owns two of them; a stage worker holds only the address of its channel's record.
#pragma once

#include <memory>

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
};
using PTaskResults = TTaskResults*;

// Frees the video, wheels and wagon bodies, empties the speed results, FramesCount and
// RailLine := 0, the true travel and the
// injected faults emptied. Everything else keeps its value; absent objects are left alone.
void ClearTask(TTaskResults& Task);

}  // namespace orvo
