#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/virtual_train.h"
#include "reference_painter.h"
#include "shell/message_queue.h"
#include "shell/rounding.h"

namespace orvo {
namespace {

// Counted in rows from the bottom of the picture: the wheels end at picture row 239 - 50 = 189,
// which their rectangles exclude.
constexpr int kRailLine = 50;
// The smallest diameter a generated wheel gets; the layout tests find 60 to 79.
constexpr int kDiameter = 60;

using TTrain = TVirtualTrain;

TTrain Generate(uint32_t Seed, int WagCount, int Speed, TDirection Direction = dRight2Left,
                uint8_t Channel = 0) {
  TTrain T;
  GenerateVirtualTrain({Direction, WagCount, kDiameter, kRailLine, Seed, Speed, Channel}, T);
  return T;
}

// FNV-1a 64 over every sample of every frame, low byte first.
uint64_t Digest(const TVideo& Video) {
  // The bytes are split off by mask and shift instead of being read from memory, so the digest
  // does not depend on the machine's byte order.
  uint64_t H = 0xcbf29ce484222325ull;
  for (int i = 0; i < Video.Count(); ++i)
    for (uint16_t S : *Video.GetPFrame(i))
      for (uint8_t Byte : {uint8_t(S & 0xFF), uint8_t(S >> 8)}) H = (H ^ Byte) * 0x100000001b3ull;
  return H;
}

// Rows are counted as stored, with row 0 at the bottom of the picture, and both ends are included:
// FromRow = ToRow = 51 checks samples 16320 to 16639, which is picture row 188.
bool AllZero(const T320x240x16bit& F, int FromRow = 0, int ToRow = kFrameHeight - 1) {
  for (int i = FromRow * kFrameWidth; i < (ToRow + 1) * kFrameWidth; ++i)
    if (F[i]) return false;
  return true;
}

// The direction alone decides the sign: speeds 7 and -7 both give -7 for dRight2Left and 7 for
// dLeft2Right.
int Step(TDirection Direction, int Speed) {
  return Direction == dRight2Left ? -std::abs(Speed) : std::abs(Speed);
}

::testing::AssertionResult FramesMatchReference(const TTrain& T, TDirection Direction, int Speed,
                                                int Every) {
  // Every = 3 on the default train's 1310 frames compares 437 of them, frames 0 to 1308.
  for (int k = 0; k < T.Video->Count(); k += Every) {
    // The reference paints from the train's own wheel and body lists, so a mismatch points to the
    // painting and not to the layout. The offset k * Step holds only for a constant speed.
    const T320x240x16bit Expected =
        reference::PaintTrainFrame(*T.Wheels, *T.Constructive, k * Step(Direction, Speed));
    if (*T.Video->GetPFrame(k) != Expected)
      return ::testing::AssertionFailure() << "frame " << k << " differs from the plain painting";
  }
  return ::testing::AssertionSuccess();
}

// Each draw first replaces the state by state * 134775813 + 1 modulo 2^32, then scales the new
// state to the range by taking the high half of a 64-bit product.
TEST(TrainRandom, IsTheLinearCongruentialGeneratorOnTheNewState) {
  TTrainRandom R(0);
  EXPECT_EQ(R.Next(20), 0u);  // (1 * 20) div 2^32
  EXPECT_EQ(R.State(), 1u);
  EXPECT_EQ(R.Next(100), 3u);  // 134775814 * 100 div 2^32
  EXPECT_EQ(R.State(), 134775814u);
  TTrainRandom Wrap(0xFFFFFFFFu);  // state wraps modulo 2^32
  Wrap.Next(1);
  EXPECT_EQ(Wrap.State(), 0xFFFFFFFFu * 134775813u + 1u);
  // S * 1000000 does not fit in 32 bits, so this case fails if the scaling is done in 32-bit
  // arithmetic.
  TTrainRandom Top(0x7FFFFFFFu);
  const uint32_t S = 0x7FFFFFFFu * 134775813u + 1u;
  EXPECT_EQ(Top.Next(1000000), uint32_t((uint64_t(S) * 1000000u) >> 32));
}

// The first two draws can be followed by hand: Next(20) gives 0, hence diameter 60 + 0, and
// Next(100) gives 3, hence wheel temperature 100 + 3. The length is 1219 for the wagon plus 640,
// two picture widths.
TEST(VirtualTrain, SeedZeroOneWagonGivesTheKnownWheelsAndBody) {
  TWheelList Wheels;
  TConstructiveList Bodies;
  TTrainRandom Random(0);
  EXPECT_EQ(LayOutVirtualTrain(Wheels, Bodies, dRight2Left, 1, kDiameter, kRailLine, Random), 1859);
  struct TExpected {
    int X, d, WheelTemp, BuksaTemp;
    // Y is 189 - d / 2, plus 0.5 on the odd axles: axle 1 has 189 - 30 + 0.5 = 159.5, axle 2 has
    // 189 - 32 = 157.
    double Y;
  } Expected[4] = {{442, 60, 103, 121, 159.5},
                   {562, 64, 127, 141, 157},
                   {1297, 66, 116, 124, 156.5},
                   {1417, 68, 108, 118, 155}};
  ASSERT_EQ(Wheels.Count(), 4);
  for (int a = 0; a < 4; ++a) {
    const TExpected& E = Expected[a];
    TWheelData W;
    W.X = E.X;
    W.Y = E.Y;
    W.R = E.d / 2.0;
    W.Rect = TRect{E.X - E.d / 2, 189 - E.d, E.X + E.d / 2, 189};
    W.car = 1;
    W.axel = a + 1;
    W.WheelTemp = E.WheelTemp;
    W.BuksaTemp = E.BuksaTemp;
    EXPECT_EQ(Wheels.Get(a), W) << "axle " << a + 1;  // every other field stays 0
  }
  ASSERT_EQ(Bodies.Count(), 1);
  // The body reaches 60 pixels beyond the outer axles: 442 - 60 = 382 and 1417 + 60 = 1477.
  EXPECT_EQ(Bodies.Get(0), MakeConstructiveInfo(81, TRect{382, 69, 1477, 144}));
}

// 13 draws per wagon, wagon after wagon: wagon 2 of a seed is wagon 1 of the state reached
// after 13 draws, 1219 pixels further on.
TEST(VirtualTrain, EachWagonTakesThirteenDrawsInOrder) {
  TWheelList Wheels, Next;
  TConstructiveList Bodies, NextBodies;
  TTrainRandom Random(987654321u);
  LayOutVirtualTrain(Wheels, Bodies, dRight2Left, 2, kDiameter, kRailLine, Random);
  TTrainRandom Advanced(987654321u);
  // The range passed to Next does not affect how the state advances, so any value would do here.
  for (int i = 0; i < 13; ++i) Advanced.Next(2);
  // A seed is simply the starting state, so a generator built from State() continues the same
  // sequence.
  TTrainRandom Second(Advanced.State());
  LayOutVirtualTrain(Next, NextBodies, dRight2Left, 1, kDiameter, kRailLine, Second);
  for (int a = 0; a < 4; ++a) {
    TWheelData W = Next.Get(a);
    W.X += kWagonLength;
    // Halves round to the even neighbour, so shifting the old rectangle would be wrong. With
    // diameter 61, X = 442 gives 412 to 472, but X = 1661 gives 1630 to 1692.
    W.Rect.Left = RoundToInt(W.X - W.R);  // odd diameters round the other way at odd X
    W.Rect.Right = RoundToInt(W.X + W.R);
    W.car = 2;
    EXPECT_EQ(Wheels.Get(4 + a), W);
  }
  TConstructiveInfo B = NextBodies.Get(0);
  B.Rect = ShiftRectX(B.Rect, kWagonLength);
  EXPECT_EQ(Bodies.Get(1), B);
  // Equal end states show that the second wagon took the same number of draws in both layouts.
  EXPECT_EQ(Random.State(), Second.State());
}

TEST(VirtualTrain, IdealWheelRectAndCentre) {
  struct TCase {
    int axel, X, D;
    TRect Rect;
    double Y;
  } Cases[] = {
      {1, 442, 61, {412, 128, 472, 189}, 159},    // odd D, even X: D - 1 wide
      {1, 443, 61, {412, 128, 474, 189}, 159},    // odd D, odd X: D + 1 wide
      {2, 442, 61, {412, 128, 472, 189}, 158.5},  // even axles are not lowered
      {3, 500, 60, {470, 129, 530, 189}, 159.5}, {4, 501, 79, {462, 110, 540, 189}, 149.5},
  };
  for (const TCase& K : Cases) {
    // A fresh generator for each case keeps the two temperature draws the same throughout the
    // table.
    TTrainRandom Random(0);
    // The centre height is passed counted from the bottom and comes back counted from the top: for
    // D = 61, 239 - 80.5 = 158.5, with 0.5 added on odd axles.
    const TWheelData W = MakeIdealWheel(K.axel, K.X, kRailLine + K.D / 2.0, K.D, 3, Random);
    EXPECT_EQ(W.Rect, K.Rect) << K.X << " " << K.D;
    EXPECT_EQ(W.Y, K.Y);
    EXPECT_EQ(W.R, K.D * 0.5);
    // The height is exactly D for odd diameters too; only the width depends on the parity of X.
    EXPECT_EQ(W.Rect.Top, 239 - kRailLine - K.D);
    EXPECT_EQ(W.Rect.Bottom, 239 - kRailLine);
    EXPECT_EQ(W.car, 3);
    EXPECT_EQ(W.WheelTemp, 100);  // the first two draws of seed 0 are both 0
    EXPECT_EQ(W.BuksaTemp, 101);
  }
}

// Right to left the length is 1219 per wagon plus 640; left to right it is the negative of 1219
// per wagon plus 320. The frame count is the length's magnitude divided by that of the speed, with
// halves rounded to even.
TEST(VirtualTrain, FrameCountsAndVideoBytes) {
  struct TCase {
    TDirection Direction;
    int WagCount, Speed, TrainLength, Frames;
  } Cases[] = {
      {dRight2Left, 7, 7, 9173, 1310},  // round(1310.43)
      {dRight2Left, 1, 1, 1859, 1859},
      {dRight2Left, 1, 60, 1859, 31},    // round(30.98)
      {dRight2Left, 1, 2, 1859, 930},    // 929.5 goes to the even neighbour
      {dRight2Left, 3, 2, 4297, 2148},   // 2148.5 as well
      {dRight2Left, 7, -7, 9173, 1310},  // the sign of the speed does not matter
      {dRight2Left, 0, 7, 640, 91},      // no wagons: the empty track
      {dRight2Left, 60, 1, 73780, 73780},
      {dLeft2Right, 7, 7, -8853, 1265},  // starts at 0: no lead-in before the first wagon
  };
  for (const TCase& K : Cases) {
    EXPECT_EQ(VirtualTrainLength(K.Direction, K.WagCount), K.TrainLength);
    EXPECT_EQ(VirtualTrainFrameCount(K.Direction, K.WagCount, K.Speed), K.Frames);
    TWheelList W;
    TConstructiveList C;
    TTrainRandom R(1);
    EXPECT_EQ(LayOutVirtualTrain(W, C, K.Direction, K.WagCount, kDiameter, kRailLine, R),
              K.TrainLength);
  }
  // Speed comes first here and the wagon count second, the reverse of VirtualTrainFrameCount. The
  // second call means 60 wagons at speed 1, whose byte count needs more than 32 bits.
  EXPECT_EQ(VirtualTrainVideoBytes(7, 7), 1310ull * 153600ull);
  EXPECT_EQ(VirtualTrainVideoBytes(1, 60), 73780ull * 153600ull);
}

// The admission before a generation reads VirtualTrainVideoBytes: it must be the video the
// generator then paints, frame for frame, whatever the speed profile.
TEST(VirtualTrain, VideoBytesAreTheGeneratedVideosForEverySpeedProfile) {
  struct TCase {
    int WagCount, Speed, SpeedEnd, Frames;
  } Cases[] = {
      {1, 7, 0, 266},    // constant: round(1859 / 7)
      {1, 7, 7, 266},    // an end speed equal to the start keeps it constant
      {1, 9, 1, 372},    // braking: round(2 * 1859 / 10), 1.8 times the 207 frames at 9
      {1, 1, 9, 372},    // accelerating
      {2, 3, 12, 410},   // round(2 * 3078 / 15) = round(410.4)
      {1, -7, 0, 266},   // the sign of the speed does not matter
      {1, -9, -1, 372},  // braking at negative speeds
      {1, -2, -6, 465},  // round(2 * 1859 / 8) = round(464.75)
  };
  for (const TCase& K : Cases) {
    TSceneOptions Scene;
    Scene.SpeedEnd = K.SpeedEnd;
    TTrain T;
    GenerateVirtualTrain({dRight2Left, K.WagCount, kDiameter, kRailLine, 3, K.Speed, 0, Scene}, T);
    const uint64_t Bytes = VirtualTrainVideoBytes(K.Speed, K.WagCount, K.SpeedEnd);
    EXPECT_EQ(T.Video->Count(), K.Frames) << K.Speed << " -> " << K.SpeedEnd;
    EXPECT_EQ(Bytes, uint64_t(T.Video->Count()) * kFrameBytes) << K.Speed << " -> " << K.SpeedEnd;
    EXPECT_EQ(VirtualTrainFrameCount(dRight2Left, K.WagCount, K.Speed, K.SpeedEnd), K.Frames);
  }
  // An end speed of the other sign is refused as the generation refuses it.
  EXPECT_THROW(VirtualTrainVideoBytes(7, 1, -3), std::invalid_argument);
}

TEST(VirtualTrain, InvalidRequestsAreRefusedBeforeAnythingChanges) {
  const int Huge = (INT_MAX - 640) / 1219 + 1;
  const std::pair<int, int> Bad[] = {{7, 0}, {-1, 7}, {INT_MIN, 7}, {Huge, 7}};  // wagons, speed
  for (const auto& [WagCount, Speed] : Bad) {
    TTrain T = Generate(5, 1, 60);
    TMessageQueueWindow Progress([](unsigned, PTrainMassageInfo) { FAIL() << "progress sent"; });
    SetProgressWindow(&Progress);
    const TVideo* OldVideo = T.Video.get();
    const TWheelList* OldWheels = T.Wheels.get();
    T.TrainLength = 12;
    EXPECT_THROW(
        GenerateVirtualTrain({dRight2Left, WagCount, kDiameter, kRailLine, 0, Speed, 0}, T),
        std::invalid_argument);
    EXPECT_THROW(VirtualTrainVideoBytes(Speed, WagCount), std::invalid_argument);
    EXPECT_EQ(T.Video.get(), OldVideo);
    EXPECT_EQ(T.Wheels.get(), OldWheels);
    EXPECT_EQ(T.Video->Count(), 31);
    EXPECT_EQ(T.TrainLength, 12);
    SetProgressWindow(nullptr);
  }
  try {
    VirtualTrainFrameCount(dRight2Left, 7, 0);
  } catch (const std::invalid_argument& E) {
    EXPECT_NE(std::string(E.what()).find("speed must not be 0"), std::string::npos) << E.what();
  }
}

// The default train (speed 7, 7 wagons) generated once for the checks that need it.
class DefaultTrain : public ::testing::Test {
 protected:
  struct TProgress {
    std::string ModuleName, LogMessage;
    int Percent, Channel, TrainNum;
  };
  static void SetUpTestSuite() {
    // Must exist before the generation starts, because the window's handler appends to it through
    // the static pointer.
    Progress = new std::vector<TProgress>;
    TMessageQueueWindow Window([](unsigned Msg, PTrainMassageInfo I) {
      ASSERT_EQ(Msg, WM_STAGE_PROGRESS);
      Progress->push_back(
          {I->ModuleName, I->LogMessage, I->PercentComplete, I->Channel, I->TrainNum});
    });
    SetProgressWindow(&Window);
    // Channel 1 differs from Generate's default of 0, so the progress test can tell that the
    // channel is really passed on.
    Train = new TTrain(Generate(0, 7, 7, dRight2Left, 1));
    SetProgressWindow(nullptr);
  }
  static void TearDownTestSuite() {
    delete Train;
    delete Progress;
  }
  static TTrain* Train;
  static std::vector<TProgress>* Progress;
};
TTrain* DefaultTrain::Train = nullptr;
std::vector<DefaultTrain::TProgress>* DefaultTrain::Progress = nullptr;

TEST_F(DefaultTrain, LayoutOfTheWorkedExample) {
  EXPECT_EQ(Train->TrainLength, 9173);
  EXPECT_EQ(Train->Video->Count(), 1310);
  ASSERT_EQ(Train->Wheels->Count(), 28);
  ASSERT_EQ(Train->Constructive->Count(), 7);
  const int Axles[4] = {442, 562, 1297, 1417};
  for (int w = 0; w < 7; ++w) {
    for (int a = 0; a < 4; ++a) {
      // Wheels are stored wagon by wagon, four axles each, so index 4 * w + a is axle a + 1 of
      // wagon w + 1.
      const TWheelData W = Train->Wheels->Get(4 * w + a);
      EXPECT_EQ(W.X, Axles[a] + 1219 * w);
      EXPECT_EQ(W.car, w + 1);
      EXPECT_EQ(W.axel, a + 1);
      EXPECT_GE(W.R * 2, 60);
      EXPECT_LE(W.R * 2, 79);
      EXPECT_GE(W.WheelTemp, 100);
      EXPECT_LE(W.WheelTemp, 199);
      // A box is drawn relative to its own wheel, 1 to 20 warmer, so the highest possible box
      // temperature is 219.
      EXPECT_GE(W.BuksaTemp - W.WheelTemp, 1);
      EXPECT_LE(W.BuksaTemp - W.WheelTemp, 20);
    }
    const TConstructiveInfo B = Train->Constructive->Get(w);
    EXPECT_EQ(B.Rect, (TRect{382 + 1219 * w, 69, 1477 + 1219 * w, 144}));
    EXPECT_GE(B.Temperature, 80);
    EXPECT_LE(B.Temperature, 99);
  }
}

TEST_F(DefaultTrain, ProgressStartsAtZeroAndFollowsEveryTenthFrame) {
  // One start message, then one for each of the frames 0, 10, ..., 1300.
  ASSERT_EQ(Progress->size(), 1u + 131u);
  EXPECT_EQ((*Progress)[0].LogMessage, "Emule start");
  EXPECT_EQ((*Progress)[0].Percent, 0);
  for (size_t i = 1; i < Progress->size(); ++i) {
    // Entry 0 is the start message, so entry i belongs to frame 10 * (i - 1).
    const int k = 10 * int(i - 1);
    EXPECT_EQ((*Progress)[i].LogMessage, "Emule frame");
    EXPECT_EQ((*Progress)[i].Percent, int(std::nearbyint((k + 1) * 100.0 / 1310))) << k;
  }
  EXPECT_EQ((*Progress)[1].Percent, 0);     // round(0.08)
  EXPECT_EQ((*Progress)[7].Percent, 5);     // frame 60: round(4.66)
  EXPECT_EQ(Progress->back().Percent, 99);  // frame 1300: no 100 % is sent
  for (const TProgress& P : *Progress) {
    EXPECT_EQ(P.ModuleName, "EMUL");
    EXPECT_EQ(P.Channel, 1);
    EXPECT_EQ(P.TrainNum, 0);
  }
}

TEST_F(DefaultTrain, FramesAreBlackOutsideTheTrainAndBelowTheWheels) {
  const TVideo& V = *Train->Video;
  // At offset 0 the first body begins at column 382, right of the last column, 319. In the last
  // frame the offset is -7 * 1309 = -9163, and the last body, ending at 8791, has left the
  // picture.
  EXPECT_TRUE(AllZero(*V.GetPFrame(0)));
  EXPECT_TRUE(AllZero(*V.GetPFrame(V.Count() - 1)));
  bool LowestRowPainted = false;
  for (int k = 0; k < V.Count(); ++k) {
    const T320x240x16bit& F = *V.GetPFrame(k);
    ASSERT_TRUE(AllZero(F, 0, kRailLine)) << "frame " << k;  // the rail row stays background
    // Collected over all frames, because a single frame need not have a wheel touching the rail.
    LowestRowPainted |= !AllZero(F, kRailLine + 1, kRailLine + 1);
    ASSERT_LE(*std::max_element(F.begin(), F.end()), 255) << "frame " << k;
  }
  EXPECT_TRUE(LowestRowPainted);  // picture row 238 - RailLine
}

TEST_F(DefaultTrain, FramesMatchThePlainPaintingAndTheirDigest) {
  // The comparison takes every third frame; the digest below also covers the frames in between.
  EXPECT_TRUE(FramesMatchReference(*Train, dRight2Left, 7, 3));
  // Any change to the draw order, the layout or the painting alters this value, even one that the
  // reference painter shares.
  EXPECT_EQ(Digest(*Train->Video), 6862952427851020860ull);
}

TEST(VirtualTrain, SmallSeededTrainIsStableToTheBit) {
  const TTrain T = Generate(20240607u, 2, 23);
  EXPECT_EQ(T.Video->Count(), 134);  // round(3078 / 23 = 133.83)
  EXPECT_TRUE(FramesMatchReference(T, dRight2Left, 23, 1));
  EXPECT_EQ(Digest(*T.Video), 948422249032497334ull);
  // Repeating the generation in the same process shows that no random state carries over from one
  // train to the next.
  const TTrain Again = Generate(20240607u, 2, 23);
  EXPECT_EQ(Digest(*Again.Video), Digest(*T.Video));
  for (int i = 0; i < T.Wheels->Count(); ++i) EXPECT_EQ(Again.Wheels->Get(i), T.Wheels->Get(i));
  EXPECT_NE(Digest(*Generate(20240608u, 2, 23).Video), Digest(*T.Video));
}

// The frames are cut from strips of the track painted a few frames wide: at speeds whose frames
// land on a strip's edges exactly (48 and 60 pixels a frame reach its edge, 480 columns from
// where it was centred, after 10 and 8 frames; 1 a frame after 480), in both directions, every
// frame is the plain painting at its offset.
TEST(VirtualTrain, FramesAtTheEdgesOfThePaintedStripsAreThePlainPainting) {
  for (const TDirection Direction : {dRight2Left, dLeft2Right})
    for (const int Speed : {1, 48, 60}) {
      const TTrain T = Generate(11, 1, Speed, Direction);
      EXPECT_TRUE(FramesMatchReference(T, Direction, Speed, 1)) << "speed " << Speed;
    }
}

// Progress of a short train: the last tenth frame may well round to 100.
TEST(VirtualTrain, ProgressOfAShortTrain) {
  std::vector<std::pair<std::string, int>> Seen;
  TMessageQueueWindow Window(
      [&](unsigned, PTrainMassageInfo I) { Seen.emplace_back(I->LogMessage, I->PercentComplete); });
  SetProgressWindow(&Window);
  // Messages follow frames 0, 10, 20 and 30, giving 1, 11, 21 and 31 of 31 frames: 3.2, 35.5, 67.7
  // and 100 percent before rounding.
  Generate(3, 1, 60);  // 31 frames
  SetProgressWindow(nullptr);
  const std::vector<std::pair<std::string, int>> Expected = {{"Emule start", 0},
                                                             {"Emule frame", 3},
                                                             {"Emule frame", 35},
                                                             {"Emule frame", 68},
                                                             {"Emule frame", 100}};
  // Seen is read without a ProcessMessages call, so the messages must have been handled by the
  // time Generate returns.
  EXPECT_EQ(Seen, Expected);
}

// Left to right the wagons lie at negative track positions and move toward higher columns;
// their bodies, laid out from right to left, are painted all the same.
TEST(VirtualTrain, LeftToRightTrainMovesRightAndShowsItsBodies) {
  const TTrain T = Generate(77, 1, 50, dLeft2Right);
  EXPECT_EQ(T.TrainLength, -1539);  // -(1219 + 320)
  EXPECT_EQ(T.Video->Count(), 31);  // round(30.78)
  // Positions mirror the right-to-left layout as 320 - X: 442 becomes -122 and 1417 becomes -1097.
  EXPECT_EQ(T.Wheels->Get(0).X, -122);
  EXPECT_EQ(T.Wheels->Get(3).X, -1097);
  const TConstructiveInfo Body = T.Constructive->Get(0);
  // The mirroring leaves Left greater than Right, so code that assumes Left < Right would see this
  // body as empty.
  EXPECT_EQ(Body.Rect, (TRect{-62, 69, -1157, 144}));
  EXPECT_TRUE(FramesMatchReference(T, dLeft2Right, 50, 1));
  // At this offset the body covers columns -557 to 538, more than the whole width.
  const T320x240x16bit& F = *T.Video->GetPFrame(12);  // offset 600: the body spans the picture
  for (int x = 0; x < kFrameWidth; ++x) {
    // Frames are stored bottom row first, hence 239 - row. Picture rows 69 and 143 are the body's
    // first and last; row 144, the rectangle's bottom, is excluded.
    EXPECT_EQ(F[(239 - 69) * kFrameWidth + x], Body.Temperature) << x;
    EXPECT_EQ(F[(239 - 143) * kFrameWidth + x], Body.Temperature) << x;
    EXPECT_EQ(F[(239 - 144) * kFrameWidth + x] == Body.Temperature, false) << x;
  }
  EXPECT_TRUE(AllZero(*T.Video->GetPFrame(0)));
  // At offset 1500 even the body's trailing end stands at column 343, past the right edge.
  EXPECT_TRUE(AllZero(*T.Video->GetPFrame(30)));
}

}  // namespace
}  // namespace orvo
