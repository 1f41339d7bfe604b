#include <gtest/gtest.h>

#include "evaluation/comparison.h"

namespace orvo {
namespace {

TWheelData Wheel(double X, double Y, double R, int car, int axel, double T, double B, int Frame = 0,
                 int wagtype = 0) {
  TWheelData W;
  W.X = X, W.Y = Y, W.R = R, W.car = car, W.axel = axel, W.WheelTemp = T, W.BuksaTemp = B;
  W.Frame = Frame, W.wagtype = wagtype;
  return W;
}

// Three ideal wheels at track positions 442, 562 and 1297; a train at 7 pixels per frame
// filmed for 100 frames: the first two cross the middle column, the third never does.
TCompareInput Fixture() {
  TCompareInput In;
  In.Ideal = {Wheel(442, 159, 30, 1, 1, 120, 130), Wheel(562, 159.5, 30.5, 1, 2, 110, 111),
              Wheel(1297, 159, 30, 1, 3, 150, 160)};
  In.Speed = 7, In.WagCount = 1, In.Diameter = 60, In.FramesCount = 100, In.AverageSpeed = -7.05;
  return In;
}

TEST(Comparison, PairsPhantomsAndMisses) {
  TCompareInput In = Fixture();
  // Frame 40: the first ideal wheel stands at 442 - 280 = 162.
  In.Recognised = {Wheel(163, 159, 31, 2, 1, 121.5, 128, 40, 3),  // paired, wagon disagrees
                   Wheel(230, 160, 30, 2, 2, 100, 100, 40, 3)};   // nothing within 30: phantom
  TChannelComparison C = CompareChannel(In, [](int t) { return "type" + std::to_string(t); });
  ASSERT_EQ(C.Pairs.size(), 1u);
  const TWheelPair& P = C.Pairs[0];
  EXPECT_EQ(P.Ideal, 0);
  EXPECT_DOUBLE_EQ(P.IdealColumn, 162);
  EXPECT_DOUBLE_EQ(P.dX, 1);
  EXPECT_EQ(P.dD, 2);  // round(62) - round(60)
  EXPECT_DOUBLE_EQ(P.dDmm, 31);
  EXPECT_DOUBLE_EQ(P.dWheelTemp, 1.5);
  EXPECT_DOUBLE_EQ(P.dBuksaTemp, -2);
  EXPECT_EQ(P.dRail, 1);  // round(190) against round(189)
  EXPECT_FALSE(P.WagonAgrees);
  EXPECT_TRUE(P.AxleAgrees);
  EXPECT_EQ(C.Phantoms, std::vector<int>{1});
  EXPECT_EQ(C.Misses, std::vector<int>{1});  // 562 crossed the middle; 1297 never did
  EXPECT_EQ(C.IdealAxles, 3);
  EXPECT_EQ(C.FoundAxles, 1);
  EXPECT_EQ(C.MissedAxles, 1);
  EXPECT_EQ(C.PhantomAxles, 1);
  EXPECT_EQ(C.WagonsCounted, 1);
  EXPECT_EQ(C.CountedWagonTypes, std::vector<std::string>{"type3"});
  EXPECT_FALSE(C.FullyRecognised());
  EXPECT_DOUBLE_EQ(C.TrueSpeed, -7);
}

TEST(Comparison, EachIdealWheelIsPairedOnceTheNearestWins) {
  TCompareInput In = Fixture();
  In.Recognised = {Wheel(170, 159, 30, 1, 1, 120, 130, 40), Wheel(161, 159, 30, 1, 1, 120, 130, 40),
                   Wheel(282, 159.5, 30.5, 1, 2, 110, 111, 40)};
  TChannelComparison C = CompareChannel(In, nullptr);
  ASSERT_EQ(C.Pairs.size(), 2u);
  EXPECT_EQ(C.Pairs[0].Recognised, 1);  // 1 pixel off beats 8
  EXPECT_EQ(C.Pairs[1].Ideal, 1);
  EXPECT_EQ(C.Phantoms, std::vector<int>{0});
  EXPECT_TRUE(C.Misses.empty());
  EXPECT_FALSE(C.MeanAbsdD);  // the fixture's run measured no diameters
  EXPECT_FALSE(C.MeanAbsdWheelTemp);
}

// The pairing's tolerance is half the nominal diameter, the bound included: a wheel exactly 30 px
// from its ideal column (162 in frame 40) is paired, a quarter pixel further it is a phantom.
TEST(Comparison, AWheelExactlyHalfADiameterFromItsIdealColumnIsPaired) {
  const std::pair<double, bool> Cases[] = {
      {192, true}, {132, true}, {192.25, false}, {131.75, false}};
  for (const auto& [X, Paired] : Cases) {
    SCOPED_TRACE(X);
    TCompareInput In = Fixture();
    In.Recognised = {Wheel(X, 159, 30, 1, 1, 120, 130, 40)};
    const TChannelComparison C = CompareChannel(In, nullptr);
    ASSERT_EQ(C.Pairs.size(), Paired ? 1u : 0u);
    EXPECT_EQ(C.PhantomAxles, Paired ? 0 : 1);
    if (Paired) {
      EXPECT_EQ(C.Pairs[0].dX, X - 162);
    }
  }
}

// Both ideal wheels that crossed the middle found, in wagon 1 of the generated type 0.
TCompareInput FoundBoth() {
  TCompareInput In = Fixture();
  In.Recognised = {Wheel(162, 159, 30, 1, 1, 122, 133, 40),
                   Wheel(282, 159.5, 30.5, 1, 2, 110, 110, 40)};
  In.RecognitionRan = In.SpeedMeasured = In.DiametersMeasured = true;
  In.GeneratedWagonType = 0;
  return In;
}

TEST(Comparison, FullRecognitionAndTheCrossCheck) {
  TCompareInput In = FoundBoth();
  TChannelComparison L = CompareChannel(In, nullptr);
  EXPECT_TRUE(L.FullyRecognised());
  EXPECT_EQ(L.MeanAbsdWheelTemp, TMeasured(1));
  EXPECT_EQ(L.MaxAbsdWheelTemp, TMeasured(2));
  EXPECT_EQ(L.MaxAbsdBuksaTemp, TMeasured(3));
  In.Recognised.pop_back();
  TChannelComparison R = CompareChannel(In, nullptr);
  EXPECT_FALSE(ChannelsAgree(L, R));
  EXPECT_TRUE(ChannelsAgree(L, L));
  // Two channels that found nothing do not agree: there is nothing to compare.
  In.Recognised.clear();
  const TChannelComparison None = CompareChannel(In, nullptr);
  EXPECT_TRUE(NothingRecognised(None, None));
  EXPECT_FALSE(ChannelsAgree(None, None));
  EXPECT_FALSE(NothingRecognised(L, None));
}

// Every ideal axle found without a phantom is not enough: the numbers of every pair and the
// counted wagon types must agree too, and the recognition must have come to a result.
TEST(Comparison, FullyRecognisedNeedsNumbersTypesAndAResult) {
  struct TCase {
    const char* What;
    void (*Change)(TCompareInput&);
    bool Numbers, Types;
  } Cases[] = {
      {"an axle number swapped", [](TCompareInput& In) { In.Recognised[1].axel = 3; }, false, true},
      {"a wagon number off", [](TCompareInput& In) { In.Recognised[0].car = 2; }, false, false},
      {"counted as another type",
       [](TCompareInput& In) { In.Recognised[0].wagtype = In.Recognised[1].wagtype = 4; }, true,
       false},
      {"generated type unknown", [](TCompareInput& In) { In.GeneratedWagonType = -1; }, true,
       false},
      {"recognition did not run", [](TCompareInput& In) { In.RecognitionRan = false; }, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TCompareInput In = FoundBoth();
    C.Change(In);
    const TChannelComparison R = CompareChannel(In, nullptr);
    EXPECT_EQ(R.MissedAxles + R.PhantomAxles, 0);
    EXPECT_EQ(R.PairNumbersAgree(), C.Numbers);
    EXPECT_EQ(R.WagonTypesAgree(), C.Types);
    EXPECT_FALSE(R.FullyRecognised());
  }
}

// The true speed of a braking train follows its painted travel: per frame the travel from the
// frame before, on average the whole travel over the frames between; a train whose travel was
// not recorded keeps its generated speed. The comparison's true speed is that mean.
TEST(Comparison, TheTrueSpeedOfAProfileFollowsItsTravel) {
  const TLongIntArray Braking = {0, -12, -23, -33, -42, -50};
  EXPECT_EQ(TrueSpeedPerFrame(Braking, 12, 6), std::vector<double>({-12, -11, -10, -9, -8}));
  EXPECT_EQ(TrueMeanSpeed(Braking, 12), -10);
  EXPECT_EQ(TrueSpeedPerFrame({}, 7, 4), std::vector<double>({-7, -7, -7}));
  EXPECT_EQ(TrueMeanSpeed({}, 7), -7);
  EXPECT_TRUE(TrueSpeedPerFrame(Braking, 12, 1).empty());
  TCompareInput In = Fixture();
  In.TrueTravel = {0, -7, -13, -18};
  EXPECT_EQ(CompareChannel(In, nullptr).TrueSpeed, -6);
}

// The verdict's reasons: each criterion that failed, in words, in the order they are checked;
// none when fully recognised.
TEST(Comparison, EachFailedCriterionIsAReasonInWords) {
  const TWagonTypeName Names = [](int t) {
    return t == 0 ? std::string("Virtual 4-axle wagon") : t == 4 ? "Tank wagon 4-axle" : "";
  };
  struct TCase {
    const char* What;
    void (*Change)(TCompareInput&);
    std::vector<std::string> Reasons;
  } Cases[] = {
      {"fully recognised", [](TCompareInput&) {}, {}},
      {"recognition did not run",
       [](TCompareInput& In) { In.RecognitionRan = false; },
       {"recognition did not come to a result"}},
      // Without a result no axle was looked for: the ideal axles are not "missed", the wagon
      // types not "counted none".
      {"recognition did not run, nothing recognised",
       [](TCompareInput& In) { In.RecognitionRan = false, In.Recognised.clear(); },
       {"recognition did not come to a result"}},
      {"an axle missed",
       [](TCompareInput& In) { In.Recognised.pop_back(); },
       {"1 ideal axle missed"}},
      {"a phantom",
       [](TCompareInput& In) { In.Recognised.push_back(Wheel(230, 160, 30, 1, 3, 1, 1, 40)); },
       {"1 phantom axle"}},
      {"numbers off",
       [](TCompareInput& In) { In.Recognised[0].car = 2, In.Recognised[1].axel = 3; },
       {"1 pair with another wagon number, 1 pair with another axle number",
        "wagon types: counted Virtual 4-axle wagon × 2, generated Virtual 4-axle wagon × 1"}},
      {"another type",
       [](TCompareInput& In) { In.Recognised[0].wagtype = In.Recognised[1].wagtype = 4; },
       {"wagon types: counted Tank wagon 4-axle × 1, generated Virtual 4-axle wagon × 1"}},
      {"generated type unknown",
       [](TCompareInput& In) { In.GeneratedWagonType = -1; },
       {"wagon types: counted Virtual 4-axle wagon × 1, generated 1 wagon of no catalogue type"}},
      {"nothing accepted",
       [](TCompareInput& In) { In.Recognised.clear(); },
       {"2 ideal axles missed", "wagon types: counted none, generated Virtual 4-axle wagon × 1"}},
      {"everything at once",
       [](TCompareInput& In) {
         In.Recognised[1] = Wheel(230, 160, 30, 3, 2, 1, 1, 40, 4);
         In.Recognised[0].axel = 2;
       },
       {"1 ideal axle missed", "1 phantom axle", "1 pair with another axle number",
        "wagon types: counted Virtual 4-axle wagon × 1, Tank wagon 4-axle × 1, generated "
        "Virtual 4-axle wagon × 1"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TCompareInput In = FoundBoth();
    C.Change(In);
    const TChannelComparison R = CompareChannel(In, Names);
    EXPECT_EQ(R.Reasons(), C.Reasons);
    EXPECT_EQ(R.FullyRecognised(), C.Reasons.empty());
  }
}

// An odd diameter is painted one pixel narrower (or wider) than tall: the measured diameter is
// judged against the painted width and height, and the precise wheels' flags are counted.
TEST(Comparison, DiametersAgainstThePaintedBoxAndTheTargets) {
  TCompareInput In = Fixture();
  In.Ideal[0].Rect = {132 + 280, 129, 191 + 280, 190};  // 59 wide, 61 tall: d = 61, X even
  In.Ideal[1].Rect = {532, 129, 592, 189};              // 60 x 60
  In.Recognised = {Wheel(162.1, 159, 29.6, 1, 1, 120.2, 130.6, 40),
                   Wheel(282, 159.5, 30.05, 1, 2, 110, 111, 40)};
  In.Measured = {mbFallback, mbPrecise};
  In.DiametersMeasured = true;
  const TChannelComparison C = CompareChannel(In, nullptr);
  ASSERT_EQ(C.Pairs.size(), 2u);
  const TWheelPair& Odd = C.Pairs[0];
  EXPECT_EQ(Odd.IdealWidth, 59);
  EXPECT_EQ(Odd.IdealHeight, 61);
  EXPECT_NEAR(Odd.dDWidth, 0.2, 1e-9);
  EXPECT_NEAR(Odd.dDHeight, -1.8, 1e-9);
  EXPECT_TRUE(Odd.Precise);
  EXPECT_EQ(Odd.MeasuredBy, mbFallback);
  EXPECT_NEAR(C.Pairs[1].dDWidth, 0.1, 1e-9);
  EXPECT_NEAR(C.MeandDWidth.value(), 0.15, 1e-9);
  EXPECT_NEAR(C.MaxAbsdDWidth.value(), 0.2, 1e-9);
  EXPECT_NEAR(C.MaxAbsdDHeight.value(), 1.8, 1e-9);
  EXPECT_EQ(C.DiameterWithinTarget, TMeasured(2));
  EXPECT_EQ(C.WheelTempWithinTarget, TMeasured(2));
  EXPECT_EQ(C.BuksaTempWithinTarget, TMeasured(1));  // 130.6 against 130
  EXPECT_EQ(C.MeasuredFallback, 1);
  EXPECT_EQ(C.MeasuredFailed, 0);
  // The ring search's wheels carry no flags.
  In.Measured.clear();
  EXPECT_FALSE(CompareChannel(In, nullptr).Pairs[0].Precise);
}

}  // namespace
}  // namespace orvo
