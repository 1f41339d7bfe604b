#include "emulator/virtual_train.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/camera_scene.h"
#include "shell/rounding.h"
#include "shell/stage_messages.h"

namespace orvo {

namespace {

constexpr double kAxleBoxShare = 0.35;  // axle-box radius over wheel radius

int Dir(TDirection Direction) {
  return Direction == dLeft2Right ? -1 : +1;
}

// Progress after frame k of n: round((k + 1) * 100 / n), ties to even.
uint8_t FramePercent(int k, int n) {
  // With n = 250, frame 0 gives 0.4, so 0, and frame 240 gives 96.4, so 96. Frame n - 1 gives 100
  // but is reported only if its index is a multiple of ten.
  return static_cast<uint8_t>(RoundToInt((double(k) + 1.0) * 100.0 / double(n)));
}

void AddIdealWheel(TWheelList& Wheels, int axel, int X, int Diameter, int RailLine, int car,
                   TTrainRandom& Random) {
  const int d = Diameter + static_cast<int>(Random.Next(20));
  Wheels.Add(MakeIdealWheel(axel, X, RailLine + d / 2.0, d, car, Random));
}

// The frames seen through the camera, handed to it a batch at a time, with the progress
// reports of the batch's frames after it. When a frame cannot be allocated, the frames
// allocated before it are rendered and reported before the failure goes on.
void RenderCameraFrames(TSceneRenderer& Camera, TVideo& Video, const std::vector<int32_t>& Travel,
                        int32_t dir, uint8_t Channel) {
  const int n = static_cast<int>(Travel.size());
  std::vector<int32_t> Offsets;
  std::vector<T320x240x16bit*> Frames;
  Offsets.reserve(TSceneRenderer::kBatchFrames);
  Frames.reserve(TSceneRenderer::kBatchFrames);
  for (int k0 = 0; k0 < n; k0 += TSceneRenderer::kBatchFrames) {
    Offsets.clear();
    Frames.clear();
    auto Finish = [&] {
      Camera.Render(Offsets.data(), Frames.data(), static_cast<int>(Frames.size()));
      for (int k = k0; k < k0 + static_cast<int>(Frames.size()); ++k)
        if (k % 10 == 0) ReportEmulProgress("Emule frame", Channel, FramePercent(k, n), 0);
    };
    try {
      for (int k = k0; k < std::min(n, k0 + TSceneRenderer::kBatchFrames); ++k) {
        Offsets.push_back(dir * Travel[k]);
        Frames.push_back(Video.AddFrame());
      }
    } catch (...) {
      // The offset is pushed before AddFrame, so a throw there leaves one offset without a frame;
      // dropping it pairs the lists again.
      Offsets.resize(Frames.size());
      Finish();
      throw;
    }
    Finish();
  }
}

// The clean train's frames cut from a strip of the track four frames wide, painted a frame's
// width at a time on one canvas and painted anew when a frame leaves it (its window centred on
// that frame): the painting at an offset is the painting at another shifted by their difference
// (every shape's rows and edges depend only on its box's corners, exact integers, less the
// offset, and each canvas clips at its own edges), so a frame cut from the strip is the frame
// painted at its own offset, and a train moving a few pixels a frame is painted once every few
// dozen frames instead of every frame.
class TCleanStrip {
 public:
  TCleanStrip(const TWheelList& Wheels, const TConstructiveList& Constructive)
      : FWheels(Wheels),
        FConstructive(Constructive),
        FLevels(size_t{kFrameHeight} * kStripColumns) {}

  // Writes the frame of the train at offset into Frame.
  void Paint(int32_t offset, T320x240x16bit& Frame) {
    const int64_t First = -int64_t{offset};  // the track column the frame's column 0 shows
    if (!FPainted || First < FX0 || First + kFrameWidth > FX0 + kStripColumns)
      PaintStrip(First - (kStripColumns - kFrameWidth) / 2);
    LevelsToFrame(FLevels.data() + (First - FX0), kStripColumns, Frame);
  }

 private:
  static constexpr int kStripColumns = 4 * kFrameWidth;

  // Track columns X0 .. X0 + kStripColumns - 1; canvas column x of part i shows track column
  // X0 + 320 i + x, the painting at offset -(X0 + 320 i). Offsets stay within 32 bits: the
  // track is at most INT_MAX columns long with a frame's width of empty track at either end.
  void PaintStrip(int64_t X0) {
    const auto Canvas = std::make_unique<TGreyCanvas>();
    for (int i = 0; i < kStripColumns / kFrameWidth; ++i) {
      const int64_t Offset = -(X0 + int64_t{kFrameWidth} * i);
      PaintTrainCanvas(
          *Canvas, FWheels, FConstructive,
          static_cast<int32_t>(std::clamp<int64_t>(Offset, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max())));
      for (int y = 0; y < kFrameHeight; ++y)
        std::memcpy(FLevels.data() + y * kStripColumns + i * kFrameWidth, Canvas->Row(y),
                    kFrameWidth);
    }
    FX0 = X0;
    FPainted = true;
  }

  const TWheelList& FWheels;
  const TConstructiveList& FConstructive;
  std::vector<uint8_t> FLevels;  // picture row y at y * kStripColumns
  int64_t FX0 = 0;
  bool FPainted = false;
};

}  // namespace

int VirtualTrainLength(TDirection Direction, int WagCount) {
  // Both lead-ins are taken off first, so the sum below cannot overflow; a 32-bit int allows
  // 1,761,675 wagons.
  constexpr int kMaxWagons = (std::numeric_limits<int>::max() - 2 * kTrackLeadIn) / kWagonLength;
  if (WagCount < 0)
    throw std::invalid_argument("Virtual train: the wagon count must not be negative, got " +
                                std::to_string(WagCount));
  if (WagCount > kMaxWagons)
    throw std::invalid_argument("Virtual train: " + std::to_string(WagCount) +
                                " wagons make a track too long; at most " +
                                std::to_string(kMaxWagons) + " wagons");
  // Must match the walk in LayOutVirtualTrain, since the frame count rests on this value. One
  // wagon ends at 320 + 1219 + 320 = 1859 right to left, and at -(1219 + 320) = -1539 left to
  // right, where the walk starts at 0.
  const int Start = Dir(Direction) > 0 ? kTrackLeadIn : 0;
  return Start + Dir(Direction) * (WagCount * kWagonLength + kTrackLeadIn);
}

int VirtualTrainFrameCount(TDirection Direction, int WagCount, int Speed, int SpeedEnd) {
  // The generator's own travel, one entry a frame: 4 bytes a frame beside the frame's 153,600.
  const int TrainLength = VirtualTrainLength(Direction, WagCount);
  return static_cast<int>(SceneTravel(TrainLength, Speed, SpeedEnd).size());
}

uint64_t VirtualTrainVideoBytes(int Speed, int WagCount, int SpeedEnd) {
  return uint64_t(VirtualTrainFrameCount(dRight2Left, WagCount, Speed, SpeedEnd)) * kFrameBytes;
}

TWheelData MakeIdealWheel(int axel, int X, double Yin, int D, int car, TTrainRandom& Random) {
  TWheelData W;
  W.axel = axel;
  W.X = X;
  W.R = D * 0.5;
  const double Centre = (kFrameHeight - 1) - Yin;  // picture row of the centre
  // Only Y gets the half row; Rect stays around Centre. Yin = 90.5 gives Centre 148.5, and Y 149
  // for axle 1 but 148.5 for axle 2.
  W.Y = Centre + (axel % 2) * 0.5;
  // Each edge is rounded on its own, so the box can be a pixel off D: X = 442 and R = 50.5 give
  // 391.5 and 492.5, rounded to 392 and 492, a width of 100 for D = 101.
  W.Rect = TRect{RoundToInt(X - W.R), RoundToInt(Centre - W.R), RoundToInt(X + W.R),
                 RoundToInt(Centre + W.R)};
  W.WheelTemp = 100 + Random.Next(100);
  W.BuksaTemp = W.WheelTemp + Random.Next(20) + 1;
  W.car = car;
  return W;
}

int LayOutVirtualTrain(TWheelList& Wheels, TConstructiveList& Constructive, TDirection Direction,
                       int WagCount, int Diameter, int RailLine, TTrainRandom& Random) {
  const int dir = Dir(Direction);
  int p = dir > 0 ? kTrackLeadIn : 0;
  for (int w = 1; w <= WagCount; ++w) {
    TRect Body;
    Body.Top = RailLine + kBodyHighOverRail;  // frame rows for now
    Body.Bottom = RailLine + kBodyLowOverRail;
    p += kWagonToAxle1 * dir;
    // Left to right, Left ends up greater than Right, which FillRect accepts. The first
    // right-to-left wagon has axles at 442, 562, 1297 and 1417 and its body from 382 to 1477.
    Body.Left = p - kBodyOverhang * dir;
    AddIdealWheel(Wheels, 1, p, Diameter, RailLine, w, Random);
    p += kBogieBase * dir;
    AddIdealWheel(Wheels, 2, p, Diameter, RailLine, w, Random);
    p += kBogieSpacing * dir;
    AddIdealWheel(Wheels, 3, p, Diameter, RailLine, w, Random);
    p += kBogieBase * dir;
    Body.Right = p + kBodyOverhang * dir;
    AddIdealWheel(Wheels, 4, p, Diameter, RailLine, w, Random);
    Body.Top = PictureRow(Body.Top);
    Body.Bottom = PictureRow(Body.Bottom);
    Constructive.Add(MakeConstructiveInfo(80 + Random.Next(20), Body));
    p += kAxle4ToWagonEnd * dir;
  }
  return p + kTrackLeadIn * dir;
}

void PaintTrainCanvas(TGreyCanvas& Canvas, const TWheelList& Wheels,
                      const TConstructiveList& Constructive, int32_t offset) {
  Canvas.Fill(0);
  for (int i = 0; i < Wheels.Count(); ++i) {
    const TWheelData& W = *Wheels.Item(i);
    Canvas.FillEllipse(ShiftRectX(W.Rect, offset), GreyLevel(W.WheelTemp));
    // Centred on W.Y rather than on the middle of Rect, so the half-row shift of odd axles moves
    // the axle box but not the disc.
    Canvas.FillEllipse(ShiftRectX(RectAroundPoint(W.X, W.Y, kAxleBoxShare * W.R), offset),
                       GreyLevel(W.BuksaTemp));
  }
  for (int i = 0; i < Constructive.Count(); ++i) {
    const TConstructiveInfo& Body = *Constructive.Item(i);
    Canvas.FillRect(ShiftRectX(Body.Rect, offset), GreyLevel(Body.Temperature));
  }
}

void PaintTrainFrame(TVideo& Video, const TWheelList& Wheels, const TConstructiveList& Constructive,
                     int32_t offset) {
  // The canvas is allocated and painted before AddFrame, so a failed canvas allocation leaves no
  // unpainted frame in the video.
  auto Canvas = std::make_unique<TGreyCanvas>();
  PaintTrainCanvas(*Canvas, Wheels, Constructive, offset);
  CanvasToFrame(*Canvas, *Video.AddFrame());
}

void GenerateVirtualTrain(const TVirtualTrainRequest& Request, TVirtualTrain& Train) {
  const TSceneOptions& Scene = Request.Scene;
  const TDirection Direction = Request.Direction;
  const uint32_t Seed = Request.Seed;
  const uint8_t Channel = Request.Channel;
  // Refuses bad arguments before any change.
  const std::vector<int32_t> Travel =
      SceneTravel(VirtualTrainLength(Direction, Request.WagCount), Request.Speed, Scene.SpeedEnd);
  if (Scene.InjectsFaults())  // refuses bad faults
    ChooseFaults(Scene, Seed, Channel, 4 * Request.WagCount);
  ReportEmulProgress("Emule start", Channel, 0, 0);
  Train.Video = std::make_unique<TVideo>();
  Train.Wheels = std::make_unique<TWheelList>();
  Train.Constructive = std::make_unique<TConstructiveList>();
  TVideo& Video = *Train.Video;
  TWheelList& Wheels = *Train.Wheels;
  TConstructiveList& Constructive = *Train.Constructive;
  TTrainRandom Random(Seed);
  Train.TrainLength = LayOutVirtualTrain(Wheels, Constructive, Direction, Request.WagCount,
                                         Request.Diameter, Request.RailLine, Random);
  const std::vector<TInjectedFault> Faults = ChooseFaults(Scene, Seed, Channel, Wheels.Count());
  ApplyFaults(Wheels, Faults);
  Train.Injected = Faults;
  const int n = static_cast<int>(Travel.size());
  Video.Reserve(n);  // the whole video in one block
  // The train moves toward lower columns when it travels right to left; |offset| stays below
  // |TrainLength|, so it fits 32 bits.
  const int32_t dir = -Dir(Direction);
  Train.TrueTravel.resize(n);
  for (int k = 0; k < n; ++k) Train.TrueTravel[k] = dir * Travel[k];
  if (!Scene.PaintsPlain()) {
    TSceneRenderer Camera(Scene, Seed, Channel, Wheels, Constructive, Request.RailLine, Faults);
    RenderCameraFrames(Camera, Video, Travel, dir, Channel);
    return;
  }
  TCleanStrip Strip(Wheels, Constructive);
  for (int k = 0; k < n; ++k) {
    Strip.Paint(dir * Travel[k], *Video.AddFrame());
    if (k % 10 == 0) ReportEmulProgress("Emule frame", Channel, FramePercent(k, n), 0);
  }
}

int GenerateVirtualTrain(const TVirtualTrainRequest& Request, TTaskResults& Task) {
  // The task's train goes through the generation and comes back: replaced, as it was when the
  // request is refused, or with the frames painted so far when memory ran out. Its old video is
  // freed before the new one is painted.
  TVirtualTrain Train{std::move(Task.Video),        std::move(Task.Wheels),
                      std::move(Task.Constructive), 0,
                      std::move(Task.TrueTravel),   std::move(Task.InjectedFaults)};
  const auto GiveBack = [&] {
    Task.Video = std::move(Train.Video);
    Task.Wheels = std::move(Train.Wheels);
    Task.Constructive = std::move(Train.Constructive);
    Task.TrueTravel = std::move(Train.TrueTravel);
    Task.InjectedFaults = std::move(Train.Injected);
  };
  try {
    GenerateVirtualTrain(Request, Train);
  } catch (...) {
    GiveBack();
    throw;
  }
  GiveBack();
  return Train.TrainLength;
}

}  // namespace orvo
