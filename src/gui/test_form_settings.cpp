// The main window's remembered settings: what is kept from one start of the program to the next
// (the generation form, the seeds as asked, the scene and fault groups, the wheel-measurement
// method, the external algorithm's command and time limit, the thermal display of each channel,
// the playback and overlay choices, the window's and the progress window's geometry), read back
// as the window is made, written as it closes, and "Restore defaults".
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>

#include "gui/faults_group.h"
#include "gui/scene_group.h"
#include "gui/test_form.h"
#include "gui/test_form_parts.h"

namespace orvo {

namespace {

// The seed fields keep a seed from 0 to 4294967295, or nothing: from the clock, or as the left.
QString SeedTextRefusal(const QString& Text) {
  bool Ok = true;
  if (!Text.isEmpty() && (Text.size() > 10 || Text.contains(QRegularExpression("[^0-9]")) ||
                          Text.toULongLong(&Ok) > 4294967295ULL || !Ok))
    return "not a seed from 0 to 4294967295";
  return {};
}

// Faults kept as one text, "L:5:box:40; R:2:wheel:30": side, axle, part and delta each.
QString FaultsText(const std::vector<TInjectedFault>& Faults) {
  QStringList Items;
  for (const TInjectedFault& F : Faults)
    Items << QString("%1:%2:%3:%4")
                 .arg(F.Side == 0 ? "L" : "R")
                 .arg(F.TrainAxle)
                 .arg(F.Part == fpWheel ? "wheel" : "box")
                 .arg(F.Delta);
  return Items.join("; ");
}

std::optional<std::vector<TInjectedFault>> FaultsOf(const QString& Text) {
  std::vector<TInjectedFault> Faults;
  if (Text.isEmpty()) return Faults;
  for (const QString& Item : Text.split("; ")) {
    const QStringList Parts = Item.split(':');
    if (Parts.size() != 4) return std::nullopt;
    TInjectedFault F;
    bool AxleOk = false, DeltaOk = false;
    F.TrainAxle = Parts[1].toInt(&AxleOk);
    F.Delta = Parts[3].toInt(&DeltaOk);
    if ((Parts[0] != "L" && Parts[0] != "R") || (Parts[2] != "box" && Parts[2] != "wheel") ||
        !AxleOk || !DeltaOk || F.TrainAxle < 1 || F.TrainAxle > kMaxFaultAxle || F.Delta < 1 ||
        F.Delta > kMaxFaultDelta)
      return std::nullopt;
    F.Side = Parts[0] == "L" ? 0 : 1;
    F.Part = Parts[2] == "wheel" ? fpWheel : fpBox;
    Faults.push_back(F);
  }
  return Faults;
}

// A choice of a channel's thermal view kept by its name in Names.
template <typename TChoice, size_t N>
void KeepViewChoice(TWindowSettings& Settings, const QString& Key, const char* const (&Names)[N],
                    TChoice& Choice, TChoice Default) {
  Settings.Keep(
      Key, [&Choice, &Names] { return QVariant(QString::fromUtf8(Names[Choice])); },
      [&Choice, &Names](const QVariant& Saved) -> QString {
        const QString Name = TWindowSettings::TextOf(Saved).value_or("");
        for (size_t i = 0; i < N; ++i)
          if (Name == QString::fromUtf8(Names[i])) {
            Choice = static_cast<TChoice>(i);
            return {};
          }
        return "not one of its choices";
      },
      [&Choice, Default] { Choice = Default; },
      QString("\"%1\"").arg(QString::fromUtf8(Names[Default])));
}

}  // namespace

QPushButton* TTestForm::MakeRestoreDefaultsButton(QWidget* Page) {
  auto* Button = MakeButton("RestoreDefaultsBtn", "Restore defaults", Page);
  Button->setToolTip(
      "Every setting of the window kept from one start to the next back to its "
      "default, and the window to its first size");
  connect(Button, &QPushButton::clicked, this, &TTestForm::RestoreDefaults);
  return Button;
}

void TTestForm::KeepSettings() {
  TWindowSettings& S = FSettings;
  S.Keep("Generation/Speed", JvSE_Speed);
  S.Keep("Generation/Wagons", JvSE_WagCount);
  // The seeds as the user asked for them (empty: from the clock, or the left one's), not the
  // seeds a clock-seeded train took and the fields show after a generation.
  for (int c = 0; c < 2; ++c) {
    QLineEdit* Edit = c == 0 ? Edit_SeedLeft : Edit_SeedRight;
    connect(Edit, &QLineEdit::textChanged, this,
            [this, c](const QString& Text) { FSeedsAsked[c] = Text; });
    S.Keep(
        c == 0 ? "Generation/SeedLeft" : "Generation/SeedRight",
        [this, c] { return QVariant(FSeedsAsked[c]); },
        [Edit](const QVariant& Saved) -> QString {
          const std::optional<QString> Text = TWindowSettings::TextOf(Saved);
          if (!Text) return "not a text";
          if (QString Why = SeedTextRefusal(*Text); !Why.isEmpty()) return Why;
          Edit->setText(*Text);
          return {};
        },
        [Edit] { Edit->clear(); }, "\"\"");
  }
  S.KeepChildren("Generation/Scene", SceneGroup);
  S.KeepChildren("Generation/Faults", FaultsGroup);
  S.Keep(
      "Generation/Faults/List", [this] { return QVariant(FaultsText(FaultsGroup->Faults())); },
      [this](const QVariant& Saved) -> QString {
        const std::optional<QString> Text = TWindowSettings::TextOf(Saved);
        const auto Faults = Text ? FaultsOf(*Text) : std::nullopt;
        if (!Faults) return "not a list of faults (side:axle:part:delta; ...)";
        FaultsGroup->SetFaults(*Faults);
        return {};
      },
      [this] { FaultsGroup->SetFaults({}); }, "\"\" (no fault)");
  S.Keep("Generation/WheelMeasurement", CB_CircleMethod);
  S.Keep("Generation/External", Edit_External);
  S.Keep("Generation/ExternalTimeout", SE_ExternalTimeout);
  // Each channel's thermal display. "For:" comes first: choosing "both channels" gives both the
  // controls' view, which the channels' own views read after it then replace.
  S.Keep("Video/For", CB_ViewChannels);
  for (int c = 0; c < 2; ++c) {
    const QString Key = QString("Video/%1/").arg(c == 0 ? 'L' : 'R');
    TThermalView& View = FThermal[c];
    const TThermalView Default;
    KeepViewChoice(S, Key + "ColourMap", kColourMapNames, View.Map, Default.Map);
    KeepViewChoice(S, Key + "Window", kWindowModeNames, View.Window, Default.Window);
    // The manual window as a pair: the low level below the high one, both within the levels.
    S.Keep(
        Key + "ManualWindow",
        [&View] { return QVariant(QString("%1 %2").arg(View.Low).arg(View.High)); },
        [this, &View](const QVariant& Saved) -> QString {
          const QStringList Levels = TWindowSettings::TextOf(Saved).value_or("").split(' ');
          bool LowOk = false, HighOk = false;
          const int Low = Levels.size() == 2 ? Levels[0].toInt(&LowOk) : 0;
          const int High = Levels.size() == 2 ? Levels[1].toInt(&HighOk) : 0;
          if (!LowOk || !HighOk || Low < SE_WindowLow->minimum() ||
              High > SE_WindowHigh->maximum() || Low >= High)
            return QString("not two levels low and high from %1 to %2")
                .arg(SE_WindowLow->minimum())
                .arg(SE_WindowHigh->maximum());
          View.Low = Low, View.High = High;
          return {};
        },
        [&View, Default] { View.Low = Default.Low, View.High = Default.High; },
        QString("\"%1 %2\"").arg(Default.Low).arg(Default.High));
  }
  S.Keep("Video/LinkChannels", CB_LinkChannels);
  S.Keep("Video/PlaybackSpeed", CB_PlaybackSpeed);
  S.Keep("Video/SmoothScaling", CB_SmoothScaling);
  S.Keep("Video/IdealWheels", CB_IdealWheels);
  S.Keep("Video/CircleMarks", CB_CircleMarks);
  S.Keep("Video/RecognisedWheels", CB_RecognisedWheels);
  S.Keep("Video/WheelNumbers", CB_WheelNumbers);
  S.Keep(
      "Window/Geometry", [this] { return QVariant(saveGeometry()); },
      [this](const QVariant& Saved) -> QString {
        if (Saved.typeId() != QMetaType::QByteArray || !restoreGeometry(Saved.toByteArray()))
          return "not a window's geometry";
        return {};
      },
      [this] { SizeForFirstStart(); }, "(the first start's size)");
  // The progress window's place, taken when it is first shown; until then, what was read.
  S.Keep(
      "ProgressWindow/Geometry",
      [this] {
        return QVariant(FProgressShown && FProgress ? FProgress->saveGeometry()
                                                    : FProgressGeometry);
      },
      [this](const QVariant& Saved) -> QString {
        QWidget Probe;  // the geometry is checked now, though the window comes later
        if (Saved.typeId() != QMetaType::QByteArray ||
            (!Saved.toByteArray().isEmpty() && !Probe.restoreGeometry(Saved.toByteArray())))
          return "not a window's geometry";
        FProgressGeometry = Saved.toByteArray();
        return {};
      },
      [this] {
        FProgressGeometry.clear();
        FProgressShown = FProgress && FProgress->isVisible();
        if (FProgressShown) PlaceProgressWindow();
      },
      "(beside the main window)");
  QSettings Store;
  FSettings.Load(Store);
  ShowKeptThermalViews();
}

void TTestForm::ShowKeptThermalViews() {
  ShowThermalControls(std::max(0, CB_ViewChannels->currentIndex() - 1));
  for (int c = 0; c < 2; ++c) RedrawThermal(c);
}

void TTestForm::SaveSettings() {
  FSettingsSaved = true;
  QSettings Store;
  FSettings.Save(Store);
}

void TTestForm::RestoreDefaults() {
  FSettings.RestoreDefaults();
  ShowKeptThermalViews();
  ShowStatus("Settings restored to their defaults");
}

}  // namespace orvo
