/*
 * Grades box and wheel temperatures on both sides of a train and scores the raised alarms against
 * injected faults. RaiseAlarms merges the two sides' wheels into one ordered map of axles, takes
 * the medians, then grades the readings by up to three rules through Consider. Its report feeds
 * the text and grid functions and EvaluateAlarms, which traces a fault from its ideal axle through
 * the recognised wheel to an alarm. Judged travels with the report, so a skipped side stays
 * distinct from one without alarms.
 */
#include "evaluation/alarms.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "shell/rounding.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// Takes its argument by value because the sort reorders it. An even count averages the two middle
// values: 110, 120, 130, 150 gives 125. An empty list gives 0.
double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

double ReadingOf(const TSideReading& R, TFaultPart Part) {
  return Part == fpBox ? R.Box : R.Wheel;
}

struct TVerdict {
  TAlarmLevel Level = alNone;
  TAlarmRule Rule = arAbsolute;
  double Excess = 0;
};

// The highest level any rule raises; among rules of that level the first in rule order.
void Consider(TVerdict& V, TAlarmRule Rule, double Value, double Reference, double Warm,
              double Hot) {
  const double Over = Value - Reference;
  const TAlarmLevel Level = Over > Hot ? alHot : Over > Warm ? alWarm : alNone;
  // The strict comparison leaves the earlier rule in place on an equal level, so the order of
  // calls decides ties. The absolute rule is called with reference 0, which makes Over the
  // temperature itself; its excess is therefore taken from the limit crossed: 310 against a hot
  // limit of 300 gives 10, not 310.
  if (Level > V.Level)
    V = {Level, Rule, Rule == arAbsolute ? Value - (Level == alHot ? Hot : Warm) : Over};
}

}  // namespace

TAlarmSettings ScaledAlarmSettings(const TAlarmSettings& Settings, double Scale) {
  TAlarmSettings Scaled = Settings;
  // Walks the limits through member pointers, so a limit absent from kAlarmLimitPairs would keep
  // its unscaled value. With Scale 1.25 a median warm limit of 120 becomes 150.
  for (const TAlarmLimitPair& P : kAlarmLimitPairs)
    for (double TAlarmSettings::*Limit : {P.Warm, P.Hot})
      Scaled.*Limit = RoundToInt(Settings.*Limit * Scale);
  return Scaled;
}

const char* AlarmLevelName(TAlarmLevel Level) {
  return Level == alHot ? "hot" : Level == alWarm ? "warm" : "none";
}
const char* AlarmRuleName(TAlarmRule Rule) {
  return Rule == arSides ? "sides" : Rule == arMedian ? "median" : "absolute";
}
const char* FaultPartName(TFaultPart Part) {
  return Part == fpWheel ? "wheel" : "box";
}
char SideLetter(int Side) {
  return Side == 0 ? 'L' : 'R';
}

TAlarmReport RaiseAlarms(const std::vector<TWheelData>& Left, const std::vector<TWheelData>& Right,
                         const TAlarmSettings& S, TJudgedSides Judged) {
  TAlarmReport Report;
  Report.Judged = Judged;
  std::map<std::pair<int, int>, TAlarmAxle> ByAxle;
  const std::vector<TWheelData>* Sides[2] = {&Left, &Right};
  for (int s = 0; s < 2; ++s) {
    if (!Judged[s]) continue;
    std::vector<double> Values[2];
    for (const TWheelData& W : *Sides[s]) {
      // The first side to see an axle creates the entry and the second finds it under the same
      // key, which is how the two readings come together.
      TAlarmAxle& A = ByAxle[{W.car, W.axel}];
      A.Wagon = W.car, A.Axle = W.axel;
      if (A.Reading[s]) continue;  // the same wagon and axle twice on one side: the first counts
      A.Reading[s] = TSideReading{W.BuksaTemp, W.WheelTemp};
      Values[fpBox].push_back(W.BuksaTemp);
      Values[fpWheel].push_back(W.WheelTemp);
    }
    for (int p = 0; p < 2; ++p) Report.Median[s][p] = Median(Values[p]);
  }
  // The map iterates in (wagon, axle) order, so the numbering follows it. An axle seen on one side
  // alone takes a number too.
  int TrainAxle = 0;
  for (auto& [Key, A] : ByAxle) {
    A.TrainAxle = ++TrainAxle;
    for (int s = 0; s < 2; ++s) {
      if (!A.Reading[s]) continue;
      for (TFaultPart Part : {fpBox, fpWheel}) {
        const double T = ReadingOf(*A.Reading[s], Part);
        TVerdict V;
        if (Part == fpBox)
          Consider(V, arAbsolute, T, 0, S.BoxWarm, S.BoxHot);
        else
          Consider(V, arAbsolute, T, 0, S.WheelWarm, S.WheelHot);
        Consider(V, arMedian, T, Report.Median[s][Part], S.MedianWarm, S.MedianHot);
        // The difference is signed, so with positive margins only the hotter of the two sides can
        // raise this rule.
        if (A.Reading[1 - s])
          Consider(V, arSides, T, ReadingOf(*A.Reading[1 - s], Part), S.SidesWarm, S.SidesHot);
        A.Level[s][Part] = V.Level;
        if (V.Level == alNone) continue;
        A.Rule[s][Part] = AlarmRuleName(V.Rule);
        Report.Alarms.push_back(
            {s, A.TrainAxle, A.Wagon, A.Axle, Part, V.Level, V.Rule, T, V.Excess});
      }
    }
    Report.Axles.push_back(A);
  }
  return Report;
}

std::string SideList(const TJudgedSides& Sides) {
  std::string List;
  for (int s = 0; s < 2; ++s)
    if (Sides[s]) List += (List.empty() ? "" : ", ") + std::string(1, SideLetter(s));
  return List;
}

std::string AlarmSummary(const TAlarmReport& Report) {
  const TJudgedSides NotJudged = {!Report.Judged[0], !Report.Judged[1]};
  const std::string Unjudged = "not judged on " + SideList(NotJudged) + " (train not recognised)";
  if (!Report.Judged[0] && !Report.Judged[1]) return "alarms: " + Unjudged;
  const std::string Tail = NotJudged[0] || NotJudged[1] ? "; " + Unjudged : "";
  if (Report.Alarms.empty())
    return "alarms: none" + (Tail.empty() ? "" : " on " + SideList(Report.Judged)) + Tail;
  std::string Text = "alarms:";
  for (TAlarmLevel Level : {alHot, alWarm}) {
    const TAlarm* Hottest = nullptr;
    int Count = 0;
    // The comma expression counts an alarm of this level before testing it. Hottest goes by excess
    // over the rule's reference, not by temperature, and on equal excess the earlier alarm stays.
    for (const TAlarm& A : Report.Alarms)
      if (A.Level == Level && (++Count, !Hottest || A.Excess > Hottest->Excess)) Hottest = &A;
    if (!Hottest) continue;
    // Indexed by the rule's enum value, so the order of the texts must follow TAlarmRule.
    static const char* const Reference[3] = {"above its limit", "above median",
                                             "above the other side"};
    // The text "alarms:" is 7 characters long, so the semicolon appears only once a level has
    // already been written.
    Text += Format("%s %d %s (wagon %d axle %d, %s %s, %+.0f %s)", Text.size() > 7 ? ";" : "",
                   Count, AlarmLevelName(Level), Hottest->Wagon, Hottest->Axle,
                   Hottest->Side == 0 ? "left" : "right", FaultPartName(Hottest->Part),
                   Hottest->Excess, Reference[Hottest->Rule]);
  }
  return Text + Tail;
}

TTextTable AlarmGridTable(const TAlarmReport& Report) {
  TTextTable T = {{"Axle", "Wagon", "Axle of wagon", "L box", "L wheel", "L alarm", "R box",
                   "R wheel", "R alarm"}};
  for (const TAlarmAxle& A : Report.Axles) {
    std::vector<std::string> Row = {std::to_string(A.TrainAxle), std::to_string(A.Wagon),
                                    std::to_string(A.Axle)};
    for (int s = 0; s < 2; ++s) {
      if (!A.Reading[s]) {
        // Three cells, as many as the branch below adds, keep the row aligned with its headings.
        Row.insert(Row.end(), {"", "", Report.Judged[s] ? "not seen" : "not judged"});
        continue;
      }
      Row.push_back(Format("%.2f", A.Reading[s]->Box));
      Row.push_back(Format("%.2f", A.Reading[s]->Wheel));
      std::string Alarm;
      for (TFaultPart Part : {fpBox, fpWheel})
        if (A.Level[s][Part] != alNone)
          Alarm += (Alarm.empty() ? "" : ", ") + std::string(FaultPartName(Part)) + " " +
                   AlarmLevelName(A.Level[s][Part]) + " (" + A.Rule[s][Part] + ")";
      Row.push_back(Alarm);
    }
    T.push_back(std::move(Row));
  }
  return T;
}

TTextTable FaultGridTable(const std::vector<TInjectedFault>& Faults) {
  TTextTable T = {{"Side", "Axle", "Part", "Delta"}};
  for (const TInjectedFault& F : Faults)
    T.push_back({std::string(1, SideLetter(F.Side)), std::to_string(F.TrainAxle),
                 FaultPartName(F.Part), std::to_string(F.Delta)});
  return T;
}

TAlarmEvaluation EvaluateAlarms(const TAlarmReport& Report,
                                const std::vector<TInjectedFault>& Faults,
                                const std::vector<int> (&RecognisedOf)[2],
                                const std::vector<TWheelData> (&Recognised)[2]) {
  TAlarmEvaluation E;
  E.Judged = Report.Judged;
  // One flag per alarm, so that an alarm matched by several faults is not counted as false, and an
  // unmatched one counts once.
  std::vector<bool> Matched(Report.Alarms.size(), false);
  for (const TInjectedFault& F : Faults) {
    const int s = F.Side;
    TAlarmScore& Score = E.Side[s];
    ++Score.Faults;
    if (!Report.Judged[s]) {
      ++Score.NotJudged;
      continue;
    }
    // TrainAxle counts from 1, the list from 0. A TrainAxle of 0 wraps to the largest size_t,
    // fails the bound check and gives -1, as does an axle past the end; both end up as missed.
    const size_t Ideal = size_t(F.TrainAxle - 1);
    const int r = Ideal < RecognisedOf[s].size() ? RecognisedOf[s][Ideal] : -1;
    bool Found = false;
    if (r >= 0) {
      const TWheelData& W = Recognised[s][size_t(r)];
      for (size_t a = 0; a < Report.Alarms.size(); ++a) {
        const TAlarm& A = Report.Alarms[a];
        if (A.Side == s && A.Part == F.Part && A.Wagon == W.car && A.Axle == W.axel)
          Found = true, Matched[a] = true;
      }
    }
    // Every fault ends in exactly one of Detected, Missed and NotJudged, so the three add up to
    // Faults.
    ++(Found ? Score.Detected : Score.Missed);
  }
  for (size_t a = 0; a < Report.Alarms.size(); ++a)
    if (!Matched[a]) ++E.Side[Report.Alarms[a].Side].False;
  for (const TAlarmScore& S : E.Side) {
    E.Total.Faults += S.Faults, E.Total.Detected += S.Detected;
    E.Total.Missed += S.Missed, E.Total.False += S.False, E.Total.NotJudged += S.NotJudged;
  }
  return E;
}

}  // namespace orvo
