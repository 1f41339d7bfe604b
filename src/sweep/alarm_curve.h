// The alarms' operating curve of a sweep judged at several scales of the alarm limits
// (--alarm-scale-list): per fault size and noise of the sweep, at each scale, the share of the
// injected faults the alarms detected against the false alarms a train, from the rows of
// sweep.tsv. Written as alarm-roc.tsv (every point with its sample) and drawn with Cairo as
// alarm-roc.png / alarm-roc.svg.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvo {

struct TAlarmCurvePoint {
  double Scale = 1;
  int Trains = 0;  // rows whose alarms were raised (a number in "faults")
  int Faults = 0;  // faults injected into those trains
  int Detected = 0;
  int FalseAlarms = 0;
  // Detected / Faults; none when no fault was injected.
  std::optional<double> DetectionRate() const;
  // FalseAlarms / Trains; none when no train raised its alarms.
  std::optional<double> FalseAlarmsPerTrain() const;
};

struct TAlarmCurve {
  std::string FaultDelta;                // the "fault_delta" cell of its rows: "20", "0", "20:60"
  std::string Noise;                     // the "noise" cell
  std::vector<TAlarmCurvePoint> Points;  // by scale, in the order the rows give them
};

// The curves of complete rows of sweep.tsv, in the order their fault size and noise first
// appear; a row whose alarms were not raised ("-" in "faults") counts nowhere.
std::vector<TAlarmCurve> AlarmCurves(const std::vector<std::string>& Rows);

// alarm-roc.tsv: fault_delta, noise, alarm_scale, trains, faults, detected, detection_rate,
// false_alarms, false_alarms_per_train; "-" for a rate not measured. CR LF.
std::string AlarmCurveTsv(const std::vector<TAlarmCurve>& Curves);

constexpr const char* kAlarmCurveFiles[3] = {"alarm-roc.tsv", "alarm-roc.png", "alarm-roc.svg"};

// The picture: detection rate (0..100 %) against false alarms a train, one line a curve through
// its measured points, the scale-1 point (the limits as given) ringed, each curve's sample in
// the legend; a curve with no fault injected is named there and not drawn.
std::string RenderAlarmCurvePng(const std::vector<TAlarmCurve>& Curves, int* Width = nullptr,
                                int* Height = nullptr);
std::string RenderAlarmCurveSvg(const std::vector<TAlarmCurve>& Curves);

}  // namespace orvo
