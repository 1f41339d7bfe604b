/*
 * Raises the alarms of a run from both sides' wheels and turns them into a summary line, JSON
 * members and two tables. RunAlarms collects the input from the controller and RaiseRunAlarms does
 * the work; the writers below only read the TRunAlarms they return. Two absences carry meaning
 * throughout: no Report when a side was not measured, no Score when there was no comparison.
 */
#include "pipeline/alarm_report.h"

#include <filesystem>

#include "pipeline/run_report.h"
#include "shell/file_access.h"
#include "shell/grid_tables.h"

namespace orvo {

namespace {
// ["L", "R"]: the sides flagged.
TJson SidesJson(const TJudgedSides& Sides) {
  TJson Out = TJson::array();
  for (int s = 0; s < 2; ++s)
    if (Sides[s]) Out.push_back(std::string(1, SideLetter(s)));
  return Out;
}

// Shared by the total and by each side, so both carry the same member names.
TJson ScoreMembers(const TAlarmScore& S) {
  TJson Out = TJson::object();
  Out["faults"] = S.Faults;
  Out["detected"] = S.Detected;
  Out["missed"] = S.Missed;
  Out["false"] = S.False;
  Out["not_judged"] = S.NotJudged;
  return Out;
}
TJson SideScore(const TAlarmEvaluation& E, int s) {
  TJson Out = TJson::object();
  Out["side"] = std::string(1, SideLetter(s));
  Out.update(ScoreMembers(E.Side[s]));
  // A single flag here, whereas the total's "judged" is a list of side letters.
  Out["judged"] = E.Judged[s];
  return Out;
}
}  // namespace

TRunAlarms RunAlarms(const TPipelineController& C, const TRunComparison* Comparison,
                     const TAlarmSettings& Settings) {
  // Collected before the stage check, so the faults are reported even when no alarms can be
  // raised.
  std::vector<TInjectedFault> Faults;
  for (int c = 0; c < 2; ++c)
    Faults.insert(Faults.end(), C.Task[c].InjectedFaults.begin(), C.Task[c].InjectedFaults.end());
  // One side without diameters is enough to leave out the report for both, since RaiseAlarms takes
  // the two wheel lists together.
  if (!C.StageSucceeded(0, stDiameter) || !C.StageSucceeded(1, stDiameter)) {
    TRunAlarms A;
    A.Settings = Settings;
    A.Faults = std::move(Faults);
    return A;
  }
  const std::vector<TWheelData> Wheels[2] = {WheelsOf(C.Task[0].Wheels.get()),
                                             WheelsOf(C.Task[1].Wheels.get())};
  TJudgedSides Judged;
  // A side without a recognition counts as not judged; its wheels are still handed on.
  for (int c = 0; c < 2; ++c)
    Judged[c] = C.Task[c].Recognition && C.Task[c].Recognition->Accepted();
  return RaiseRunAlarms(std::move(Faults), Wheels, Judged,
                        {C.IdealWheels(0).size(), C.IdealWheels(1).size()}, Comparison, Settings);
}

TRunAlarms RaiseRunAlarms(std::vector<TInjectedFault> Faults,
                          const std::vector<TWheelData> (&Wheels)[2], TJudgedSides Judged,
                          std::array<size_t, 2> IdealCount, const TRunComparison* Comparison,
                          const TAlarmSettings& Settings) {
  TRunAlarms A;
  A.Settings = Settings;
  A.Faults = std::move(Faults);
  A.Report = RaiseAlarms(Wheels[0], Wheels[1], Settings, Judged);
  if (Comparison) {
    std::vector<int> RecognisedOf[2];
    for (int c = 0; c < 2; ++c) {
      // Turns the pairs round into a table from ideal wheel to recognised wheel, with -1 for a
      // missed one: four ideal wheels and the pairs 0-0 and 2-1 (ideal-recognised) give {0, -1, 1,
      // -1}. P.Ideal is not checked, so IdealCount must come from the same wheels as the
      // comparison.
      RecognisedOf[c].assign(IdealCount[c], -1);
      for (const TWheelPair& P : Comparison->Channel[c].Pairs)
        RecognisedOf[c][size_t(P.Ideal)] = P.Recognised;
    }
    A.Score = EvaluateAlarms(*A.Report, A.Faults, RecognisedOf, Wheels);
  }
  return A;
}

std::string AlarmSummaryLine(const TRunAlarms& A) {
  return A.Report ? AlarmSummary(*A.Report)
                  : "alarms: not raised (the wheels of both sides were not measured)";
}

TJson FaultsJson(const std::vector<TInjectedFault>& Faults) {
  TJson Out = TJson::array();
  for (const TInjectedFault& F : Faults) {
    TJson Fault = TJson::object();
    Fault["side"] = std::string(1, SideLetter(F.Side));
    Fault["train_axle"] = F.TrainAxle;
    Fault["part"] = FaultPartName(F.Part);
    Fault["delta"] = F.Delta;
    Out.push_back(std::move(Fault));
  }
  return Out;
}

TJson AlarmsJson(const TRunAlarms& A) {
  // Null and an empty array differ: a judged side without alarms gives [], so a reader can tell
  // "none raised" from "nobody judged".
  if (!A.Report || (!A.Report->Judged[0] && !A.Report->Judged[1])) return nullptr;
  TJson Out = TJson::array();
  for (const TAlarm& Al : A.Report->Alarms) {
    TJson Alarm = TJson::object();
    Alarm["side"] = std::string(1, SideLetter(Al.Side));
    Alarm["train_axle"] = Al.TrainAxle;
    Alarm["wagon"] = Al.Wagon;
    Alarm["axle"] = Al.Axle;
    Alarm["part"] = FaultPartName(Al.Part);
    Alarm["level"] = AlarmLevelName(Al.Level);
    Alarm["rule"] = AlarmRuleName(Al.Rule);
    Alarm["temperature"] = JsonNumber(Al.Temperature);
    Alarm["excess"] = JsonNumber(Al.Excess);
    Alarm["judged"] = SidesJson(A.Report->Judged);
    Out.push_back(std::move(Alarm));
  }
  return Out;
}

TJson AlarmScoreJson(const TAlarmEvaluation& E) {
  TJson Out = ScoreMembers(E.Total);
  Out["judged"] = SidesJson(E.Judged);
  Out["sides"] = {SideScore(E, 0), SideScore(E, 1)};
  return Out;
}

void AddAlarmScore(TJson& Comparison, const TRunAlarms& Alarms) {
  if (!Comparison.is_null() && Alarms.Score) Comparison["alarms"] = AlarmScoreJson(*Alarms.Score);
}

TJson AlarmLimitsJson(const TAlarmSettings& Settings) {
  TJson Out = TJson::object();
  // Each entry of kAlarmLimitPairs names a limit and points at its two members of the settings, so
  // a pair added there appears here by itself.
  for (const TAlarmLimitPair& P : kAlarmLimitPairs)
    Out[P.Name] = {{"warm", JsonNumber(Settings.*P.Warm)}, {"hot", JsonNumber(Settings.*P.Hot)}};
  return Out;
}

void AddAlarmMembers(TJson& Document, const TRunAlarms& Alarms) {
  Document["faults"] = FaultsJson(Alarms.Faults);
  Document["alarms"] = AlarmsJson(Alarms);
  // Finer than "alarms": null when a side was not measured, but [] when both were measured and
  // neither was accepted, a case where "alarms" is null too.
  Document["alarms_judged"] = Alarms.Report ? SidesJson(Alarms.Report->Judged) : TJson(nullptr);
  Document["alarm_limits"] = AlarmLimitsJson(Alarms.Settings);
}

void WriteAlarmTables(const std::string& Dir, const TRunAlarms& Alarms) {
  const std::filesystem::path Folder(Dir);
  WriteFileAtomically(Folder / kAlarmTableFiles[0], TableToTsv(FaultGridTable(Alarms.Faults)));
  const std::filesystem::path Table = Folder / kAlarmTableFiles[1];
  // A report with no alarms in it still writes its table; only an absent report goes on to the
  // removal.
  if (Alarms.Report) {
    WriteFileAtomically(Table, TableToTsv(AlarmGridTable(*Alarms.Report)));
    return;
  }
  // A run that raised no alarm leaves no alarms.tsv: one of an earlier run into the same folder
  // would stand among this run's tables as its alarms.
  RemoveEarlierOutput(Table);
}

TJson ComparisonMemberJson(bool GroundTruth, const TRunComparison& Compared,
                           const TRunAlarms& Alarms) {
  if (!GroundTruth) return {{"verdict", "no ground truth"}};
  TJson Comparison = ComparisonJson(Compared);
  AddAlarmScore(Comparison, Alarms);  // its last member: the alarms against the faults
  return Comparison;
}

}  // namespace orvo
