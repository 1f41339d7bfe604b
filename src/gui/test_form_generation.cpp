// The main window's "Generation" tab: the train's speed and wagons, the seeds, the scene and
// fault groups and the wheel-measurement method.
#include "gui/test_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <cstdlib>

#include "diagnostics/global_error_manager.h"
#include "emulator/emulator_thread.h"
#include "gui/faults_group.h"
#include "gui/scene_group.h"
#include "gui/test_form_parts.h"
#include "speed/frame_shift.h"

namespace orvo {

namespace {

QSpinBox* MakeSpinEdit(const QString& Name, QWidget* Parent) {
  auto* Edit = new QSpinBox(Parent);
  Edit->setObjectName(Name);
  Edit->setRange(1, 60);
  Edit->setValue(7);
  return Edit;
}

QLineEdit* MakeSeedEdit(const QString& Name, const QString& Placeholder, QWidget* Parent) {
  auto* Edit = new QLineEdit(Parent);
  Edit->setObjectName(Name);
  Edit->setPlaceholderText(Placeholder);
  Edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), Edit));
  Edit->setToolTip("The emulator's seed, 0 to 4294967295; after a generation the seed it used");
  return Edit;
}

// The shift search tries shifts up to kMaxFrameShift: a train moving farther a frame leaves the
// speed stage no motion to measure. Below that the measured envelope (scripts/envelope, 60 seeds
// a cell) recognised no train from kFirstUnrecognisedSpeed on, though the speed stage still
// measures some of them.
constexpr int kFirstUnrecognisedSpeed = 38;

QString SpeedWarningText(int Speed) {
  if (std::abs(Speed) > kMaxFrameShift)
    return QString(
               "Speed %1 lies beyond the limit of the shift search (%2 pixels per frame): "
               "the speed stage will measure no motion and the train will not be "
               "recognised.")
        .arg(Speed)
        .arg(kMaxFrameShift);
  if (std::abs(Speed) >= kFirstUnrecognisedSpeed)
    return QString(
               "Speed %1 lies near the limit of the shift search (%2 pixels per frame): "
               "no train of the measured envelope was recognised at %3 or faster "
               "(docs/envelope.md).")
        .arg(Speed)
        .arg(kMaxFrameShift)
        .arg(kFirstUnrecognisedSpeed);
  return QString();
}

}  // namespace

void TTestForm::ShowSpeedWarning(int Speed) {
  const QString Text = SpeedWarningText(Speed);
  LB_SpeedWarning->setText(Text);
  LB_SpeedWarning->setToolTip(Text);
  LB_SpeedWarning->setHidden(Text.isEmpty());
}

QWidget* TTestForm::MakeGenerationTab() {
  auto* Page = new QWidget;
  auto* Grid = new QGridLayout(Page);
  JvSE_Speed = MakeSpinEdit("JvSE_Speed", Page);
  JvSE_WagCount = MakeSpinEdit("JvSE_WagCount", Page);
  MakeBtn = MakeButton("MakeBtn", "Generate virtual train", Page);
  MakeBtn->setToolTip("Virtual train generating");
  connect(MakeBtn, &QPushButton::clicked, this, &TTestForm::MakeBtnClick);
  Grid->addWidget(new QLabel("Speed pixel per frame:", Page), 0, 0);
  Grid->addWidget(JvSE_Speed, 0, 1);
  Grid->addWidget(new QLabel("Wagons count:", Page), 1, 0);
  Grid->addWidget(JvSE_WagCount, 1, 1);
  // Told before generating: a speed the shift search cannot measure gives no usable run. The
  // warning has a place of its own beside the speed and wagon fields, kept whether it is shown
  // or not and never asking for more room, so that showing it moves nothing on the form (a text
  // longer than the place is cut; its tooltip holds the whole text).
  LB_SpeedWarning = new QLabel(Page);
  LB_SpeedWarning->setObjectName("LB_SpeedWarning");
  LB_SpeedWarning->setWordWrap(true);
  LB_SpeedWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LB_SpeedWarning->setStyleSheet("color: rgb(200, 0, 0)");
  QSizePolicy Reserved(QSizePolicy::Ignored, QSizePolicy::Ignored);
  Reserved.setRetainSizeWhenHidden(true);
  LB_SpeedWarning->setSizePolicy(Reserved);
  Grid->addWidget(LB_SpeedWarning, 0, 2, 2, 2);
  connect(JvSE_Speed, &QSpinBox::valueChanged, this, &TTestForm::ShowSpeedWarning);
  ShowSpeedWarning(JvSE_Speed->value());
  // One train seen from both sides: the right seed is the left one's unless it is given.
  Edit_SeedLeft = MakeSeedEdit("Edit_SeedLeft", "from the clock", Page);
  Edit_SeedRight = MakeSeedEdit("Edit_SeedRight", "as the left seed", Page);
  auto* ClockSeeds = MakeButton("ClockSeedsBtn", "Seeds from the clock", Page);
  ClockSeeds->setToolTip("Empty both seed fields: the next train takes its seed from the clock");
  connect(ClockSeeds, &QPushButton::clicked, this, [this] {
    Edit_SeedLeft->clear();
    Edit_SeedRight->clear();
  });
  Grid->addWidget(new QLabel("Left seed:", Page), 2, 0);
  Grid->addWidget(Edit_SeedLeft, 2, 1);
  Grid->addWidget(new QLabel("Right seed:", Page), 3, 0);
  Grid->addWidget(Edit_SeedRight, 3, 1);
  Grid->addWidget(ClockSeeds, 3, 2, Qt::AlignLeft);
  Grid->addWidget(MakeBtn, 4, 0, 1, 2);
  SaveTrainBtn = MakeButton("SaveTrainBtn", "Save train…", Page);
  SaveTrainBtn->setToolTip(
      "Write both channels' frames (16-bit PNG files or multi-page TIFF) and train.json into a "
      "folder");
  connect(SaveTrainBtn, &QPushButton::clicked, this, &TTestForm::SaveTrainBtnClick);
  OpenTrainBtn = MakeButton("OpenTrainBtn", "Open train…", Page);
  OpenTrainBtn->setToolTip(
      "Open a saved train, or a recording of 16-bit PNG frames, instead of "
      "generating one");
  connect(OpenTrainBtn, &QPushButton::clicked, this, &TTestForm::OpenTrainBtnClick);
  Grid->addWidget(SaveTrainBtn, 4, 2, Qt::AlignLeft);
  auto* Commands = new QHBoxLayout;
  Commands->addWidget(OpenTrainBtn);
  Commands->addStretch(1);
  Commands->addWidget(MakeRestoreDefaultsButton(Page));
  Grid->addLayout(Commands, 4, 3);
  SceneGroup = new TSceneGroup(Page);
  Grid->addWidget(SceneGroup, 5, 0, 1, 2);
  FaultsGroup = new TFaultsGroup(Page);
  Grid->addWidget(FaultsGroup, 5, 2, 1, 2, Qt::AlignTop | Qt::AlignLeft);
  CB_CircleMethod = new QComboBox(Page);
  CB_CircleMethod->setObjectName("CB_CircleMethod");
  for (TCircleMethod M : {cmFaithful, cmPrecise, cmBoth})
    CB_CircleMethod->addItem(CircleMethodName(M), static_cast<int>(M));
  CB_CircleMethod->setToolTip(
      "How the diameter stage measures the wheels: the ring search, the "
      "precise edge measurement, or both on the same wheels");
  Grid->addWidget(new QLabel("Wheel measurement:", Page), 6, 0);
  Grid->addWidget(CB_CircleMethod, 6, 1);
  Grid->addLayout(MakeExternalRow(Page), 6, 2, 1, 2);
  Grid->setColumnStretch(3, 1);
  Grid->setRowStretch(7, 1);
  return Page;
}

std::optional<std::array<uint32_t, 2>> TTestForm::SeedsToUse() {
  std::array<uint32_t, 2> Seeds{};
  for (int c = 0; c < 2; ++c) {
    const QString Text = (c == 0 ? Edit_SeedLeft : Edit_SeedRight)->text().trimmed();
    if (Text.isEmpty()) {
      Seeds[c] = c == 0 ? TimeOfDaySeed() : Seeds[0];
      continue;
    }
    bool Ok = false;
    const qulonglong Value = Text.toULongLong(&Ok);
    if (!Ok || Value > 4294967295ULL) {
      const std::string Error = std::string("Generation refused: the ") +
                                (c == 0 ? "left" : "right") +
                                " seed must be a whole number from 0 to 4294967295, not \"" +
                                Text.left(40).toStdString() + "\"";
      ShowStatus(Error);
      GlobalLog(Error, etError);
      return std::nullopt;
    }
    Seeds[c] = static_cast<uint32_t>(Value);
  }
  return Seeds;
}

// The emulators generate with exactly the seeds they were given.
void TTestForm::RecordSeeds(const std::array<uint32_t, 2>& Seeds) {
  FSeeds = Seeds;
  // Shown where they were given, so the same train can be generated again; the seeds as asked
  // (from the clock, as the left one) stay what the settings keep.
  const std::array<QString, 2> Asked = FSeedsAsked;
  Edit_SeedLeft->setText(QString::number(FSeeds[0]));
  Edit_SeedRight->setText(QString::number(FSeeds[1]));
  FSeedsAsked = Asked;
}

TCircleMethod TTestForm::CircleMethod() const {
  return static_cast<TCircleMethod>(CB_CircleMethod->currentData().toInt());
}

}  // namespace orvo
