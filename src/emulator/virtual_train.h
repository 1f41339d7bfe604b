// Synthesis of a channel's virtual train: a train of identical four-axle wagons laid out along
// the track with random wheel diameters and temperatures (the ideal wheel list) and random body
// temperatures (the wagon bodies), painted frame by frame as it passes the 320 x 240 camera
// window. GenerateVirtualTrain creates the video and both lists and hands them to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/grey_canvas.h"
#include "emulator/train_random.h"
#include "shell/scene_options.h"
#include "shell/task_results.h"

namespace orvo {

// Wagon geometry along the track, in pixels, from the wagon's start position.
constexpr int kWagonToAxle1 = 122;
constexpr int kBogieBase = 120;     // axle 1 -> 2 and axle 3 -> 4
constexpr int kBogieSpacing = 735;  // axle 2 -> 3
constexpr int kAxle4ToWagonEnd = 122;
constexpr int kWagonLength =
    kWagonToAxle1 + kBogieBase + kBogieSpacing + kBogieBase + kAxle4ToWagonEnd;  // 1219
constexpr int kBodyOverhang = 60;          // body beyond axles 1 and 4
constexpr int kBodyLowOverRail = 45;       // lowest frame row of the body above the rail
constexpr int kBodyHighOverRail = 120;     // highest frame row of the body above the rail
constexpr int kTrackLeadIn = kFrameWidth;  // empty track before the first and after the last wagon

// End position of the track (TrainLength) of a train of WagCount wagons: 640 + 1219 * WagCount
// for dRight2Left, its negative for dLeft2Right. Throws std::invalid_argument for a negative
// wagon count or a track that does not fit 32 bits.
int VirtualTrainLength(TDirection Direction, int WagCount);

// Number of frames the train's passage takes, exactly as many as the generator paints: at a
// constant speed round(|TrainLength / Speed|), ties to even; with an end speed SpeedEnd (0: the
// constant speed) the frames of its constant acceleration or braking (SceneTravel). Throws
// std::invalid_argument for Speed 0, an end speed of the other sign and for wagon counts
// VirtualTrainLength refuses.
int VirtualTrainFrameCount(TDirection Direction, int WagCount, int Speed, int SpeedEnd = 0);

// Bytes of one channel's video (frames x 153,600) for the workbench's direction of travel, so
// that a generation that cannot fit can be refused before it starts. Throws as above.
uint64_t VirtualTrainVideoBytes(int Speed, int WagCount, int SpeedEnd = 0);

// An ideal wheel: axle axel of wagon car standing at track position X with diameter D, its
// centre at frame row Yin. Draws WheelTemp := 100 + R(100), then BuksaTemp := WheelTemp +
// R(20) + 1 from Random. Y is the centre in picture rows, half a row lower for odd axles;
// Rect is the disc's box around the unshifted centre.
TWheelData MakeIdealWheel(int axel, int X, double Yin, int D, int car, TTrainRandom& Random);

// Lays out WagCount wagons: four ideal wheels and one body per wagon, 13 draws per wagon in the
// order d, WheelTemp, BuksaTemp for axles 1..4, then the body temperature. Returns the end
// position of the track (TrainLength).
int LayOutVirtualTrain(TWheelList& Wheels, TConstructiveList& Constructive, TDirection Direction,
                       int WagCount, int Diameter, int RailLine, TTrainRandom& Random);

// Paints the train at horizontal offset offset onto Canvas: level 0, then every wheel (its disc,
// then its axle box of 0.35 times its radius over it) in list order, then every body over the
// wheels.
void PaintTrainCanvas(TGreyCanvas& Canvas, const TWheelList& Wheels,
                      const TConstructiveList& Constructive, int32_t offset);

// Paints one frame of the train at offset and appends it to Video (which owns it).
void PaintTrainFrame(TVideo& Video, const TWheelList& Wheels, const TConstructiveList& Constructive,
                     int32_t offset);

// What one channel's generation is asked for. The defaults are the workbench's train: right to
// left, 7 wagons of nominal wheel diameter 60 on rail line 50 at 7 pixels a frame, the clean
// camera.
struct TVirtualTrainRequest {
  TDirection Direction = dRight2Left;
  int WagCount = 7;
  int Diameter = 60;         // nominal (smallest) wheel diameter, pixels
  int RailLine = 50;         // frame row of the rail
  uint32_t Seed = 0;         // start value of the random generator
  int Speed = 7;             // pixels per frame; the start speed when Scene.SpeedEnd is set
  uint8_t Channel = 0;       // the channel its progress messages name, and its scene's own draws
  TSceneOptions Scene = {};  // camera effects, a changing speed, faults (all off: clean)
};

// What a generation makes: the video, the ideal wheels and the wagon bodies, the end position of
// the track (TrainLength), each frame's column offset of the train (TrueTravel: negative for
// dRight2Left, the exact painted travel since the first frame) and the faults painted into this
// channel's train (Injected; their deltas are in the ideal wheels' temperatures).
struct TVirtualTrain {
  std::unique_ptr<TVideo> Video;
  std::unique_ptr<TWheelList> Wheels;
  std::unique_ptr<TConstructiveList> Constructive;
  int TrainLength = 0;
  std::vector<int32_t> TrueTravel;
  std::vector<TInjectedFault> Injected;
};

// Generates the virtual train into Train: its video and both lists receive new objects (the old
// ones are freed first), the rest new values. Progress goes to the progress window as "Emule
// start" at 0 %, then "Emule frame" after every tenth frame, on the request's Channel. Invalid
// requests (Speed 0, a negative wagon count, an end speed of the other sign, bad faults) throw
// std::invalid_argument before anything is sent or replaced. A failed allocation
// (std::bad_alloc) propagates; the frames painted so far stay in Train.Video.
void GenerateVirtualTrain(const TVirtualTrainRequest& Request, TVirtualTrain& Train);

// The same into a channel's task record: its video, ideal wheels, wagon bodies, TrueTravel and
// InjectedFaults are replaced as above (kept when the request is refused); returns the end
// position of the track. FramesCount and the video's name are the caller's.
int GenerateVirtualTrain(const TVirtualTrainRequest& Request, TTaskResults& Task);

}  // namespace orvo
