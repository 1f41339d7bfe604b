// The station's alarms: after the diameters of both sides, every axle's box and wheel
// temperature on each side gets a level (none, warm, hot) from three rules: the temperature
// itself above a threshold, above the same side's train median by a margin, and above the same
// axle's other side by a margin. The two sides' axles are paired by their recognised wagon and
// axle numbers. Plain values in and out; the thresholds are settings with documented defaults.
// A side whose train was not accepted is not judged: its wheels are not read and its faults are
// neither detected nor missed. The alarms are then paired with the faults injected into the
// virtual train.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shell/grid_tables.h"
#include "shell/scene_options.h"
#include "shell/task_types.h"

namespace orvo {

enum TAlarmLevel : int { alNone = 0, alWarm = 1, alHot = 2 };
enum TAlarmRule : int { arAbsolute = 0, arMedian = 1, arSides = 2 };

// Levels are sample levels; a rule raises its level when the temperature lies strictly above
// its limit (a temperature equal to a limit raises nothing).
struct TAlarmSettings {
  double BoxWarm = 250, BoxHot = 300;      // the box's temperature itself
  double WheelWarm = 230, WheelHot = 280;  // the wheel's temperature itself
  // Above the same side's median of that part. The virtual train's own levels spread over 100
  // (wheels 100..199, boxes up to 219), so a smaller margin raises alarms on healthy axles.
  double MedianWarm = 120, MedianHot = 150;
  double SidesWarm = 10, SidesHot = 25;  // above the same axle's other side
  friend bool operator==(const TAlarmSettings&, const TAlarmSettings&) = default;
};

// The four pairs of limits by the names the runner's options (--alarm-box WARM:HOT, ...) and the
// JSON's "alarm_limits" give them, in rule order: absolute (boxes, wheels), median, sides.
struct TAlarmLimitPair {
  const char* Name;
  double TAlarmSettings::*Warm;
  double TAlarmSettings::*Hot;
};
inline constexpr TAlarmLimitPair kAlarmLimitPairs[4] = {
    {"box", &TAlarmSettings::BoxWarm, &TAlarmSettings::BoxHot},
    {"wheel", &TAlarmSettings::WheelWarm, &TAlarmSettings::WheelHot},
    {"median", &TAlarmSettings::MedianWarm, &TAlarmSettings::MedianHot},
    {"sides", &TAlarmSettings::SidesWarm, &TAlarmSettings::SidesHot},
};

// Every warm and every hot limit times Scale, each rounded to a whole level (to nearest, ties to
// even): the settings of one point of the alarms' operating curve.
TAlarmSettings ScaledAlarmSettings(const TAlarmSettings& Settings, double Scale);

struct TSideReading {
  double Box = 0, Wheel = 0;
};

struct TAlarm {
  int Side = 0;  // 0 left, 1 right
  int TrainAxle = 0;
  int Wagon = 0, Axle = 0;
  TFaultPart Part = fpBox;
  TAlarmLevel Level = alNone;
  TAlarmRule Rule = arAbsolute;
  double Temperature = 0;
  double Excess = 0;  // above the rule's reference: its limit, the median or the other side
};

// One axle as both sides saw it.
struct TAlarmAxle {
  int TrainAxle = 0;  // 1.. in the order of (wagon, axle)
  int Wagon = 0, Axle = 0;
  std::optional<TSideReading> Reading[2];  // absent: the axle was not seen on that side
  TAlarmLevel Level[2][2] = {{alNone, alNone}, {alNone, alNone}};  // [side][part]
  std::string Rule[2][2];  // the rule that set the level, or empty
};

// Which sides were judged: [side] true when its train was accepted.
using TJudgedSides = std::array<bool, 2>;

struct TAlarmReport {
  std::vector<TAlarmAxle> Axles;           // the axles of the judged sides
  std::vector<TAlarm> Alarms;              // raised alarms only, in axle, side, part order
  double Median[2][2] = {{0, 0}, {0, 0}};  // [side][part]; 0 on a side not judged
  TJudgedSides Judged = {true, true};
};

const char* AlarmLevelName(TAlarmLevel Level);  // "none", "warm", "hot"
const char* AlarmRuleName(TAlarmRule Rule);     // "absolute", "median", "sides"
const char* FaultPartName(TFaultPart Part);     // "box", "wheel"
char SideLetter(int Side);                      // 'L', 'R'

// Left and Right: each side's recognised wheels after the diameters. The wheels of a side not
// judged are not read: that side raises nothing and is no other side to any axle. Of two
// wheels of one wagon and axle on one side the first counts, for its alarms and the median.
TAlarmReport RaiseAlarms(const std::vector<TWheelData>& Left, const std::vector<TWheelData>& Right,
                         const TAlarmSettings& Settings = {}, TJudgedSides Judged = {true, true});

// "alarms: none" or "alarms: 1 hot (wagon 2 axle 1, right box, +38 above median)": the count
// of each level and the hottest alarm of each. A side not judged is named: "alarms: none on L;
// not judged on R (train not recognised)", "alarms: not judged on L, R (train not recognised)".
std::string AlarmSummary(const TAlarmReport& Report);
// "L", "L, R" or "" for the sides flagged.
std::string SideList(const TJudgedSides& Sides);

// The alarm grid, one row an axle: "Axle", "Wagon", "Axle of wagon", then per side (L, R)
// "Box", "Wheel", "Alarm" (the levels and rules raised, "not seen" for a side that did not see
// the axle). The window shows it on the "Alarms" tab; the runner writes it as alarms.tsv.
TTextTable AlarmGridTable(const TAlarmReport& Report);
// The injected faults, one row each: "Side", "Axle", "Part", "Delta".
TTextTable FaultGridTable(const std::vector<TInjectedFault>& Faults);

// Alarms against injected faults: a fault is detected when its side raised an alarm (warm or
// hot) on the same part of the recognised axle that stands for the faulted ideal axle, missed
// when its side was judged and raised none there, not judged when its side was not judged.
struct TAlarmScore {
  int Faults = 0, Detected = 0, Missed = 0, False = 0, NotJudged = 0;
};
struct TAlarmEvaluation {
  TAlarmScore Side[2];
  TAlarmScore Total;
  TJudgedSides Judged = {true, true};  // as in the report
};
// RecognisedOf[side][ideal index]: the index of the recognised wheel paired with that ideal
// wheel, or -1; Recognised[side]: the side's recognised wheels.
TAlarmEvaluation EvaluateAlarms(const TAlarmReport& Report,
                                const std::vector<TInjectedFault>& Faults,
                                const std::vector<int> (&RecognisedOf)[2],
                                const std::vector<TWheelData> (&Recognised)[2]);

}  // namespace orvo
