// The "Comparison" tab: per channel the recognised wheels paired with the ideal wheels of the
// virtual train (one coloured row a pair, then the phantoms and the missed ideal wheels) under
// the channel's summary, the left/right cross-check and the "Export results…" button. It only
// shows what it is given; the main window computes the comparison when both chains have ended.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "evaluation/comparison.h"
#include "gui/wheel_spot.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace orvo {

// How close a pair came to its ideal wheel. A row is
//   pgWithin1  (green) when |dX| <= 1 px, |dD| <= 1 px, |dRail| <= 1 px, |dТ wheel| <= 0.5 and
//              |dТ box| <= 0.5 levels, and wagon and axle numbers agree;
//   pgWithin2  (amber) when the numbers agree and every one of those errors is within 2
//              (pixels or levels);
//   pgOff      (red) otherwise. Phantoms and missed wheels are red too.
// A pair whose diameter, rail level and temperatures were not measured (the diameter stage did
// not run) has those errors graded pgWithin2, not verified: never green, never counted as off.
enum TPairGrade { pgWithin1, pgWithin2, pgOff };
// The limits of the grades: pixels for position, diameter and rail, levels for temperatures.
constexpr double kGreenPixels = 1, kGreenLevels = 0.5, kAmberLimit = 2;

// The errors of a pair, each graded on its own; the pair's grade is the worst of them.
enum TPairError { peX, peD, peRail, peWheelTemp, peBuksaTemp, peWagon, peAxle };
constexpr int kPairErrors = 7;
TPairGrade GradeOfError(const TWheelPair& Pair, TPairError Error);
// The errors only the diameter stage measures: dD, dRail, dТ wheel, dТ box.
constexpr bool IsMeasuredError(TPairError E) {
  return E == peD || E == peRail || E == peWheelTemp || E == peBuksaTemp;
}
TPairGrade GradeOfPair(const TWheelPair& Pair);
// The column header that names the error ("dX", "dТ box", ...).
QString PairErrorName(TPairError Error);
// "Most often out of tolerance: …": the error that leaves the green limits in most pairs, with
// the counts of the others that do; a line saying all are within when none does.
QString MostFailedErrorText(const TChannelComparison& Result);
// The grades' limits in one line, as shown above the tables.
QString ToleranceText();

// One channel as the tab shows it.
struct TChannelReport {
  TCompareInput Input;
  TChannelComparison Result;
  std::string Failure;  // the channel's failure text, empty when its chain succeeded
  std::string Outcome;  // what the channel came to, as on the status line ("L 28 axles, ...")
};

class TComparisonPage final : public QWidget {
  Q_OBJECT

 public:
  explicit TComparisonPage(QWidget* Parent = nullptr);

  void ShowComparison(const std::array<TChannelReport, 2>& Channels);
  // Nothing compared yet (a new train is being generated); export off.
  void Clear();
  QPushButton* ExportButton() const { return FExport; }
  // The switch between the ring search's and the precise measurement's wheels; the main window
  // enables it when the run measured both.
  QCheckBox* PreciseSwitch() const { return FPrecise; }

 signals:
  // A row was double-clicked: its recognised wheel (a pair's or a phantom), or the ideal wheel
  // it missed.
  void WheelChosen(int Channel, const orvo::TWheelSpot& Spot);

 private:
  QWidget* MakeChannelPage(int Channel);
  void FillTable(int Channel, const TChannelReport& Report);

  std::array<QLabel*, 2> FSummary{};
  QLabel* FTolerances;
  std::array<QTableWidget*, 2> FTable{};
  std::array<std::vector<TWheelSpot>, 2> FRowSpots;  // the wheel of every row
  QLabel* FCrossCheck;
  QPushButton* FExport;
  QCheckBox* FPrecise;
};

// The summary lines of a channel, as the tab shows them.
QString ChannelSummaryText(int Channel, const TChannelReport& Report);
// Whether the two channels counted the same axles and wagons, in one line.
QString CrossCheckText(const TChannelComparison& Left, const TChannelComparison& Right);

}  // namespace orvo
