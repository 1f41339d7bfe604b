/*
 * Builds the input fields for the scene settings and converts between them and a TSceneOptions.
 * Options and SetOptions mirror each other field by field, so a new setting has to be added to
 * both as well as to the constructor. The ranges and the rounding are left to the spin boxes.
 */
#include "gui/scene_group.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>

namespace orvo {

namespace {

QDoubleSpinBox* MakeNumber(const QString& Name, double Max, double Step, const QString& Unit,
                           const QString& Tip, QWidget* Parent) {
  auto* Edit = new QDoubleSpinBox(Parent);
  Edit->setObjectName(Name);
  Edit->setRange(0, Max);
  // This also limits what is stored: 0.256 set from outside reads back as 0.26.
  Edit->setDecimals(2);
  Edit->setSingleStep(Step);
  Edit->setSuffix(" " + Unit);
  // A spin box shows this text in place of the number at its minimum, which is 0 here.
  Edit->setSpecialValueText("off");
  Edit->setToolTip(Tip);
  return Edit;
}

QSpinBox* MakeCount(const QString& Name, int Max, const QString& Special, const QString& Tip,
                    QWidget* Parent) {
  auto* Edit = new QSpinBox(Parent);
  Edit->setObjectName(Name);
  Edit->setRange(0, Max);
  if (!Special.isEmpty()) Edit->setSpecialValueText(Special);
  Edit->setToolTip(Tip);
  return Edit;
}

}  // namespace

TSceneGroup::TSceneGroup(QWidget* Parent) : QGroupBox("Camera and scene", Parent) {
  setObjectName("SceneGroup");
  auto* Form = new QFormLayout(this);
  FNoise = MakeNumber("SE_Noise", 65535, 1, "levels",
                      "Sensor noise: Gaussian, new in every pixel and frame", this);
  FFixedPattern = MakeNumber("SE_FixedPattern", 65535, 1, "levels",
                             "Fixed-pattern noise: a per-pixel offset that stays for the video", this);
  FBlur = MakeNumber("SE_Blur", 20, 0.25, "px", "Optical blur: Gaussian point spread, sigma", this);
  FSmear = MakeNumber("SE_Smear", 1000, 0.5, "frames",
                      "Sensor lag: exponential time constant; the smear grows with the speed", this);
  FUnevenHeat = MakeNumber("SE_UnevenHeat", 65535, 1, "levels",
                           "Tread hotter than the hub by this much; axle boxes with a hot spot", this);
  FRailRows = MakeCount("SE_RailRows", 120, "no rail", "Rows of rail over the flanges' lowest rows",
                        this);
  FRailLevel = MakeCount("SE_RailLevel", 65535, "", "Level the rail is painted with", this);
  // Gives a level to start from when a rail is switched on. While the rail rows are 0, Options
  // reports the level as 0 whatever this box holds.
  FRailLevel->setValue(60);
  FSpeedEnd = MakeCount("SE_SpeedEnd", 60, "constant",
                        "Speed at the end of the passage: the train speeds up or brakes evenly", this);
  Form->addRow("Sensor noise, sigma:", FNoise);
  Form->addRow("Fixed pattern, sigma:", FFixedPattern);
  Form->addRow("Optical blur, sigma:", FBlur);
  Form->addRow("Sensor lag, tau:", FSmear);
  Form->addRow("Uneven heat:", FUnevenHeat);
  Form->addRow("Rail rows:", FRailRows);
  Form->addRow("Rail level:", FRailLevel);
  Form->addRow("End speed, pixel per frame:", FSpeedEnd);
}

TSceneOptions TSceneGroup::Options() const {
  TSceneOptions O;
  O.Noise = FNoise->value();
  O.FixedPattern = FFixedPattern->value();
  O.Blur = FBlur->value();
  O.Smear = FSmear->value();
  O.UnevenHeat = FUnevenHeat->value();
  O.RailRows = FRailRows->value();
  O.RailLevel = O.RailRows > 0 ? FRailLevel->value() : 0;
  O.SpeedEnd = FSpeedEnd->value();
  return O;
}

// setValue clamps to the field's range: a Blur of 25 becomes 20, and a negative value becomes 0.
void TSceneGroup::SetOptions(const TSceneOptions& O) {
  FNoise->setValue(O.Noise);
  FFixedPattern->setValue(O.FixedPattern);
  FBlur->setValue(O.Blur);
  FSmear->setValue(O.Smear);
  FUnevenHeat->setValue(O.UnevenHeat);
  FRailRows->setValue(O.RailRows);
  // Options() reports level 0 when there is no rail, and writing that back would wipe the level in
  // the box. With RailRows = 0 a level of 60 stays for the next rail.
  if (O.RailRows > 0) FRailLevel->setValue(O.RailLevel);
  FSpeedEnd->setValue(O.SpeedEnd);
}

}  // namespace orvo
