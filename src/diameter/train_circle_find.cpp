#include "diameter/train_circle_find.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "diameter/circle_search.h"
#include "diameter/circle_workspace.h"
#include "diameter/precise_circle.h"
#include "diameter/wheel_sampling.h"
#include "shell/rounding.h"
#include "shell/stage_messages.h"
#include "shell/text_format.h"
#include "speed/frame_statistics.h"

namespace orvo {

namespace {

constexpr const char* kDiameterProgressText = "Wheel diameter frame";
constexpr int kAroundRows = 3;     // FindCircleAround moves the rail row by up to 3 per wheel
constexpr int kProgressEvery = 5;  // wheels between two progress reports

int WheelCount(const TTaskResults& Task) {
  return Task.Wheels ? Task.Wheels->Count() : 0;
}

// Every wheel must stand in a frame of the video; checked before any wheel is touched.
void CheckWheelFrames(const TTaskResults& Task, int n) {
  if (n > 0 && !Task.Video)
    throw std::invalid_argument(Format("Diameter: %d wheels but no video", n));
  for (int i = 0; i < n; ++i) {
    const int32_t Frame = Task.Wheels->Item(i)->Frame;
    if (Frame < 0 || Frame >= Task.Video->Count())
      throw std::invalid_argument(
          Format("Diameter: wheel %d stands in frame %d, outside the video's %d frames", i, Frame,
                 Task.Video->Count()));
  }
}

uint8_t ProgressPercent(int i, int n) {
  return static_cast<uint8_t>(RoundToInt((i + 1) * 100.0 / n));
}

}  // namespace

TCenterWheelIn DiameterSearchWindow(const TTaskResults& Task) {
  if (Task.Diameter < kFirstRingDiameter || Task.Diameter > kLastRingDiameter)
    throw std::invalid_argument(
        Format("Diameter: the nominal wheel diameter %d lies outside %d..%d", Task.Diameter,
               kFirstRingDiameter, kLastRingDiameter));
  TCenterWheelIn Window;
  Window.FirstLine = static_cast<int16_t>(Task.RailLine);
  Window.MinDiameter = static_cast<int16_t>(Task.Diameter);
  Window.MaxDiameter = static_cast<int16_t>(RoundToInt(1.4 * Task.Diameter));
  return Window;
}

TTrainCircleFind::TTrainCircleFind(PTaskResults Task) : TStageWorker(Task, kStageDiameter) {
  Start();
}

TTrainCircleFind::~TTrainCircleFind() {
  WaitFor();
}

namespace {

// The precise measurement of every wheel. A wheel it cannot read keeps the ring search's result:
// taken here (mbFailed), or left to the ring search's own pass.
void MeasurePreciseWheels(const TCircleWorkspace& Workspace, TTaskResults& Task, int n,
                          TCenterWheelIn Window, const TRailRows& Rows) {
  const TPreciseWindow Precise = PreciseSearchWindow(Task);
  Task.PreciseWheels.assign(static_cast<size_t>(n), TPreciseWheel{});
  auto Difference = std::make_unique<T320x240x16bit>();
  for (int i = 0; i < n; ++i) {
    TPreciseWheel& P = Task.PreciseWheels[static_cast<size_t>(i)];
    P.Wheel = Task.Wheels->Get(i);
    const TPreciseResult R =
        MeasureWheelPrecise(Workspace, *Task.Video, Task.AVGImg, Task.speed, P.Wheel, Precise);
    P.Measured = R.Measured;
    P.Frames = R.Frames;
    if (R.Measured != mbFailed) {
      P.Wheel.X = R.X;
      P.Wheel.Y = R.Y;
      P.Wheel.R = R.R;
      P.Wheel.WheelTemp = R.WheelTemp;
      P.Wheel.BuksaTemp = R.BuksaTemp;
      continue;
    }
    // The ring search from the rail row.
    const T320x240x16bit& Frame = *Task.Video->GetPFrame(P.Wheel.Frame);
    FrameAbsDifference(*Difference, Frame, Task.AVGImg);
    Window.FirstLine =
        static_cast<int16_t>(std::clamp<int>(Task.RailLine, Rows.Lowest, Rows.Highest));
    const TCircleResult Found = FindCircleAround(Workspace, *Difference, Window);
    P.Wheel.X = Found.X;
    P.Wheel.Y = Found.Y;
    P.Wheel.R = Found.D * 0.5;
    const double Yc = (kFrameHeight - 1) - P.Wheel.Y;
    P.Wheel.BuksaTemp = AxleBoxTemperature(Frame, P.Wheel.X, Yc, P.Wheel.R);
    P.Wheel.WheelTemp = WheelTemperature(Frame, P.Wheel.X, Yc, P.Wheel.R);
  }
}

}  // namespace

void TTrainCircleFind::Execute() {
  const std::shared_ptr<const TCircleWorkspace> Workspace = CircleWorkspace();
  TCenterWheelIn Window = DiameterSearchWindow(*Task);
  // The rail rows whose seven-row search keeps every ring point inside the frame; the window
  // is brought back into them before each wheel (it moves by up to 3 rows per wheel).
  const TRailRows Rows = RailRowLimits(*Workspace, Window, kAroundRows);
  int n = WheelCount(*Task);
  CheckWheelFrames(*Task, n);
  const uint8_t Channel = Task->ChannelNum;
  Task->PreciseWheels.clear();
  Task->CircleMarks.clear();
  Task->CircleMarks.reserve(static_cast<size_t>(n));
  const TCircleMethod Method = Task->CircleMethod;
  if (Method != cmFaithful) MeasurePreciseWheels(*Workspace, *Task, n, Window, Rows);
  if (Method == cmPrecise) {
    // The precise results become the wheels; each found circle is its frame's mark, its
    // outline centred on the sub-pixel centre.
    for (int i = 0; i < n; ++i) {
      const TWheelData& Wheel = Task->PreciseWheels[static_cast<size_t>(i)].Wheel;
      Task->Wheels->Put(i, Wheel);
      Task->CircleMarks.push_back(
          {Wheel.Frame, Wheel.X - 0.5, (kFrameHeight - 0.5) - Wheel.Y, Wheel.R, false});
      if (i % kProgressEvery == 0)
        ReportDiameterProgress(kDiameterProgressText, Channel, ProgressPercent(i, n),
                               Task->TrainNumber);
    }
    n = 0;  // the ring search below has nothing left to do
  }

  auto Difference = std::make_unique<T320x240x16bit>();
  for (int i = 0; i < n; ++i) {
    TWheelData Wheel = Task->Wheels->Get(i);
    const T320x240x16bit& Frame = *Task->Video->GetPFrame(Wheel.Frame);
    FrameAbsDifference(*Difference, Frame, Task->AVGImg);
    Window.FirstLine =
        static_cast<int16_t>(std::clamp<int>(Window.FirstLine, Rows.Lowest, Rows.Highest));
    const TCircleResult Found = FindCircleAround(*Workspace, *Difference, Window);
    Wheel.X = Found.X;
    Wheel.Y = Found.Y;
    Wheel.R = Found.D * 0.5;
    const double Yc = (kFrameHeight - 1) - Wheel.Y;  // the centre's frame row
    Wheel.BuksaTemp = AxleBoxTemperature(Frame, Wheel.X, Yc, Wheel.R);
    Wheel.WheelTemp = WheelTemperature(Frame, Wheel.X, Yc, Wheel.R);
    Task->Wheels->Put(i, Wheel);
    // The mark shows the sampled tread area and the circle over the shown frame.
    Task->CircleMarks.push_back({Wheel.Frame, Wheel.X, Yc, Wheel.R, true});
    if (i % kProgressEvery == 0)
      ReportDiameterProgress(kDiameterProgressText, Channel, ProgressPercent(i, n),
                             Task->TrainNumber);
  }
  ReportDiameterProgress("", Channel, 100, 0);
  ReportStageDone(kStageDiameter, "Stop find circle", Channel, Task->TrainNumber);
}

}  // namespace orvo
