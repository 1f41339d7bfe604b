/*
 * Groups the rows of a sweep into curves and points, then gives them out as a table or a picture.
 * AlarmCurves only adds up counts. The rates are worked out from those sums when asked for, so a
 * point's rate pools its trains and is not a mean of per-train rates. The table and both pictures
 * take the same curve list, and PNG and SVG share one drawing routine, so a change to the layout
 * reaches both. A point missing either rate still has its table line but is left out of the
 * picture.
 */
#include "sweep/alarm_curve.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "pipeline/compare_report.h"
#include "pipeline/sweep_rows.h"
#include "shell/text_format.h"
#include "sweep/cairo_picture.h"

namespace orvo {

namespace {

constexpr double kWidth = 820, kHeight = 520;
constexpr double kPlotLeft = 76, kPlotTop = 64, kPlotWidth = 420, kPlotHeight = 380;
// 76 + 420 + 30 = 526, which leaves 294 of the 820 units of width for the legend's text.
constexpr double kLegendLeft = kPlotLeft + kPlotWidth + 30;
constexpr double kLegendLine = 30;
const char* const kFont = "DejaVu Sans";
// Okabe and Ito's colours, told apart by readers with any common colour vision.
constexpr double kColours[8][3] = {{0.00, 0.45, 0.70}, {0.90, 0.62, 0.00}, {0.00, 0.62, 0.45},
                                   {0.80, 0.47, 0.65}, {0.34, 0.71, 0.91}, {0.84, 0.37, 0.00},
                                   {0.94, 0.89, 0.26}, {0.00, 0.00, 0.00}};

// The whole cell must be a number: "12" passes, while "-", "" and "12x" fail, the last because
// parsing stops before End. Value may already be changed when the result is false, as "12x" leaves
// 12 in it.
bool CellInt(const std::string& Cell, int& Value) {
  const char* End = Cell.data() + Cell.size();
  auto [Ptr, Ec] = std::from_chars(Cell.data(), End, Value);
  return !Cell.empty() && Ec == std::errc() && Ptr == End;
}

// Keeps a measured zero, "0.0000", apart from a rate that has no sample.
std::string RateCell(const std::optional<double>& Rate) {
  return Rate ? Format("%.4f", *Rate) : std::string(kNotMeasuredCell);
}

// The axis' end: the smallest of 1, 2, 5 times a power of ten at or above Value (1 at least).
double AxisEnd(double Value) {
  // For 37, the step 1 offers 2 and 5, both too small; the step 10 offers 20, then 50, which is
  // returned. For 7 the step grows to 10 and ends the loop. A Value of 0 gives 1, so the axis
  // never has zero length.
  double Step = 1;
  while (Step < Value) {
    if (Step * 2 >= Value) return Step * 2;
    if (Step * 5 >= Value) return Step * 5;
    Step *= 10;
  }
  return Step;
}

void Font(cairo_t* Cr, double Size, bool Bold = false) {
  cairo_select_font_face(Cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(Cr, Size);
}

// Text at (x, y), its baseline; Align 0 left, 0.5 centred, 1 right.
void Label(cairo_t* Cr, const std::string& Text, double x, double y, double Align = 0) {
  cairo_text_extents_t E;
  // Measured with the font set at the moment, so Font must be called before Label. An advance of
  // 40 with Align 0.5 starts the text 20 left of x.
  cairo_text_extents(Cr, Text.c_str(), &E);
  cairo_move_to(Cr, x - Align * E.x_advance, y);
  cairo_show_text(Cr, Text.c_str());
}

std::string CurveName(const TAlarmCurve& C) {
  return "fault " + C.FaultDelta + " levels, noise \xcf\x83 " + C.Noise;
}

// "n 12 faults, 6 trains a point" or, where the points' samples differ, their ranges.
std::string SampleText(const TAlarmCurve& C) {
  // The minima start above any expected count so that the first point replaces them. Draw asks
  // only for curves with at least one measured point, so the ranges are never left at these start
  // values.
  int MinF = 1 << 30, MaxF = 0, MinT = 1 << 30, MaxT = 0;
  for (const TAlarmCurvePoint& P : C.Points) {
    MinF = std::min(MinF, P.Faults), MaxF = std::max(MaxF, P.Faults);
    MinT = std::min(MinT, P.Trains), MaxT = std::max(MaxT, P.Trains);
  }
  auto Range = [](int A, int B) { return A == B ? std::to_string(A) : Format("%d-%d", A, B); };
  return "n " + Range(MinF, MaxF) + " faults, " + Range(MinT, MaxT) + " trains a point";
}

void Draw(cairo_t* Cr, const std::vector<TAlarmCurve>& Curves) {
  cairo_set_source_rgb(Cr, 1, 1, 1);
  cairo_paint(Cr);
  // Only points that will be drawn count here, so the others cannot stretch the axis.
  double MaxFalse = 0;
  for (const TAlarmCurve& C : Curves)
    for (const TAlarmCurvePoint& P : C.Points)
      if (P.DetectionRate() && P.FalseAlarmsPerTrain())
        MaxFalse = std::max(MaxFalse, *P.FalseAlarmsPerTrain());
  const double XEnd = AxisEnd(MaxFalse);
  auto X = [&](double v) { return kPlotLeft + v / XEnd * kPlotWidth; };
  // Cairo's y grows downwards, hence 1 - r: a rate of 1 lies at 64, the top of the plot, and a
  // rate of 0 at 444.
  auto Y = [&](double r) { return kPlotTop + (1 - r) * kPlotHeight; };

  cairo_set_source_rgb(Cr, 0, 0, 0);
  Font(Cr, 15, true);
  Label(Cr, "Alarms' operating curve: detection against false alarms", kPlotLeft, 26);
  Font(Cr, 11);
  Label(Cr,
        "each point a scale of every warm and hot alarm limit (--alarm-scale-list); "
        "the ringed point is scale 1",
        kPlotLeft, 44);
  // Grid and ticks: five steps on each axis.
  cairo_set_line_width(Cr, 1);
  for (int i = 0; i <= 5; ++i) {
    cairo_set_source_rgb(Cr, 0.88, 0.88, 0.88);
    cairo_move_to(Cr, X(XEnd * i / 5), kPlotTop);
    cairo_line_to(Cr, X(XEnd * i / 5), kPlotTop + kPlotHeight);
    cairo_move_to(Cr, kPlotLeft, Y(i / 5.0));
    cairo_line_to(Cr, kPlotLeft + kPlotWidth, Y(i / 5.0));
    cairo_stroke(Cr);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Label(Cr, Format("%g", XEnd * i / 5), X(XEnd * i / 5), kPlotTop + kPlotHeight + 16, 0.5);
    Label(Cr, Format("%d %%", i * 20), kPlotLeft - 6, Y(i / 5.0) + 4, 1);
  }
  // Drawn after the grid so that the black frame covers the grey lines on its edges.
  cairo_rectangle(Cr, kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight);
  cairo_stroke(Cr);
  Font(Cr, 12);
  Label(Cr, "false alarms per train", kPlotLeft + kPlotWidth / 2, kPlotTop + kPlotHeight + 38, 0.5);
  // The origin moves to the label's centre before the turn, so the text is centred at (0, 0) and
  // reads upwards. Without the restore, everything drawn later would be turned too.
  cairo_save(Cr);
  cairo_translate(Cr, 22, kPlotTop + kPlotHeight / 2);
  cairo_rotate(Cr, -M_PI / 2);
  Label(Cr, "detection rate (detected / injected faults)", 0, 0, 0.5);
  cairo_restore(Cr);

  double LegendY = kPlotTop + 10;
  size_t Drawn = 0;
  for (const TAlarmCurve& C : Curves) {
    bool Any = false;
    for (const TAlarmCurvePoint& P : C.Points)
      Any = Any || (P.DetectionRate() && P.FalseAlarmsPerTrain());
    Font(Cr, 11);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    if (!Any) {  // no fault injected: a rate not measured is not drawn
      Label(Cr, CurveName(C), kLegendLeft, LegendY);
      Label(Cr, "no fault injected: not drawn", kLegendLeft, LegendY + 13);
      LegendY += kLegendLine;
      continue;
    }
    // Drawn advances only for curves that are drawn, so one without a measured point uses up no
    // colour. The ninth drawn curve takes the first colour again.
    const double* Rgb = kColours[Drawn++ % 8];
    cairo_set_source_rgb(Cr, Rgb[0], Rgb[1], Rgb[2]);
    cairo_set_line_width(Cr, 2);
    // The first measured point must open the path, whatever its index. A skipped point leaves no
    // gap, as the line runs straight on to the next measured one, in the order of Points.
    bool Started = false;
    for (const TAlarmCurvePoint& P : C.Points) {
      if (!P.DetectionRate() || !P.FalseAlarmsPerTrain()) continue;
      const double px = X(*P.FalseAlarmsPerTrain()), py = Y(*P.DetectionRate());
      Started ? cairo_line_to(Cr, px, py) : cairo_move_to(Cr, px, py);
      Started = true;
    }
    cairo_stroke(Cr);
    for (const TAlarmCurvePoint& P : C.Points) {
      if (!P.DetectionRate() || !P.FalseAlarmsPerTrain()) continue;
      const double px = X(*P.FalseAlarmsPerTrain()), py = Y(*P.DetectionRate());
      cairo_new_path(Cr);
      cairo_arc(Cr, px, py, 3.5, 0, 2 * M_PI);
      cairo_fill(Cr);
      // The exact comparison holds because 1 has an exact double and the scale is parsed from
      // text, not computed.
      if (P.Scale == 1) {
        cairo_set_line_width(Cr, 1.5);
        cairo_arc(Cr, px, py, 7.5, 0, 2 * M_PI);
        cairo_stroke(Cr);
      }
    }
    cairo_set_line_width(Cr, 2);
    cairo_move_to(Cr, kLegendLeft, LegendY - 4);
    cairo_line_to(Cr, kLegendLeft + 18, LegendY - 4);
    cairo_stroke(Cr);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Label(Cr, CurveName(C), kLegendLeft + 24, LegendY);
    Font(Cr, 10);
    Label(Cr, SampleText(C), kLegendLeft + 24, LegendY + 13);
    LegendY += kLegendLine;
  }
  cairo_set_source_rgb(Cr, 0, 0, 0);
  cairo_set_line_width(Cr, 1.5);
  cairo_new_path(Cr);  // the ring alone, no line from the last label
  cairo_arc(Cr, kLegendLeft + 9, LegendY - 4, 7.5, 0, 2 * M_PI);
  cairo_stroke(Cr);
  Font(Cr, 11);
  Label(Cr, "scale 1: the limits as given", kLegendLeft + 24, LegendY);
  Font(Cr, 10);
  Label(Cr, "every point's sample: alarm-roc.tsv", kLegendLeft + 24, LegendY + 16);
}

constexpr const char* kCurveFailure = "Operating curve ";

}  // namespace

std::optional<double> TAlarmCurvePoint::DetectionRate() const {
  if (Faults == 0) return std::nullopt;
  return static_cast<double>(Detected) / Faults;
}

std::optional<double> TAlarmCurvePoint::FalseAlarmsPerTrain() const {
  if (Trains == 0) return std::nullopt;
  return static_cast<double>(FalseAlarms) / Trains;
}

std::vector<TAlarmCurve> AlarmCurves(const std::vector<std::string>& Rows) {
  const size_t Delta = SweepColumn("fault_delta"), Noise = SweepColumn("noise"),
               Scale = SweepColumn("alarm_scale"), Faults = SweepColumn("faults"),
               Detected = SweepColumn("detected"), False = SweepColumn("false_alarms");
  std::vector<TAlarmCurve> Curves;
  // Scales[c][p] belongs to Curves[c].Points[p], so both lists must grow together. Scales are
  // matched as text: "1" and "1.0" would make two points.
  std::vector<std::vector<std::string>> Scales;  // the scale cells of each curve's points
  for (const std::string& Row : Rows) {
    if (RowStatus(Row).empty()) continue;
    const std::vector<std::string> F = RowFields(Row);
    // All three counts are parsed into a fresh point first, so a row that fails halfway adds
    // nothing and creates no curve.
    TAlarmCurvePoint Add;
    if (!CellInt(F[Faults], Add.Faults) || !CellInt(F[Detected], Add.Detected) ||
        !CellInt(F[False], Add.FalseAlarms))
      continue;  // the alarms were not raised
    size_t c = 0;
    while (c < Curves.size() && (Curves[c].FaultDelta != F[Delta] || Curves[c].Noise != F[Noise]))
      ++c;
    if (c == Curves.size()) {
      Curves.push_back({F[Delta], F[Noise], {}});
      Scales.emplace_back();
    }
    const auto It = std::find(Scales[c].begin(), Scales[c].end(), F[Scale]);
    // Taken before the push_back below, which may invalidate It. For a new scale p is the old
    // size, which is the index the new point gets.
    const size_t p = static_cast<size_t>(It - Scales[c].begin());
    if (It == Scales[c].end()) {
      Scales[c].push_back(F[Scale]);
      TAlarmCurvePoint New;
      std::from_chars(F[Scale].data(), F[Scale].data() + F[Scale].size(), New.Scale);
      Curves[c].Points.push_back(New);
    }
    // Bound only after the push_back, which could move the points. Two rows of 6 faults with 5 and
    // 4 detected give Trains 2, Faults 12, Detected 9 and a rate of 0.75.
    TAlarmCurvePoint& P = Curves[c].Points[p];
    ++P.Trains;
    P.Faults += Add.Faults, P.Detected += Add.Detected, P.FalseAlarms += Add.FalseAlarms;
  }
  return Curves;
}

std::string AlarmCurveTsv(const std::vector<TAlarmCurve>& Curves) {
  // The column order must match the cells appended below. Without curves the header alone is
  // returned.
  std::string Tsv =
      "fault_delta\tnoise\talarm_scale\ttrains\tfaults\tdetected\tdetection_rate\tfalse_alarms\t"
      "false_alarms_per_train\r\n";
  for (const TAlarmCurve& C : Curves)
    for (const TAlarmCurvePoint& P : C.Points)
      Tsv += C.FaultDelta + "\t" + C.Noise + "\t" + AlarmScaleCell(P.Scale) +
             Format("\t%d\t%d\t%d\t", P.Trains, P.Faults, P.Detected) +
             RateCell(P.DetectionRate()) + Format("\t%d\t", P.FalseAlarms) +
             RateCell(P.FalseAlarmsPerTrain()) + "\r\n";
  return Tsv;
}

std::string RenderAlarmCurvePng(const std::vector<TAlarmCurve>& Curves, int* Width, int* Height) {
  const int W = static_cast<int>(kWidth), H = static_cast<int>(kHeight);
  std::string Bytes = DrawnPng(
      W, H, [&](cairo_t* Cr) { Draw(Cr, Curves); }, kCurveFailure);
  // Written only after the drawing, so an exception from it leaves the caller's values unchanged.
  // Either pointer may be null.
  if (Width) *Width = W;
  if (Height) *Height = H;
  return Bytes;
}

std::string RenderAlarmCurveSvg(const std::vector<TAlarmCurve>& Curves) {
  return DrawnSvg(
      kWidth, kHeight, [&](cairo_t* Cr) { Draw(Cr, Curves); }, kCurveFailure);
}

}  // namespace orvo
