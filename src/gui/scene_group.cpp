/*
 * Builds a form of spin boxes for the scene options and converts between them and a TSceneOptions.
 * Captions and ranges come from the option table through SceneOptionRow, looked up by field name,
 * while steps, units and tips are set here. The editors themselves hold the state: Options reads
 * them afresh on each call, and SetOptions writes them back.
 */
#include "gui/scene_group.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>
#include <algorithm>

namespace orvo {

namespace {

// Each editor is a row of the form under its option's caption, named after its field
// ("SE_Noise"), its range the option's from "off" (the default) to the largest value.
template <class TEdit>
TEdit* AddEditor(QFormLayout* Form, const TSceneOptionRow& Row) {
  // The constructor installs the form on the group box first, so parentWidget() is that box and it
  // owns the editor.
  auto* Edit = new TEdit(Form->parentWidget());
  Edit->setObjectName(QString("SE_") + Row.Field);
  Form->addRow(Row.Caption, Edit);
  return Edit;
}

QDoubleSpinBox* MakeNumber(QFormLayout* Form, const char* Field, double Step, const QString& Unit,
                           const QString& Tip) {
  const TSceneOptionRow& Row = SceneOptionRow(Field);
  auto* Edit = AddEditor<QDoubleSpinBox>(Form, Row);
  Edit->setRange(Row.Lowest(), Row.Max);
  Edit->setDecimals(2);
  Edit->setSingleStep(Step);
  Edit->setSuffix(" " + Unit);
  // Qt shows this text in place of the number, suffix included, while the value is at the minimum.
  Edit->setSpecialValueText("off");
  Edit->setToolTip(Tip);
  return Edit;
}

QSpinBox* MakeCount(QFormLayout* Form, const char* Field, const QString& Special,
                    const QString& Tip) {
  const TSceneOptionRow& Row = SceneOptionRow(Field);
  auto* Edit = AddEditor<QSpinBox>(Form, Row);
  // The casts drop any fraction of the table's bounds.
  Edit->setRange(static_cast<int>(Row.Lowest()), static_cast<int>(Row.Max));
  if (!Special.isEmpty()) Edit->setSpecialValueText(Special);
  Edit->setToolTip(Tip);
  return Edit;
}

}  // namespace

TSceneGroup::TSceneGroup(QWidget* Parent) : QGroupBox("Camera and scene", Parent) {
  setObjectName("SceneGroup");
  auto* Form = new QFormLayout(this);
  FNoise = MakeNumber(Form, "Noise", 1, "levels",
                      "Sensor noise: Gaussian, new in every pixel and frame");
  FFixedPattern = MakeNumber(Form, "FixedPattern", 1, "levels",
                             "Fixed-pattern noise: a per-pixel offset that stays for the video");
  FBlur = MakeNumber(Form, "Blur", 0.25, "px", "Optical blur: Gaussian point spread, sigma");
  FSmear = MakeNumber(Form, "Smear", 0.5, "frames",
                      "Sensor lag: exponential time constant; the smear grows with the speed");
  FUnevenHeat = MakeNumber(Form, "UnevenHeat", 1, "levels",
                           "Tread hotter than the hub by this much; axle boxes with a hot spot");
  FRailRows = MakeCount(Form, "RailRows", "no rail", "Rows of rail over the flanges' lowest rows");
  FRailLevel = MakeCount(Form, "RailLevel", "", "Level the rail is painted with");
  // Preset so that turning the rail on paints it at 60 rather than at the lowest level.
  FRailLevel->setValue(60);
  FSpeedEnd = MakeCount(Form, "SpeedEnd", "constant",
                        "Speed at the end of the passage: the train speeds up or brakes evenly");
}

TSceneOptions TSceneGroup::Options() const {
  TSceneOptions O;
  O.Noise = FNoise->value();
  O.FixedPattern = FFixedPattern->value();
  O.Blur = FBlur->value();
  O.Smear = FSmear->value();
  O.UnevenHeat = FUnevenHeat->value();
  O.RailRows = FRailRows->value();
  // Reads O.RailRows, so it must follow the line that sets it. Without a rail the level is
  // reported as 0, whatever the editor holds.
  O.RailLevel = O.RailRows > 0 ? FRailLevel->value() : 0;
  O.SpeedEnd = FSpeedEnd->value();
  return O;
}

// The spin boxes clamp values outside their ranges, and the decimal ones round to two places, so
// Options may return slightly different numbers.
void TSceneGroup::SetOptions(const TSceneOptions& O) {
  FNoise->setValue(O.Noise);
  FFixedPattern->setValue(O.FixedPattern);
  FBlur->setValue(O.Blur);
  FSmear->setValue(O.Smear);
  FUnevenHeat->setValue(O.UnevenHeat);
  FRailRows->setValue(O.RailRows);
  // With no rail the level carries no choice: an editor at 60 with 0 rows gives RailLevel 0, and
  // setting that back keeps the 60.
  if (O.RailRows > 0) FRailLevel->setValue(O.RailLevel);
  FSpeedEnd->setValue(O.SpeedEnd);
}

}  // namespace orvo
