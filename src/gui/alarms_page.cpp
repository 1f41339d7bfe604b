/*
 * Puts a finished set of alarms into a table and three labels, and turns a double-click on a row
 * into a signal. ShowAlarms begins with Clear, so each call replaces what the last one showed.
 * FRowAxles runs parallel to the table rows: the colouring loop fills it in the order of the
 * report's axles, and the double-click handler reads it back by row number. That loop relies on
 * grid row r + 1 describing axle r of the report.
 */
#include "gui/alarms_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/text_format.h"

namespace orvo {

namespace {

// The grid's columns (AlarmGridTable): axle, wagon, axle of wagon, then per side box, wheel,
// alarm.
constexpr int kSideColumn[2] = {3, 6};
// Offsets within a side's three columns, added to kSideColumn: the right side's wheel is column 6
// + 1 = 7.
constexpr int kBox = 0, kWheel = 1, kAlarm = 2;

QString Limits(double Warm, double Hot) {
  return QString::fromStdString(Format("warm > %g, hot > %g", Warm, Hot));
}

// "L 1 fault: 1 detected, 0 missed, 0 false alarms"; a side not judged says so instead of
// counts that would read as missed, and a total over a side not judged counts its faults apart.
QString ScoreText(const char* Name, const TAlarmScore& S, bool Judged) {
  const QString Faults =
      QString("%1 %2 %3").arg(Name).arg(S.Faults).arg(S.Faults == 1 ? "fault" : "faults");
  if (!Judged) return Faults + ": not judged (train not recognised)";
  return Faults +
         QString(": %1 detected, %2 missed, %3%4 false %5")
             .arg(S.Detected)
             .arg(S.Missed)
             .arg(S.NotJudged > 0 ? QString("%1 not judged, ").arg(S.NotJudged) : QString())
             .arg(S.False)
             .arg(S.False == 1 ? "alarm" : "alarms");
}

}  // namespace

// alNone leaves the switch and gives an invalid QColor, so a caller tests the level before
// painting with it.
QColor AlarmLevelColour(TAlarmLevel Level) {
  switch (Level) {
    case alWarm:
      return QColor(255, 220, 140);
    case alHot:
      return QColor(245, 150, 150);
    case alNone:
      break;
  }
  return QColor();
}

QString AlarmRulesText(const TAlarmSettings& S) {
  return "Rules: box " + Limits(S.BoxWarm, S.BoxHot) + "; wheel " +
         Limits(S.WheelWarm, S.WheelHot) + "; above the side's median by " +
         Limits(S.MedianWarm, S.MedianHot) + "; above the other side by " +
         Limits(S.SidesWarm, S.SidesHot) + " (levels)";
}

QString AlarmScoreText(const TAlarmEvaluation& E) {
  // The total counts as judged when at least one side was. Its empty name leaves a leading space,
  // which trimmed() removes.
  return "Against the injected faults: " + ScoreText("L", E.Side[0], E.Judged[0]) + "; " +
         ScoreText("R", E.Side[1], E.Judged[1]) + "; both sides " +
         ScoreText("", E.Total, E.Judged[0] || E.Judged[1]).trimmed();
}

TAlarmsPage::TAlarmsPage(QWidget* Parent) : QWidget(Parent) {
  setObjectName("AlarmsPage");
  auto* Column = new QVBoxLayout(this);
  FSummary = new QLabel(this);
  FSummary->setObjectName("AlarmSummary");
  QFont Bold = FSummary->font();
  Bold.setBold(true);
  FSummary->setFont(Bold);
  FSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FRules = new QLabel(AlarmRulesText(), this);
  FRules->setObjectName("AlarmRules");
  FRules->setWordWrap(true);
  FScore = new QLabel(this);
  FScore->setObjectName("AlarmScore");
  FScore->setWordWrap(true);
  FTable = new QTableWidget(this);
  FTable->setObjectName("SG_Alarms");
  FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTable->verticalHeader()->setVisible(false);
  FTable->setToolTip(
      "Double-click a row to see its wheel in its frame on the \"Video\" tab "
      "(the side of the column clicked)");
  connect(FTable, &QTableWidget::cellDoubleClicked, this, [this](int Row, int Column) {
    // Columns 6 and up mean the right side (1), all before them the left (0), so a click in column
    // 4 gives side 0.
    if (Row >= 0 && Row < static_cast<int>(FRowAxles.size()))
      emit AxleChosen(Column >= kSideColumn[1] ? 1 : 0, FRowAxles[size_t(Row)].first,
                      FRowAxles[size_t(Row)].second);
  });
  Column->addWidget(FSummary);
  Column->addWidget(FRules);
  Column->addWidget(FScore);
  Column->addWidget(FTable, 1);
  Clear();
}

// QTableWidget::clear drops the items and headers but keeps the dimensions, hence the two counts
// set to zero. FRowAxles must be emptied together with the rows it describes.
void TAlarmsPage::Clear() {
  FSummary->setText(
      "No alarms raised yet: they are raised when both channels have measured "
      "their wheels");
  FScore->clear();
  FTable->clear();
  FTable->setRowCount(0);
  FTable->setColumnCount(0);
  FRowAxles.clear();
}

void TAlarmsPage::ShowAlarms(const TRunAlarms& Alarms) {
  Clear();
  FSummary->setText(QString::fromStdString(AlarmSummaryLine(Alarms)));
  if (Alarms.Score) FScore->setText(AlarmScoreText(*Alarms.Score));
  // Without a report the table stays as Clear left it, while the summary is already written.
  if (!Alarms.Report) return;
  const TTextTable Table = AlarmGridTable(*Alarms.Report);
  // The grid's first row holds the column names, so it must exist; a grid of 41 rows gives 40
  // table rows.
  FTable->setColumnCount(int(Table.front().size()));
  FTable->setRowCount(int(Table.size()) - 1);
  QStringList Header;
  for (const std::string& Name : Table.front()) Header << QString::fromStdString(Name);
  FTable->setHorizontalHeaderLabels(Header);
  for (int r = 1; r < int(Table.size()); ++r)
    for (int c = 0; c < int(Table[r].size()); ++c)
      FTable->setItem(r - 1, c, new QTableWidgetItem(QString::fromStdString(Table[r][c])));
  // Each temperature cell by its own level, the side's alarm cell by the higher of the two;
  // every coloured cell keeps its level (Qt::UserRole).
  for (int r = 0; r < int(Alarms.Report->Axles.size()); ++r) {
    const TAlarmAxle& A = Alarms.Report->Axles[size_t(r)];
    FRowAxles.emplace_back(A.Wagon, A.Axle);
    for (int s = 0; s < 2; ++s) {
      const TAlarmLevel Box = A.Level[s][fpBox], Wheel = A.Level[s][fpWheel];
      // std::max compares the enumerators by value, so the levels must be declared in rising
      // severity.
      const std::pair<int, TAlarmLevel> Cells[] = {
          {kBox, Box}, {kWheel, Wheel}, {kAlarm, std::max(Box, Wheel)}};
      for (const auto& [Offset, Level] : Cells) {
        // item() returns null for a cell that was never set, so the text loop above has to run
        // first and the grid must reach column 6 + 2 = 8.
        QTableWidgetItem* Item = FTable->item(r, kSideColumn[s] + Offset);
        Item->setData(Qt::UserRole, int(Level));
        if (Level != alNone) Item->setBackground(AlarmLevelColour(Level));
      }
    }
  }
  FTable->resizeColumnsToContents();
  FTable->resizeRowsToContents();
}

}  // namespace orvo
