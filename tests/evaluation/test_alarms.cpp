// The station's alarm rules on hand-made wheel tables (limits, ties at a limit, an axle seen on
// one side only, two readings of one axle, a side not judged) and the pairing of alarms with
// injected faults.
#include <gtest/gtest.h>

#include <array>

#include "evaluation/alarms.h"

namespace orvo {
namespace {

TWheelData Wheel(int Car, int Axle, double Box, double WheelT) {
  TWheelData W;
  W.car = Car, W.axel = Axle, W.BuksaTemp = Box, W.WheelTemp = WheelT;
  return W;
}

// Two wagons of four axles, the same on both sides: boxes 150 + axle, wheels 130 + axle.
std::vector<TWheelData> Train() {
  std::vector<TWheelData> T;
  for (int c = 1; c <= 2; ++c)
    for (int a = 1; a <= 4; ++a) T.push_back(Wheel(c, a, 150 + a, 130 + a));
  return T;
}

TEST(Alarms, EachRuleRaisesItsLevelStrictlyAboveItsLimit) {
  struct TCase {
    const char* What;
    int Side;
    TFaultPart Part;
    double Add;  // to wagon 2 axle 1 on that side
    TAlarmLevel Level;
    const char* Rule;
  };
  const TCase Cases[] = {
      {"equal sides", 1, fpBox, 0, alNone, ""},
      {"at the sides' warm limit", 1, fpBox, 10, alNone, ""},
      {"just above it", 1, fpBox, 10.5, alWarm, "sides"},
      {"at the sides' hot limit", 0, fpWheel, 25, alWarm, "sides"},
      {"above it", 0, fpWheel, 38, alHot, "sides"},
      // At 300 the box is only warm by its own temperature and by the median (+147.5); the
      // other side makes it hot.
      {"box at its absolute hot limit", 1, fpBox, 300 - 151, alHot, "sides"},
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.What);
    std::vector<TWheelData> Sides[2] = {Train(), Train()};
    TWheelData& W = Sides[c.Side][4];
    (c.Part == fpBox ? W.BuksaTemp : W.WheelTemp) += c.Add;
    const TAlarmReport R = RaiseAlarms(Sides[0], Sides[1]);
    ASSERT_EQ(R.Axles.size(), 8u);
    const TAlarmAxle& A = R.Axles[4];
    EXPECT_EQ(A.TrainAxle, 5);
    EXPECT_EQ(A.Level[c.Side][c.Part], c.Level);
    EXPECT_EQ(A.Rule[c.Side][c.Part], c.Rule);
    EXPECT_EQ(A.Level[1 - c.Side][c.Part], alNone);  // the cooler side raises nothing
    EXPECT_EQ(R.Alarms.size(), c.Level == alNone ? 0u : 1u);
  }
}

TEST(Alarms, TheAbsoluteAndMedianRulesStandAloneOnAnAxleSeenOnOneSide) {
  std::vector<TWheelData> Left = Train(), Right = Train();
  Right.erase(Right.begin() + 4);  // wagon 2 axle 1 not seen on the right
  Left[4].BuksaTemp = 300.5;       // hot by its own temperature
  Left[5].WheelTemp = 133 + 71;    // the left wheels' median stays 133: warm by the median
  TAlarmSettings S;
  S.MedianWarm = 70, S.MedianHot = 100;
  const TAlarmReport R = RaiseAlarms(Left, Right, S);
  EXPECT_EQ(R.Median[0][fpWheel], 133);
  const TAlarmAxle& A = R.Axles[4];
  EXPECT_TRUE(A.Reading[0]);
  EXPECT_FALSE(A.Reading[1]);
  EXPECT_EQ(A.Level[0][fpBox], alHot);
  EXPECT_EQ(A.Rule[0][fpBox], "absolute");
  ASSERT_EQ(R.Alarms.size(), 2u);
  EXPECT_DOUBLE_EQ(R.Alarms[0].Excess, 0.5);
  EXPECT_EQ(R.Alarms[1].Rule, arSides);  // hot by +72 over the other side beats warm by median
  EXPECT_EQ(R.Alarms[1].Level, alHot);
  EXPECT_DOUBLE_EQ(R.Alarms[1].Excess, 72);
  S.SidesHot = 1000, S.SidesWarm = 1000;
  Left[5].WheelTemp = 133 + 70;  // exactly the margin above the median: nothing
  EXPECT_EQ(RaiseAlarms(Left, Right, S).Alarms.size(), 1u);
  Left[5].WheelTemp = 133 + 70.25;
  const TAlarmReport M = RaiseAlarms(Left, Right, S);
  ASSERT_EQ(M.Alarms.size(), 2u);
  EXPECT_EQ(M.Alarms[1].Rule, arMedian);
  EXPECT_EQ(M.Alarms[1].Level, alWarm);
}

TEST(Alarms, TheSummaryNamesTheHottestOfEachLevel) {
  std::vector<TWheelData> Left = Train(), Right = Train();
  EXPECT_EQ(AlarmSummary(RaiseAlarms(Left, Right)), "alarms: none");
  Right[4].BuksaTemp += 38;
  Right[1].WheelTemp += 12;
  EXPECT_EQ(AlarmSummary(RaiseAlarms(Left, Right)),
            "alarms: 1 hot (wagon 2 axle 1, right box, +38 above the other side); 1 warm (wagon 1 "
            "axle 2, right wheel, +12 above the other side)");
}

TEST(Alarms, AlarmsArePairedWithTheInjectedFaults) {
  std::vector<TWheelData> Recognised[2] = {Train(), Train()};
  Recognised[1][4].BuksaTemp += 40;  // the fault on R axle 5, seen
  Recognised[0][7].WheelTemp += 30;  // an alarm with no fault: a false alarm on L
  // Ideal axle i is recognised wheel i on both sides, but for L axle 3, which was missed.
  std::vector<int> RecognisedOf[2] = {{0, 1, -1, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}};
  const std::vector<TInjectedFault> Faults = {
      {1, 5, fpBox, 40}, {1, 6, fpWheel, 20}, {0, 3, fpBox, 30}};
  const TAlarmEvaluation E =
      EvaluateAlarms(RaiseAlarms(Recognised[0], Recognised[1]), Faults, RecognisedOf, Recognised);
  EXPECT_EQ(E.Side[1].Faults, 2);
  EXPECT_EQ(E.Side[1].Detected, 1);
  EXPECT_EQ(E.Side[1].Missed, 1);  // the wheel of axle 6 read no hotter than its mate
  EXPECT_EQ(E.Side[1].False, 0);
  EXPECT_EQ(E.Side[0].Missed, 1);  // its axle was not recognised
  EXPECT_EQ(E.Side[0].False, 1);
  EXPECT_EQ(E.Total.Faults, 3);
  EXPECT_EQ(E.Total.Detected, 1);
  EXPECT_EQ(E.Total.Missed, 2);
  EXPECT_EQ(E.Total.False, 1);
}

// Of two wheels one side numbered alike (one wagon and axle) the first counts: its temperatures
// are the axle's, and the second enters neither the alarms nor the side's median.
TEST(Alarms, OfTwoReadingsOfOneWagonAndAxleTheFirstCounts) {
  const std::vector<TWheelData> Right = Train();
  std::vector<TWheelData> Left = Train();
  TWheelData Second = Left[4];  // wagon 2 axle 1 once more, far hotter
  Second.BuksaTemp = Second.WheelTemp = 1000;
  Left.push_back(Second);
  const TAlarmReport R = RaiseAlarms(Left, Right);
  ASSERT_EQ(R.Axles.size(), 8u);
  EXPECT_EQ(R.Axles[4].Reading[0]->Box, 151);
  EXPECT_TRUE(R.Alarms.empty());
  // The boxes 151..154 twice: 152.5; with the second reading among them it would be 153.
  EXPECT_EQ(R.Median[0][fpBox], 152.5);
  EXPECT_EQ(R.Median[0][fpWheel], 132.5);
  // The hot reading first: its alarm stands, the cool one after it does not hide it.
  Left = Train();
  Left[4].BuksaTemp = 1000;
  Left.push_back(Train()[4]);
  const TAlarmReport H = RaiseAlarms(Left, Right);
  ASSERT_EQ(H.Alarms.size(), 1u);
  EXPECT_EQ(H.Alarms[0].TrainAxle, 5);
  EXPECT_EQ(H.Alarms[0].Temperature, 1000);
  EXPECT_EQ(H.Alarms[0].Level, alHot);
}

// A side whose train was not accepted is not judged: its wheels raise nothing and are no other
// side to any axle, the grid says "not judged", the summary names the side, and its faults are
// counted apart from the missed ones.
TEST(Alarms, ASideWhoseTrainWasNotAcceptedIsNotJudged) {
  std::vector<TWheelData> Recognised[2] = {Train(), Train()};
  Recognised[0][1].WheelTemp += 30;  // L wheel of axle 2: hot only beside the right side
  Recognised[1][4].BuksaTemp = 310;  // R box of axle 5: hot by its own temperature
  const std::vector<int> RecognisedOf[2] = {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}};
  const std::vector<TInjectedFault> Faults = {{0, 2, fpWheel, 30}, {1, 5, fpBox, 159}};
  struct TCase {
    TJudgedSides Judged;
    const char* Summary;
    size_t Axles;
    int Detected, Missed, NotJudged;
    const char* RightAlarm;  // the grid's "R alarm" cell of axle 5
  } Cases[] = {
      {{true, true},
       "alarms: 2 hot (wagon 1 axle 2, left wheel, +30 above the other side)",
       8,
       2,
       0,
       0,
       "box hot (absolute)"},
      {{true, false},
       "alarms: none on L; not judged on R (train not recognised)",
       8,
       0,
       1,
       1,
       "not judged"},
      {{false, true},
       "alarms: 1 hot (wagon 2 axle 1, right box, +10 above its limit); not judged on L (train "
       "not recognised)",
       8,
       1,
       0,
       1,
       "box hot (absolute)"},
      {{false, false}, "alarms: not judged on L, R (train not recognised)", 0, 0, 0, 2, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Summary);
    const TAlarmReport R = RaiseAlarms(Recognised[0], Recognised[1], {}, C.Judged);
    EXPECT_EQ(AlarmSummary(R), C.Summary);
    EXPECT_EQ(R.Axles.size(), C.Axles);
    for (const TAlarm& A : R.Alarms) EXPECT_TRUE(C.Judged[A.Side]);
    const TTextTable Grid = AlarmGridTable(R);
    if (C.RightAlarm) {
      EXPECT_EQ(Grid.at(5).at(8), C.RightAlarm);
    }
    const TAlarmEvaluation E = EvaluateAlarms(R, Faults, RecognisedOf, Recognised);
    EXPECT_EQ(E.Judged, C.Judged);
    EXPECT_EQ(E.Total.Faults, 2);
    EXPECT_EQ(E.Total.Detected, C.Detected);
    EXPECT_EQ(E.Total.Missed, C.Missed);
    EXPECT_EQ(E.Total.NotJudged, C.NotJudged);
    EXPECT_EQ(E.Total.False, 0);
    for (int s = 0; s < 2; ++s) EXPECT_EQ(E.Side[s].NotJudged, C.Judged[s] ? 0 : 1);
  }
}

// A scale multiplies every warm and hot limit and rounds each to a whole level, ties to even
// (12.5 -> 12, 187.5 -> 188), as the operating curve's points are raised.
TEST(Alarms, AScaleMultipliesEveryLimitRoundedTiesToEven) {
  const struct {
    double Scale;
    std::array<double, 8> Limits;  // box, wheel, median, sides: warm and hot
  } Cases[] = {
      {1, {250, 300, 230, 280, 120, 150, 10, 25}},   {0.5, {125, 150, 115, 140, 60, 75, 5, 12}},
      {0.75, {188, 225, 172, 210, 90, 112, 8, 19}},  {1.25, {312, 375, 288, 350, 150, 188, 12, 31}},
      {1.5, {375, 450, 345, 420, 180, 225, 15, 38}}, {0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& C : Cases) {
    const TAlarmSettings S = ScaledAlarmSettings({}, C.Scale);
    const std::array<double, 8> Got = {S.BoxWarm,    S.BoxHot,    S.WheelWarm, S.WheelHot,
                                       S.MedianWarm, S.MedianHot, S.SidesWarm, S.SidesHot};
    EXPECT_EQ(Got, C.Limits) << "scale " << C.Scale;
  }
  // The scale applies to the limits given, not to the defaults.
  TAlarmSettings Given;
  Given.SidesWarm = 3, Given.SidesHot = 7;
  const TAlarmSettings S = ScaledAlarmSettings(Given, 0.5);
  EXPECT_EQ(S.SidesWarm, 2);  // 1.5 -> 2
  EXPECT_EQ(S.SidesHot, 4);   // 3.5 -> 4
  EXPECT_EQ(S.BoxHot, 150);
}

}  // namespace
}  // namespace orvo
