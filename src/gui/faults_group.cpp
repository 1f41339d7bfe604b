/*
 * Edits the faults of the next scene in widgets that are themselves the only state: nothing is
 * cached beside them. A list row holds no item data, just four editors; AddFault fills them and
 * Faults reads them back, so both must agree on the widget type of each column and on the order of
 * the choices. AddTo gathers the list, the rate and the size range into the scene's options.
 */
#include "gui/faults_group.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace orvo {

namespace {

// The list's columns; each cell holds its own editor.
enum TFaultColumn { fcSide, fcAxle, fcPart, fcDelta, fcColumns };

// Made without a parent: setCellWidget hands the box to the table, which deletes it with its row.
QComboBox* MakeChoice(const QStringList& Items, int Current, const QString& Tip) {
  auto* Box = new QComboBox;
  Box->addItems(Items);
  Box->setCurrentIndex(Current);
  Box->setToolTip(Tip);
  return Box;
}

// The range is set before the value because a spin box clamps to its current range, which is 0 to
// 99 by default. The list's cells pass an empty name.
QSpinBox* MakeLevel(const QString& Name, int Min, int Max, int Value, const QString& Tip) {
  auto* Edit = new QSpinBox;
  Edit->setObjectName(Name);
  Edit->setRange(Min, Max);
  Edit->setValue(Value);
  Edit->setToolTip(Tip);
  return Edit;
}

}  // namespace

TFaultsGroup::TFaultsGroup(QWidget* Parent) : QGroupBox("Faults", Parent) {
  setObjectName("FaultsGroup");
  auto* Column = new QVBoxLayout(this);
  FList = new QTableWidget(0, fcColumns, this);
  FList->setObjectName("TW_Faults");
  FList->setHorizontalHeaderLabels({"Side", "Axle", "Part", "Delta"});
  FList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // The row numbers select rows for "Remove fault": the cells are covered by their editors.
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setToolTip(
      "Hot axle boxes (a seized bearing) and hot wheels (a dragging brake), each "
      "painted Delta levels hotter on its side; axles counted from 1 along the train");
  FList->setMinimumHeight(110);
  FAdd = new QPushButton("Add fault", this);
  FAdd->setObjectName("FaultAddBtn");
  FRemove = new QPushButton("Remove fault", this);
  FRemove->setObjectName("FaultRemoveBtn");
  FRemove->setToolTip("Remove the selected faults, or the last one");
  // The clicked signal carries a bool, which AddFault cannot take; the lambda drops it and uses
  // the default fault.
  connect(FAdd, &QPushButton::clicked, this, [this] { AddFault(); });
  connect(FRemove, &QPushButton::clicked, this, &TFaultsGroup::RemoveFault);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(FAdd);
  Buttons->addWidget(FRemove);
  Buttons->addStretch(1);

  // Field names, captions and limits come from the scene option rows, so these editors follow the
  // limits kept there.
  const TSceneOptionRow& Rate = SceneOptionRow("FaultRate");
  FRate = new QDoubleSpinBox(this);
  FRate->setObjectName(QString("SE_") + Rate.Field);
  FRate->setRange(Rate.Min, Rate.Max);
  // Three decimals let a rate finer than the step be typed, such as 0.005.
  FRate->setDecimals(3);
  FRate->setSingleStep(0.01);
  // Qt shows this text in place of the number when the value is at the range's minimum.
  FRate->setSpecialValueText("off");
  FRate->setToolTip(
      "Every box and every wheel of each side is hot with this probability, "
      "drawn from the train's seed");
  const TSceneOptionRow& Smallest = SceneOptionRow("FaultDeltaMin");
  const TSceneOptionRow& Largest = SceneOptionRow("FaultDeltaMax");
  FDeltaMin = MakeLevel(QString("SE_") + Smallest.Field, int(Smallest.Min), int(Smallest.Max),
                        kFaultRateDeltaMin, "Smallest size of a random fault, levels");
  // Its lower limit starts at the smallest size's initial value because the connection below acts
  // only on later changes. If the largest is 40 and the smallest is raised to 50, the largest
  // becomes 50; lowering the smallest again frees the limit but leaves the value at 50.
  FDeltaMax = MakeLevel(QString("SE_") + Largest.Field, kFaultRateDeltaMin, int(Largest.Max),
                        kFaultRateDeltaMax, "Largest size of a random fault, levels");
  // The range never falls: the largest size follows the smallest up.
  connect(FDeltaMin, &QSpinBox::valueChanged, FDeltaMax, &QSpinBox::setMinimum);
  auto* Range = new QHBoxLayout;
  Range->addWidget(FDeltaMin);
  Range->addWidget(new QLabel("to", this));
  Range->addWidget(FDeltaMax);
  Range->addWidget(new QLabel("levels", this));
  auto* Form = new QFormLayout;
  Form->addRow(Rate.Caption, FRate);
  Form->addRow(Smallest.Caption, Range);

  Column->addWidget(FList, 1);
  Column->addLayout(Buttons);
  Column->addLayout(Form);
}

// Values outside the editors' limits are clamped, so axle 0 is listed as 1. A Side other than 0
// shows as R, and a Part other than fpWheel as box.
void TFaultsGroup::AddFault(const TInjectedFault& F) {
  const int Row = FList->rowCount();
  FList->insertRow(Row);
  FList->setCellWidget(
      Row, fcSide,
      MakeChoice({"L", "R"}, F.Side == 0 ? 0 : 1, "L: the left camera's side, R: the right one's"));
  FList->setCellWidget(Row, fcAxle,
                       MakeLevel("", 1, kMaxFaultAxle, std::clamp(F.TrainAxle, 1, kMaxFaultAxle),
                                 "Axle counted from 1 along the train"));
  FList->setCellWidget(
      Row, fcPart,
      MakeChoice({"box", "wheel"}, F.Part == fpWheel ? 1 : 0, "The axle box or the wheel"));
  FList->setCellWidget(Row, fcDelta,
                       MakeLevel("", 1, kMaxFaultDelta, std::clamp(F.Delta, 1, kMaxFaultDelta),
                                 "Levels added to what it is painted with"));
}

void TFaultsGroup::RemoveFault() {
  std::set<int> Rows;
  // selectedRows reports rows selected across all columns. The set sorts their numbers for the
  // removal below.
  for (const QModelIndex& Index : FList->selectionModel()->selectedRows()) Rows.insert(Index.row());
  if (Rows.empty() && FList->rowCount() > 0) Rows.insert(FList->rowCount() - 1);
  // Removal goes from the highest row down, because each one renumbers the rows after it: with 1
  // and 3 selected, removing 1 first would turn 3 into 2.
  for (auto Row = Rows.rbegin(); Row != Rows.rend(); ++Row) FList->removeRow(*Row);
}

// The unchecked casts hold because rows are made only by AddFault, which puts an editor in all
// four columns.
std::vector<TInjectedFault> TFaultsGroup::Faults() const {
  std::vector<TInjectedFault> Faults;
  for (int r = 0; r < FList->rowCount(); ++r) {
    TInjectedFault F;
    // The index is the side's number itself: 0 for L, 1 for R.
    F.Side = static_cast<QComboBox*>(FList->cellWidget(r, fcSide))->currentIndex();
    F.TrainAxle = static_cast<QSpinBox*>(FList->cellWidget(r, fcAxle))->value();
    F.Part = static_cast<QComboBox*>(FList->cellWidget(r, fcPart))->currentIndex() == 1 ? fpWheel
                                                                                        : fpBox;
    F.Delta = static_cast<QSpinBox*>(FList->cellWidget(r, fcDelta))->value();
    Faults.push_back(F);
  }
  return Faults;
}

// Replaces the list. Dropping the rows deletes their editors, and the new faults pass through
// AddFault's clamps, so a Delta of 0 reads back as 1.
void TFaultsGroup::SetFaults(const std::vector<TInjectedFault>& Faults) {
  FList->setRowCount(0);
  for (const TInjectedFault& F : Faults) AddFault(F);
}

void TFaultsGroup::AddTo(TSceneOptions& Scene) const {
  // The listed faults go in whatever the rate is.
  Scene.Faults = Faults();
  Scene.FaultRate = FRate->value();
  // The size range matters only with a rate, as on the runner's command line.
  Scene.FaultDeltaMin = Scene.FaultRate > 0 ? FDeltaMin->value() : 0;
  Scene.FaultDeltaMax = Scene.FaultRate > 0 ? FDeltaMax->value() : 0;
}

}  // namespace orvo
