// The precise wheel measurement: its targets on virtual trains (diameter against the painted box,
// temperatures against the painted levels), its fallback and failures on frames where no edge can
// be read, and the diameter stage running it beside the ring search without changing that.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "diameter/circle_workspace.h"
#include "diameter/precise_circle.h"
#include "diameter/train_circle_find.h"
#include "diameter_test_support.h"
#include "emulator/virtual_train.h"
#include "shell/grid_tables.h"
#include "shell/message_queue.h"
#include "shell/stage_messages.h"
#include "speed/avg_img_construct.h"

namespace orvo {
namespace {

using testing::At;
using testing::PaintDisc;
using testing::SharedWorkspace;

// A virtual train as the diameter stage receives it: video, average image, the travel of every
// frame, and each ideal wheel placed in the frame where it stands nearest the middle column, its
// column off by Offset as recognition may leave it.
struct TTrain {
  TTrain(uint32_t Seed, int Wagons, int Speed) : Speed(Speed) {
    Task.RailLine = 50;
    Task.Diameter = 60;
    GenerateVirtualTrain({.WagCount = Wagons, .Seed = Seed, .Speed = Speed}, Task);
    Task.FramesCount = Task.Video->Count();
    ConstructAvgImg(Task, {});
    for (int k = 0; k < Task.FramesCount; ++k) Task.speed.push_back(-Speed * k);
    Ideal = WheelsOf(Task.Wheels.get());
  }
  TWheelData Recognised(int i, double Offset) const {
    TWheelData W = Ideal[static_cast<size_t>(i)];
    W.Frame = RoundToInt((W.X - 160) / Speed);
    W.X = IdealColumn(i, W.Frame) + Offset;
    return W;
  }
  double IdealColumn(int i, int Frame) const {
    return Ideal[static_cast<size_t>(i)].X - static_cast<double>(Speed) * Frame;
  }
  int Speed;
  TTaskResults Task;
  std::vector<TWheelData> Ideal;
};

TEST(PreciseMeasurement, ReadsEveryWheelOfATableOfTrainsWithinTheTargets) {
  BuildCircleWorkspace();
  const struct {
    uint32_t Seed;
    int Wagons, Speed;
  } Trains[] = {{1, 1, 3}, {2, 1, 20}, {3, 7, 7}, {4, 7, 12}, {5, 2, 20}};
  const double Offsets[] = {0, 3.4, -2.6, 1};  // recognised columns a few pixels off
  for (const auto& Train : Trains) {
    const TTrain T(Train.Seed, Train.Wagons, Train.Speed);
    const TPreciseWindow Window = PreciseSearchWindow(T.Task);
    for (int i = 0; i < static_cast<int>(T.Ideal.size()); ++i) {
      SCOPED_TRACE(::testing::Message()
                   << "seed " << Train.Seed << " speed " << Train.Speed << " wheel " << i);
      const TWheelData W = T.Recognised(i, Offsets[i % 4]);
      const TWheelData& I = T.Ideal[static_cast<size_t>(i)];
      const TPreciseResult R = MeasureWheelPrecise(SharedWorkspace(), *T.Task.Video, T.Task.AVGImg,
                                                   T.Task.speed, W, Window);
      ASSERT_EQ(R.Measured, mbPrecise);
      EXPECT_GE(R.Frames, Train.Speed <= 12 ? kPoolFrames : 2);
      const int Width = I.Rect.Right - I.Rect.Left, Height = I.Rect.Bottom - I.Rect.Top;
      EXPECT_NEAR(2 * R.R, Width, 0.3);
      if (Height % 2 == 0) {
        EXPECT_NEAR(2 * R.R, Height, 0.2);
      }
      EXPECT_NEAR(R.X, T.IdealColumn(i, W.Frame), 0.3);
      // The painted box's middle row, in picture coordinates; a wheel painted wider or narrower
      // than tall is fitted by a circle between the two, its centre up to half a row away.
      EXPECT_NEAR(R.Y, 0.5 * (I.Rect.Top + I.Rect.Bottom), Width == Height ? 0.3 : 0.75);
      EXPECT_NEAR(R.WheelTemp, I.WheelTemp, 0.5);
      EXPECT_NEAR(R.BuksaTemp, I.BuksaTemp, 0.5);
    }
  }
}

// A single frame video with a wheel of diameter 70 (level 150, axle box 180) standing on row 51
// at Column, a zero background, and the wagon body (level 90) from row Body up.
struct TOneWheel {
  TOneWheel(double Column, int Body) {
    Frame = std::make_unique<T320x240x16bit>();
    Background = std::make_unique<T320x240x16bit>();
    PaintDisc(*Frame, Column, 50.5 + 35, 35, 150);
    PaintDisc(*Frame, Column, 50.5 + 35, 12, 180);
    for (int y = Body; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth; ++x) At(*Frame, y, x) = At(*Background, y, x) = 90;
    Video.Add(*Frame);
    Wheel.X = Column + 0.5;
    Wheel.Frame = 0;
  }
  TPreciseResult Measure() const {
    return MeasureWheelPrecise(SharedWorkspace(), Video, *Background, {}, Wheel, Window);
  }
  std::unique_ptr<T320x240x16bit> Frame, Background;
  TVideo Video;
  TWheelData Wheel;
  TPreciseWindow Window;
};

TEST(PreciseMeasurement, ReadsADiscOfPixelCentresAsTheCircleTheySample) {
  // Pixel centres within 35 of an integer centre: a disc of diameter 70 sampled at the pixel
  // centres (its widest row spans 71 pixels, its diagonals less).
  const TOneWheel W(150, 96);
  const TPreciseResult R = W.Measure();
  ASSERT_EQ(R.Measured, mbPrecise);
  EXPECT_EQ(R.Frames, 1);  // no travel table: the wheel's own frame only
  EXPECT_NEAR(2 * R.R, 70, 0.5);
  EXPECT_NEAR(R.X, 150.5, 0.05);
  EXPECT_EQ(R.WheelTemp, 150);
  EXPECT_EQ(R.BuksaTemp, 180);
}

TEST(PreciseMeasurement, FallsBackOrFailsWhereNoEdgeCanBeRead) {
  {
    // A hot bar from the wheel's right flank to the frame's border: the row scans run out of the
    // frame, the ring score over the uncovered rows still finds the wheel.
    TOneWheel W(150, 96);
    for (int y = 70; y < 80; ++y)
      for (int x = 150; x < kFrameWidth; ++x) At(*W.Video.GetPFrame(0), y, x) = 150;
    TWheelCircle C;
    EXPECT_FALSE(FindWheelEdges(*W.Video.GetPFrame(0), *W.Background, W.Wheel.X, W.Window, C));
    const TPreciseResult R = W.Measure();
    EXPECT_EQ(R.Measured, mbFallback);
    EXPECT_NEAR(2 * R.R, 70, 2);
    EXPECT_NEAR(R.X, 150.5, 2);
    EXPECT_EQ(R.WheelTemp, 150);
  }
  struct TCase {
    const char* Name;
    double Column;  // where the wheel is painted
    double Hint;    // where recognition put it
    int Body;       // lowest covered row
    bool Flat;      // no wheel painted at all
  };
  const TCase Cases[] = {
      {"flat frame", 150, 150.5, 96, true},
      {"column beside the wheel", 150, 230.5, 96, false},
      {"wheel cut by the frame's border", 15, 15.5, 96, false},
      {"wheel covered above row 56", 150, 150.5, 56, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TOneWheel W(Case.Column, Case.Body);
    if (Case.Flat) *W.Video.GetPFrame(0) = *W.Background;
    W.Wheel.X = Case.Hint;
    const TPreciseResult R = W.Measure();
    EXPECT_NE(R.Measured, mbPrecise);
    if (Case.Flat) {
      EXPECT_EQ(R.Measured, mbFailed);
    }
  }
}

TEST(PreciseMeasurement, SampleMedianOfOddEvenAndEmptySets) {
  std::vector<uint16_t> Odd{5, 1, 9, 255, 3}, Even{4, 8, 2, 6}, Empty;
  EXPECT_EQ(SampleMedian(Odd), 5);
  EXPECT_EQ(SampleMedian(Even), 5);
  EXPECT_TRUE(std::isnan(SampleMedian(Empty)));
}

// The stage with each method on the same wheels of one virtual train.
class PreciseStage : public ::testing::Test {
 protected:
  static void Run(TTaskResults& Task) {
    bool Done = false;
    TMessageQueueWindow Queue([&](unsigned Msg, PTrainMassageInfo) {
      if (Msg == WM_STAGE_DONE) Done = true;
    });
    SetProgressWindow(&Queue);
    SetMainWindow(&Queue);
    {
      TTrainCircleFind Worker(&Task);
      const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!Done && std::chrono::steady_clock::now() < Deadline)
        Queue.ProcessMessages(std::chrono::milliseconds(20));
    }
    Queue.ProcessMessages();
    SetProgressWindow(nullptr);
    SetMainWindow(nullptr);
    ASSERT_TRUE(Done);
  }
  // A fresh copy of the train's task with its wheels as recognised.
  static void Prepare(const TTrain& T, TTaskResults& Task, TCircleMethod Method) {
    Task.Video = std::make_unique<TVideo>();
    for (int k = 0; k < T.Task.Video->Count(); ++k) Task.Video->Add(*T.Task.Video->GetPFrame(k));
    Task.FramesCount = T.Task.FramesCount;
    Task.AVGImg = T.Task.AVGImg;
    Task.speed = T.Task.speed;
    Task.RailLine = 50;
    Task.Diameter = 60;
    Task.CircleMethod = Method;
    Task.Wheels = std::make_unique<TWheelList>();
    for (int i = 0; i < static_cast<int>(T.Ideal.size()); ++i) {
      TWheelData W = T.Recognised(i, 2);
      W.R = 30;
      W.Y = 150;
      W.WheelTemp = W.BuksaTemp = 0;
      Task.Wheels->Add(W);
    }
  }
};

TEST_F(PreciseStage, BothMethodsLeaveTheRingSearchResultsAsTheyAreAndAddThePreciseOnes) {
  BuildCircleWorkspace();
  const TTrain T(6, 1, 7);
  TTaskResults Faithful, Both, Precise;
  Prepare(T, Faithful, cmFaithful);
  Prepare(T, Both, cmBoth);
  Prepare(T, Precise, cmPrecise);
  Run(Faithful);
  Run(Both);
  Run(Precise);
  EXPECT_TRUE(Faithful.PreciseWheels.empty());
  // The ring search's wheels and its marks are the same to the bit; the frames stay as they
  // were painted.
  EXPECT_EQ(WheelsOf(Both.Wheels.get()), WheelsOf(Faithful.Wheels.get()));
  EXPECT_EQ(Both.CircleMarks, Faithful.CircleMarks);
  ASSERT_EQ(Both.CircleMarks.size(), T.Ideal.size());
  ASSERT_EQ(Precise.CircleMarks.size(), T.Ideal.size());
  for (int k = 0; k < T.Task.Video->Count(); ++k)
    for (const TTaskResults* Task : {&Faithful, &Both, &Precise})
      ASSERT_EQ(*Task->Video->GetPFrame(k), *T.Task.Video->GetPFrame(k)) << "frame " << k;
  ASSERT_EQ(Both.PreciseWheels.size(), T.Ideal.size());
  ASSERT_EQ(Precise.PreciseWheels.size(), T.Ideal.size());
  for (size_t i = 0; i < T.Ideal.size(); ++i) {
    SCOPED_TRACE(i);
    const TPreciseWheel& P = Both.PreciseWheels[i];
    EXPECT_EQ(P.Measured, mbPrecise);
    // Both runs read the same frames: the same measurement, which alone becomes the wheel
    // record with the precise method (its mark an outline around the sub-pixel centre); the
    // fields recognition set stay.
    EXPECT_EQ(P.Wheel, Precise.PreciseWheels[i].Wheel);
    EXPECT_EQ(Precise.Wheels->Get(static_cast<int>(i)), P.Wheel);
    EXPECT_EQ(Precise.CircleMarks[i],
              (TCircleMark{P.Wheel.Frame, P.Wheel.X - 0.5, 239.5 - P.Wheel.Y, P.Wheel.R, false}));
    EXPECT_EQ(P.Wheel.Frame, T.Recognised(static_cast<int>(i), 0).Frame);
    EXPECT_EQ(P.Wheel.car, T.Ideal[i].car);
    EXPECT_NEAR(P.Wheel.WheelTemp, T.Ideal[i].WheelTemp, 0.5);
    EXPECT_NE(P.Wheel.R, Faithful.Wheels->Get(static_cast<int>(i)).R);
  }
}

}  // namespace
}  // namespace orvo
