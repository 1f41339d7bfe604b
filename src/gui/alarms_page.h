// The "Alarms" tab: the station's alarm list after both channels' diameters. Above, the summary
// line (the counts of hot and warm alarms and the hottest of each), the limits of the three
// rules, and, against the faults injected into the virtual train, what each side detected,
// missed and raised falsely. Below, one row an axle with both sides' box and wheel temperatures
// and alarms: a temperature cell and the side's alarm cell are coloured by their level (warm
// amber, hot red) and the alarm cell names the rule that fired. It only shows what it is given;
// the main window raises the alarms when both chains have ended and empties the tab at a new
// generation.
#pragma once

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "pipeline/alarm_report.h"

class QLabel;
class QTableWidget;

namespace orvo {

class TAlarmsPage final : public QWidget {
  Q_OBJECT

 public:
  explicit TAlarmsPage(QWidget* Parent = nullptr);

  void ShowAlarms(const TRunAlarms& Alarms);
  void Clear();  // nothing raised yet

 signals:
  // A row was double-clicked: its axle, on the side of the column clicked (the left side from
  // the axle's own columns).
  void AxleChosen(int Side, int Wagon, int Axle);

 private:
  QLabel* FSummary;
  QLabel* FRules;
  QLabel* FScore;
  QTableWidget* FTable;
  std::vector<std::pair<int, int>> FRowAxles;  // the wagon and axle of every row
};

// The limits of the three rules in one line, as the tab shows them.
QString AlarmRulesText(const TAlarmSettings& Settings = {});
// "Against the injected faults: L 1 fault: 1 detected, 0 missed, 0 false alarms; R …".
QString AlarmScoreText(const TAlarmEvaluation& Score);
// The colour of a level (none: no colour).
QColor AlarmLevelColour(TAlarmLevel Level);

}  // namespace orvo
