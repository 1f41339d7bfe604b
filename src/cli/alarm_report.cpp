/*
 * Turns a finished run's wheels into alarms, scores them against the injected faults and renders
 * the outcome as a summary line or JSON fragments. RunAlarms builds the result whose parts the
 * text functions take. Its Report stays empty unless both channels' diameter stages succeeded, and
 * its Score also needs a comparison.
 */
#include "cli/alarm_report.h"

#include "cli/run_report.h"
#include "shell/grid_tables.h"

namespace orvo {

TRunAlarms RunAlarms(const TPipelineController& C, const TRunComparison* Comparison,
                     const TAlarmSettings& Settings) {
  TRunAlarms A;
  // Faults are gathered before the early return below, so they are kept even when no alarms can be
  // raised.
  for (int c = 0; c < 2; ++c)
    A.Faults.insert(A.Faults.end(), C.Task[c].InjectedFaults.begin(), C.Task[c].InjectedFaults.end());
  if (!C.StageSucceeded(0, stDiameter) || !C.StageSucceeded(1, stDiameter)) return A;
  std::vector<TWheelData> Wheels[2] = {WheelsOf(C.Task[0].Wheels.get()),
                                       WheelsOf(C.Task[1].Wheels.get())};
  A.Report = RaiseAlarms(Wheels[0], Wheels[1], Settings);
  if (Comparison) {
    std::vector<int> RecognisedOf[2];
    for (int c = 0; c < 2; ++c) {
      // Maps each ideal wheel to its recognised one, with -1 for a wheel that no pair names: three
      // ideal wheels and the single pair (1, 4) give -1, 4, -1.
      RecognisedOf[c].assign(C.IdealWheels(c).size(), -1);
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

std::string FaultsJson(const std::vector<TInjectedFault>& Faults) {
  // While Out holds only the bracket its size is 1, so the first object gets no comma and an empty
  // list gives [].
  std::string Out = "[";
  for (const TInjectedFault& F : Faults)
    Out += std::string(Out.size() > 1 ? "," : "") + "{\"side\":\"" + SideLetter(F.Side) +
           "\",\"train_axle\":" + std::to_string(F.TrainAxle) + ",\"part\":\"" +
           FaultPartName(F.Part) + "\",\"delta\":" + std::to_string(F.Delta) + "}";
  return Out + "]";
}

std::string AlarmsJson(const TRunAlarms& A) {
  // null means alarms were not raised; [] means they were raised and none resulted.
  if (!A.Report) return "null";
  std::string Out = "[";
  for (const TAlarm& Al : A.Report->Alarms)
    Out += std::string(Out.size() > 1 ? "," : "") + "{\"side\":\"" + SideLetter(Al.Side) +
           "\",\"train_axle\":" + std::to_string(Al.TrainAxle) +
           ",\"wagon\":" + std::to_string(Al.Wagon) + ",\"axle\":" + std::to_string(Al.Axle) +
           ",\"part\":\"" + FaultPartName(Al.Part) + "\",\"level\":\"" +
           AlarmLevelName(Al.Level) + "\",\"rule\":\"" + AlarmRuleName(Al.Rule) +
           "\",\"temperature\":" + JsonNumber(Al.Temperature) +
           ",\"excess\":" + JsonNumber(Al.Excess) + "}";
  return Out + "]";
}

namespace {
// Returns the members without braces, so the total can share its object with "sides".
std::string ScoreMembers(const TAlarmScore& S) {
  return "\"faults\":" + std::to_string(S.Faults) + ",\"detected\":" + std::to_string(S.Detected) +
         ",\"missed\":" + std::to_string(S.Missed) + ",\"false\":" + std::to_string(S.False);
}
}  // namespace

std::string AlarmScoreJson(const TAlarmEvaluation& E) {
  return "{" + ScoreMembers(E.Total) + ",\"sides\":[{\"side\":\"L\"," + ScoreMembers(E.Side[0]) +
         "},{\"side\":\"R\"," + ScoreMembers(E.Side[1]) + "}]}";
}

}  // namespace orvo
