/*
 * Builds two group boxes that follow one external run, the first setting its measures beside the
 * chain's in a table, the second listing its alarms. Both pass through the same states: hidden
 * after Clear, the command while it runs, then the outcome. ShowRunning and ShowRun call Clear
 * first, so no rows or status text of an earlier run remain, and the table or the alarms appear
 * only when the run carries a Score.
 */
#include "gui/external_sections.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/alarms_page.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// The text is selectable so that a failure message or a command can be copied; wrapping keeps a
// long one from widening the tab.
QLabel* MakeStatus(const QString& Name, QWidget* Parent) {
  auto* Label = new QLabel(Parent);
  Label->setObjectName(Name);
  Label->setWordWrap(true);
  Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return Label;
}

QString RunningText(const QString& Command) {
  return "External algorithm: running " + Command;
}

}  // namespace

// Seconds is optional, and without it the time is left out. Status "ok" with 2.314 seconds gives
// "External algorithm: ok in 2.31 s".
QString ExternalStatusText(const TExternalRun& Run) {
  return QString::fromStdString("External algorithm: " + Run.Status +
                                (Run.Seconds ? Format(" in %.2f s", *Run.Seconds) : ""));
}

TExternalComparison::TExternalComparison(QWidget* Parent)
    : QGroupBox("External algorithm", Parent) {
  setObjectName("ExternalComparison");
  auto* Column = new QVBoxLayout(this);
  FStatus = MakeStatus("ExternalCompareStatus", this);
  FTable = new QTableWidget(this);
  FTable->setObjectName("SG_ExternalCompare");
  FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTable->setToolTip(
      "The chain's measures of both channels beside the external algorithm's, "
      "each compared with the ideal wheels");
  Column->addWidget(FStatus);
  Column->addWidget(FTable, 1);
  Clear();
}

void TExternalComparison::Clear() {
  FStatus->clear();
  FTable->clear();
  // QTableWidget::clear drops items and headers but keeps the dimensions, so the counts are zeroed
  // separately.
  FTable->setRowCount(0);
  FTable->setColumnCount(0);
  FTable->hide();
  hide();
}

void TExternalComparison::ShowRunning(const QString& Command) {
  Clear();
  FStatus->setText(RunningText(Command));
  show();
}

// BuiltIn may be null, and then only the status is shown. The note on the ground truth needs a
// Score, so a run without one shows its own status alone.
void TExternalComparison::ShowRun(const TExternalRun& Run, const TRunComparison* BuiltIn) {
  Clear();
  FStatus->setText(ExternalStatusText(Run) +
                   (Run.Score && !BuiltIn ? "; no ground truth to compare with" : ""));
  FStatus->setToolTip(QString::fromStdString(Run.Command));
  show();
  if (!Run.Score || !BuiltIn) return;
  const TMeasureRows Rows = ComparisonRows(*BuiltIn, &Run.Score->Comparison);
  // The dimensions come before the cells because setItem needs the row and column to exist.
  FTable->setColumnCount(int(Rows.Header.size()));
  FTable->setRowCount(int(Rows.Rows.size()));
  QStringList Header, Names;
  for (const std::string& H : Rows.Header) Header << QString::fromStdString(H);
  for (int r = 0; r < int(Rows.Rows.size()); ++r) {
    const auto& [Name, Cells] = Rows.Rows[size_t(r)];
    Names << QString::fromStdString(Name);
    for (int c = 0; c < int(Cells.size()); ++c)
      FTable->setItem(r, c, new QTableWidgetItem(QString::fromStdString(Cells[size_t(c)])));
  }
  FTable->setHorizontalHeaderLabels(Header);
  FTable->setVerticalHeaderLabels(Names);
  FTable->resizeColumnsToContents();
  FTable->resizeRowsToContents();
  FTable->show();
}

TExternalAlarms::TExternalAlarms(QWidget* Parent) : QGroupBox("External algorithm", Parent) {
  setObjectName("ExternalAlarms");
  auto* Column = new QVBoxLayout(this);
  FStatus = MakeStatus("ExternalAlarmStatus", this);
  FAlarms = new TAlarmsPage(this);
  // Its controls named apart from the chain's own on the same tab.
  FAlarms->setObjectName("ExternalAlarmsPage");
  // Runs after the page has built its controls, since only children that exist by now are renamed.
  // Names starting with "qt_" belong to Qt's own inner widgets and stay as they are.
  for (QWidget* Part : FAlarms->findChildren<QWidget*>())
    if (!Part->objectName().isEmpty() && !Part->objectName().startsWith("qt_"))
      Part->setObjectName("External" + Part->objectName());
  Column->addWidget(FStatus);
  Column->addWidget(FAlarms, 1);
  Clear();
}

void TExternalAlarms::Clear() {
  FStatus->clear();
  FAlarms->Clear();
  FAlarms->hide();
  hide();
}

void TExternalAlarms::ShowRunning(const QString& Command) {
  Clear();
  FStatus->setText(RunningText(Command));
  show();
}

// Without a Score the alarms view stays hidden, as Clear left it.
void TExternalAlarms::ShowRun(const TExternalRun& Run) {
  Clear();
  FStatus->setText(ExternalStatusText(Run));
  FStatus->setToolTip(QString::fromStdString(Run.Command));
  show();
  if (!Run.Score) return;
  FAlarms->ShowAlarms(Run.Score->Alarms);
  FAlarms->show();
}

}  // namespace orvo
