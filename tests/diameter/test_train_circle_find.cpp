#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "diameter/circle_workspace.h"
#include "diameter/train_circle_find.h"
#include "diameter/wheel_sampling.h"
#include "diameter_test_support.h"
#include "shell/grid_tables.h"
#include "shell/message_queue.h"
#include "shell/stage_messages.h"
#include "speed/frame_statistics.h"

namespace orvo {
namespace {

using testing::At;
using testing::PaintDisc;
using testing::SharedWorkspace;

constexpr uint16_t kWheelLevel = 120, kAxleBoxLevel = 200;

struct TRecorded {
  unsigned Msg;
  TTrainMassageInfo Info;
};

// A wheel painted into a frame: a disc of diameter D standing on frame row Rail at Column,
// with a hotter axle box of radius 16 around its centre.
struct TPaintedWheel {
  int Frame, Column, Rail, D;
  double CentreRow() const { return Rail + D * 0.5; }
};

uint16_t Background(int Row, int Column) {
  return uint16_t(20 + (Row + 2 * Column) % 5);
}

class DiameterStage : public ::testing::Test {
 protected:
  DiameterStage() { BuildCircleWorkspace(); }

  // A video of FrameCount background frames with the wheels painted in, the background as the
  // average image, and one wheel record per painted wheel (as recognition leaves them).
  void MakeTask(int FrameCount, const std::vector<TPaintedWheel>& Wheels, int RailLine) {
    Task.Video = std::make_unique<TVideo>();
    Task.Wheels = std::make_unique<TWheelList>();
    for (int Row = 0; Row < kFrameHeight; ++Row)
      for (int Column = 0; Column < kFrameWidth; ++Column)
        At(Task.AVGImg, Row, Column) = Background(Row, Column);
    for (int f = 0; f < FrameCount; ++f) Task.Video->Add(Task.AVGImg);
    for (size_t i = 0; i < Wheels.size(); ++i) {
      const TPaintedWheel& P = Wheels[i];
      T320x240x16bit& Frame = *Task.Video->GetPFrame(P.Frame);
      PaintDisc(Frame, P.Column, P.CentreRow(), P.D * 0.5, kWheelLevel);
      PaintDisc(Frame, P.Column, P.CentreRow(), 16, kAxleBoxLevel);
      Task.Wheels->Add(MakeWheelData(P.Column + 1.5, 100, 30, 4.5, 1 + int(i) / 4, 3,
                                     1 + int(i) % 4, P.Frame, P.Frame - 2, P.Frame + 2, 0, 0, 0,
                                     0));
    }
    PaintedFrames.clear();
    for (int f = 0; f < FrameCount; ++f) PaintedFrames.push_back(*Task.Video->GetPFrame(f));
    Task.FramesCount = FrameCount;
    Task.RailLine = RailLine;
    Task.Diameter = 60;
    Task.ChannelNum = 1;
    Task.TrainNumber = 7;
  }

  // Runs the stage to its end, collecting every message it sends.
  std::vector<TRecorded> RunStage() {
    std::vector<TRecorded> Got;
    TMessageQueueWindow Queue([&](unsigned Msg, PTrainMassageInfo Info) {
      Got.push_back({Msg, *Info});
    });
    SetProgressWindow(&Queue);
    SetMainWindow(&Queue);
    {
      TTrainCircleFind Worker(&Task);
      const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while ((Got.empty() || Got.back().Msg == WM_STAGE_PROGRESS) &&
             std::chrono::steady_clock::now() < Deadline)
        Queue.ProcessMessages(std::chrono::milliseconds(20));
    }
    Queue.ProcessMessages();
    SetProgressWindow(nullptr);
    SetMainWindow(nullptr);
    return Got;
  }

  // Every wheel record holds its painted wheel, its temperatures and its untouched fields.
  void ExpectWheelsFound(const std::vector<TPaintedWheel>& Painted) {
    ASSERT_EQ(Task.Wheels->Count(), int(Painted.size()));
    for (size_t i = 0; i < Painted.size(); ++i) {
      SCOPED_TRACE(i);
      const TPaintedWheel& P = Painted[i];
      const TWheelData W = Task.Wheels->Get(int(i));
      EXPECT_EQ(W.X, P.Column);
      EXPECT_EQ(W.Y, 239 - P.CentreRow());
      EXPECT_EQ(W.R, P.D * 0.5);
      EXPECT_EQ(W.WheelTemp, kWheelLevel);
      EXPECT_EQ(W.BuksaTemp, kAxleBoxLevel);
      const TWheelData Before =
          MakeWheelData(P.Column + 1.5, 100, 30, 4.5, 1 + int(i) / 4, 3, 1 + int(i) % 4, P.Frame,
                        P.Frame - 2, P.Frame + 2, 0, 0, 0, 0);
      EXPECT_EQ(W.Rect, Before.Rect);
      EXPECT_EQ(W.Xdelta, 4.5);
      EXPECT_EQ(W.car, Before.car);
      EXPECT_EQ(W.axel, Before.axel);
      EXPECT_EQ(W.wagtype, 3);
      EXPECT_EQ(W.Frame, P.Frame);
      EXPECT_EQ(W.FrameStart, P.Frame - 2);
      EXPECT_EQ(W.FrameStop, P.Frame + 2);
      EXPECT_EQ(W.TormozTemp, 0);
      // The wheel's mark is recorded, not drawn: the stored frame is as painted. Drawn over a
      // copy, the tread area and the outline are 255, the axle box and the background outside
      // the wheel are not.
      ASSERT_EQ(Task.CircleMarks.size(), Painted.size());
      EXPECT_EQ(Task.CircleMarks[i], (TCircleMark{P.Frame, W.X, P.CentreRow(), W.R, true}));
      EXPECT_TRUE(*Task.Video->GetPFrame(P.Frame) == PaintedFrames[size_t(P.Frame)]);
      auto Shown = std::make_unique<T320x240x16bit>(PaintedFrames[size_t(P.Frame)]);
      DrawCircleMarks(SharedWorkspace().Outline, {Task.CircleMarks[i]}, *Shown);
      const T320x240x16bit& Frame = *Shown;
      const int Centre = RoundToInt(P.CentreRow()), r = RoundToInt(P.D * 0.5);
      EXPECT_EQ(Frame[P.Rail * 320 + P.Column], 255);            // lowest point
      EXPECT_EQ(Frame[(P.Rail + 3) * 320 + P.Column + 5], 255);  // tread area
      EXPECT_EQ(Frame[Centre * 320 + P.Column + r], 255);        // outline at 0 degrees
      EXPECT_EQ(Frame[RoundToInt(P.CentreRow() + r) * 320 + P.Column], 255);  // at 90 degrees
      EXPECT_EQ(Frame[Centre * 320 + P.Column], kAxleBoxLevel);
      EXPECT_EQ(Frame[(Centre + r + 3) * 320 + P.Column], Background(Centre + r + 3, P.Column));
    }
  }

  TTaskResults Task;
  std::vector<T320x240x16bit> PaintedFrames;
};

TEST_F(DiameterStage, FindsEveryWheelAndReportsProgressEveryFiveWheels) {
  // The rail row wanders by up to 3 rows from wheel to wheel, as the search can follow it.
  const std::vector<TPaintedWheel> Painted = {
      {0, 100, 52, 70}, {1, 160, 55, 60}, {2, 200, 53, 84},  {3, 120, 50, 64},
      {4, 230, 47, 60}, {5, 90, 45, 66},  {6, 160, 48, 72},  {7, 140, 51, 61},
      {8, 180, 54, 80}, {9, 110, 57, 62}, {10, 150, 59, 76}, {11, 170, 56, 68}};
  MakeTask(12, Painted, 50);
  const std::vector<TRecorded> Got = RunStage();
  ExpectWheelsFound(Painted);

  const struct {
    unsigned Msg;
    const char* Text;
    int Percent, TrainNum;
  } Expected[] = {{WM_STAGE_PROGRESS, "Wheel diameter frame", 8, 7},
                  {WM_STAGE_PROGRESS, "Wheel diameter frame", 50, 7},
                  {WM_STAGE_PROGRESS, "Wheel diameter frame", 92, 7},
                  {WM_STAGE_PROGRESS, "", 100, 0},
                  {WM_STAGE_DONE, "Stop find circle", 100, 7}};
  ASSERT_EQ(Got.size(), std::size(Expected));
  for (size_t i = 0; i < Got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Got[i].Msg, Expected[i].Msg);
    EXPECT_EQ(Got[i].Info.ModuleName, "DIAMETER FIND");
    EXPECT_EQ(Got[i].Info.LogMessage, Expected[i].Text);
    EXPECT_EQ(Got[i].Info.PercentComplete, Expected[i].Percent);
    EXPECT_EQ(Got[i].Info.Channel, 1);
    EXPECT_EQ(Got[i].Info.TrainNum, Expected[i].TrainNum);
  }
}

TEST_F(DiameterStage, KeepsTheSearchInsideTheFrameNearItsEdges) {
  // A rail line above the highest usable row (144 for diameters 60..84) and wheels standing
  // on row 147, the highest the rings can reach; then one below the lowest (11), wheels on 8.
  const std::vector<TPaintedWheel> High = {{0, 160, 147, 84}, {1, 120, 147, 70}, {2, 200, 147, 60}};
  MakeTask(3, High, 150);
  ASSERT_EQ(RunStage().back().Msg, WM_STAGE_DONE);
  ExpectWheelsFound(High);

  const std::vector<TPaintedWheel> Low = {{0, 160, 8, 60}, {1, 100, 8, 84}};
  MakeTask(2, Low, -20);
  ASSERT_EQ(RunStage().back().Msg, WM_STAGE_DONE);
  ExpectWheelsFound(Low);
}

// No measurement sees a mark: a second wheel in the same frame is read from the frame as
// painted, and so is every wheel of a second run of the stage.
TEST_F(DiameterStage, NoWheelSeesTheMarksOfAnother) {
  MakeTask(1, {{0, 150, 50, 70}}, 50);
  Task.Wheels->Add(Task.Wheels->Get(0));
  const std::vector<TWheelData> Recognised = WheelsOf(Task.Wheels.get());
  ASSERT_EQ(RunStage().back().Msg, WM_STAGE_DONE);
  const TWheelData First = Task.Wheels->Get(0), Second = Task.Wheels->Get(1);
  EXPECT_EQ(First.WheelTemp, kWheelLevel);
  EXPECT_EQ(First.BuksaTemp, kAxleBoxLevel);
  EXPECT_EQ(First.R, 35);
  EXPECT_EQ(Second, First);
  ASSERT_EQ(Task.CircleMarks.size(), 2u);
  EXPECT_EQ(Task.CircleMarks[1], Task.CircleMarks[0]);

  const std::vector<TCircleMark> Marks = Task.CircleMarks;
  for (int i = 0; i < 2; ++i) Task.Wheels->Put(i, Recognised[size_t(i)]);
  ASSERT_EQ(RunStage().back().Msg, WM_STAGE_DONE);
  EXPECT_EQ(Task.Wheels->Get(0), First);
  EXPECT_EQ(Task.Wheels->Get(1), First);
  EXPECT_EQ(Task.CircleMarks, Marks);  // the run's own marks, not added to the first run's
  EXPECT_TRUE(*Task.Video->GetPFrame(0) == PaintedFrames[0]);
}

TEST_F(DiameterStage, AnEmptyWheelListGivesOnlyTheFinalReports) {
  MakeTask(2, {}, 50);
  for (bool NoList : {false, true}) {
    if (NoList) Task.Wheels.reset();
    const std::vector<TRecorded> Got = RunStage();
    ASSERT_EQ(Got.size(), 2u);
    EXPECT_EQ(Got[0].Info.PercentComplete, 100);
    EXPECT_EQ(Got[0].Info.LogMessage, "");
    EXPECT_EQ(Got[1].Msg, WM_STAGE_DONE);
  }
}

TEST_F(DiameterStage, BadInputFailsTheStageBeforeAnythingChanges) {
  const struct {
    const char* Case;
    int Diameter, WheelFrame;
    bool Video;
    const char* Error;
  } Cases[] = {
      {"frame beyond the video", 60, 3, true,
       "Diameter: wheel 1 stands in frame 3, outside the video's 3 frames"},
      {"negative frame", 60, -1, true,
       "Diameter: wheel 1 stands in frame -1, outside the video's 3 frames"},
      {"no video", 60, 0, false, "Diameter: 2 wheels but no video"},
      {"nominal diameter", 30, 0, true,
       "Diameter: the nominal wheel diameter 30 lies outside 40..120"},
      {"diameters not prepared", 100, 0, true,
       "Circle search diameters 100..140: only 40..120 are prepared"},
      {"columns", 80, 0, true,
       "Circle search columns 64..256 with diameters 80..112 reach outside the frame"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Case);
    MakeTask(3, {{0, 150, 50, 70}}, 50);
    TWheelData Extra = Task.Wheels->Get(0);
    Extra.Frame = C.WheelFrame;
    Task.Wheels->Add(Extra);
    Task.Diameter = C.Diameter;
    if (!C.Video) Task.Video.reset();
    const T320x240x16bit Frame0 = C.Video ? *Task.Video->GetPFrame(0) : T320x240x16bit{};
    const TWheelData Wheel0 = Task.Wheels->Get(0);
    const std::vector<TRecorded> Got = RunStage();
    ASSERT_EQ(Got.size(), 1u);
    EXPECT_EQ(Got[0].Msg, WM_STAGE_DONE);
    EXPECT_EQ(Got[0].Info.Outcome, soFailed);
    EXPECT_EQ(Got[0].Info.ModuleName, "DIAMETER FIND");
    EXPECT_EQ(Got[0].Info.LogMessage, C.Error);
    EXPECT_EQ(Task.Wheels->Get(0), Wheel0);
    if (C.Video) {
      EXPECT_TRUE(*Task.Video->GetPFrame(0) == Frame0);
    }
  }
}

TEST_F(DiameterStage, FailsClearlyWithoutTheWorkspace) {
  MakeTask(1, {{0, 150, 50, 70}}, 50);
  FreeCircleWorkspace();
  const std::vector<TRecorded> Got = RunStage();
  BuildCircleWorkspace();
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0].Msg, WM_STAGE_DONE);
  EXPECT_EQ(Got[0].Info.Outcome, soFailed);
  EXPECT_EQ(Got[0].Info.LogMessage, "The circle search workspace has not been built");
}

}  // namespace
}  // namespace orvo
