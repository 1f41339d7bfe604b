// The window's remembered settings: values kept through QSettings survive a new set of controls
// and a restart of the main window, "Restore defaults" gives every one its default back, and a
// saved value a control cannot take (out of range, of another type, not one of its choices)
// leaves the default and is said in the event log. The seeds are kept as asked, not as a
// clock-seeded train took them. Every test keeps its settings in a file of its own, never the
// user's.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "diagnostics/global_error_manager.h"
#include "gui/faults_group.h"
#include "gui/window_settings.h"
#include "gui_test_support.h"
#include "support/stand_in_stages.h"

namespace orvo {

namespace {

// One control of each kind, at its default, inside a group, as a window's form holds them.
struct TControls {
  TControls() {
    Group = std::make_unique<QWidget>();
    Speed = new QSpinBox(Group.get());
    Speed->setObjectName("Speed");
    Speed->setRange(1, 60);
    Speed->setValue(7);
    Noise = new QDoubleSpinBox(Group.get());
    Noise->setObjectName("Noise");
    Noise->setRange(0, 100);
    Map = new QComboBox(Group.get());
    Map->setObjectName("Map");
    Map->addItems({"grey", "iron", "inferno"});
    Marks = new QCheckBox("marks", Group.get());
    Marks->setObjectName("Marks");
    Marks->setChecked(true);
    Seed = new QLineEdit(Group.get());
    Seed->setObjectName("Seed");
    Seed->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), Seed));
    auto* Unnamed = new QSpinBox(Group.get());  // a list's cell editor: not a setting
    Unnamed->setValue(3);
    Settings.KeepChildren("Form", Group.get());
    Settings.Keep(
        "Form/Count", [this] { return QVariant(Count); },
        [this](const QVariant& Saved) -> QString {
          const std::optional<int> Value = TWindowSettings::IntOf(Saved);
          if (!Value || *Value < 0) return "not a count";
          Count = *Value;
          return {};
        },
        [this] { Count = 0; }, "0");
  }
  void SetOthers() {
    Speed->setValue(25);
    Noise->setValue(4.5);
    Map->setCurrentIndex(2);
    Marks->setChecked(false);
    Seed->setText("271828");
    Count = 12;
  }
  void VerifyDefaults() const {
    QCOMPARE(Speed->value(), 7);
    QCOMPARE(Noise->value(), 0.0);
    QCOMPARE(Map->currentText(), QString("grey"));
    QCOMPARE(Marks->isChecked(), true);
    QCOMPARE(Seed->text(), QString());
    QCOMPARE(Count, 0);
  }
  void VerifyOthers() const {
    QCOMPARE(Speed->value(), 25);
    QCOMPARE(Noise->value(), 4.5);
    QCOMPARE(Map->currentText(), QString("inferno"));
    QCOMPARE(Marks->isChecked(), false);
    QCOMPARE(Seed->text(), QString("271828"));
    QCOMPARE(Count, 12);
  }

  std::unique_ptr<QWidget> Group;
  QSpinBox* Speed;
  QDoubleSpinBox* Noise;
  QComboBox* Map;
  QCheckBox* Marks;
  QLineEdit* Seed;
  int Count = 0;
  TWindowSettings Settings;
};

// What a control of the fixture holds.
QVariant ValueOf(const QWidget* Control) {
  for (const char* Property : {"value", "currentText", "checked"})
    if (const QVariant V = Control->property(Property); V.isValid()) return V;
  return Control->property("text");
}

void WriteFile(const QString& Name, const QByteArray& Text) {
  QFile File(Name);
  QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(File.write(Text), Text.size());
}

}  // namespace

class TSettingsTest final : public TFormFixture {
  Q_OBJECT

  QTemporaryDir FFolder;
  QString IniFile() const { return FFolder.filePath("settings.ini"); }
  // A file of its own for each file a test writes by hand: Qt keeps what it read of a settings
  // file and reads it again only when its size or time has changed, so two texts of one size
  // written into one file within the clock's step would be taken for one.
  int FFilesWritten = 0;
  QString FreshIniFile() {
    return FFolder.filePath(QString("written-%1.ini").arg(++FFilesWritten));
  }
  TStandInFactory Factory;

  // The main window again, reading what the last one kept, as at the program's next start.
  void RestartWindows() {
    CloseWindows();
    OpenWindows(Factory, false);
  }
  // The kept values, the windows' geometries aside (they hold where the window was put).
  QVariantMap KeptControls() {
    QVariantMap Values = Form->KeptSettings().Values();
    Values.remove("Window/Geometry");
    Values.remove("ProgressWindow/Geometry");
    return Values;
  }
  template <typename T>
  T* Control(const char* Name) {
    return Child<T>(Form.get(), Name);
  }
  // Every kept setting away from its default.
  void ChangeEverySetting() {
    Control<QSpinBox>("JvSE_Speed")->setValue(25);
    Control<QSpinBox>("JvSE_WagCount")->setValue(3);
    Control<QLineEdit>("Edit_SeedLeft")->setText("42");
    Control<QLineEdit>("Edit_SeedRight")->setText("4294967295");
    // Every field of the scene and fault groups a step up, whatever fields they hold.
    for (const char* Group : {"SceneGroup", "FaultsGroup"})
      for (QAbstractSpinBox* Field :
           Child<QGroupBox>(Form.get(), Group)->findChildren<QAbstractSpinBox*>())
        if (!Field->objectName().isEmpty()) Field->stepUp();
    Child<TFaultsGroup>(Form.get(), "FaultsGroup")->AddFault({1, 5, fpWheel, 30});
    Child<TFaultsGroup>(Form.get(), "FaultsGroup")->AddFault({0, 2, fpBox, 65535});
    Control<QComboBox>("CB_CircleMethod")->setCurrentIndex(2);
    Control<QLineEdit>("Edit_External")->setText("python3 mine.py {train} {out}");
    Control<QDoubleSpinBox>("SE_ExternalTimeout")->setValue(30);
    // Channel R in iron through a manual window, channel L in inferno over the frame shown (its
    // manual window kept for later), "For:" left at L.
    Control<QComboBox>("CB_ViewChannels")->setCurrentIndex(2);
    Control<QComboBox>("CB_ColourMap")->setCurrentIndex(cpIron);
    Control<QComboBox>("CB_WindowMode")->setCurrentIndex(wmManual);
    Control<QSpinBox>("SE_WindowHigh")->setValue(3000);
    Control<QSpinBox>("SE_WindowLow")->setValue(100);
    Control<QComboBox>("CB_ViewChannels")->setCurrentIndex(1);
    Control<QComboBox>("CB_ColourMap")->setCurrentIndex(cpInferno);
    Control<QComboBox>("CB_WindowMode")->setCurrentIndex(wmManual);
    Control<QSpinBox>("SE_WindowHigh")->setValue(500);
    Control<QSpinBox>("SE_WindowLow")->setValue(50);
    Control<QComboBox>("CB_WindowMode")->setCurrentIndex(wmFrame);
    Control<QComboBox>("CB_PlaybackSpeed")->setCurrentIndex(2);
    for (const char* Name : {"CB_LinkChannels", "CB_SmoothScaling", "CB_IdealWheels",
                             "CB_CircleMarks", "CB_RecognisedWheels", "CB_WheelNumbers"})
      Control<QCheckBox>(Name)->toggle();
    Form->resize(1000, 700);
    Form->ShowProgressWindow();
    Progress->move(Progress->pos() + QPoint(37, 23));
  }

 private slots:
  void keptValuesSurviveANewSetOfControls() {
    QFile::remove(IniFile());
    {
      TControls First;
      First.SetOthers();
      QSettings Store(IniFile(), QSettings::IniFormat);
      QVERIFY(First.Settings.Save(Store));
    }
    // Read back from the file by a new set of controls, as at the program's next start.
    TControls Second;
    QSettings Store(IniFile(), QSettings::IniFormat);
    QCOMPARE(Second.Settings.Load(Store), QStringList());
    Second.VerifyOthers();
    QVERIFY(!Store.contains("Form/"));  // the unnamed cell editor is not kept
    QCOMPARE(Store.childKeys().size() + Store.childGroups().size(), 1);
    Store.beginGroup("Form");
    QCOMPARE(Store.childKeys().size(), 6);
  }

  void restoreDefaultsGivesBackEveryDefault() {
    TControls Controls;
    Controls.SetOthers();
    Controls.Settings.RestoreDefaults();
    Controls.VerifyDefaults();
  }

  void aValueTheControlCannotTakeLeavesItsDefault_data() {
    QTest::addColumn<QByteArray>("Saved");
    QTest::addColumn<QString>("Said");
    QTest::newRow("a number out of range") << QByteArray("Speed=999")
                                           << "Settings: the saved Form/Speed (\"999\") is out of "
                                              "range (1 to 60); its default 7 is used";
    QTest::newRow("no whole number")
        << QByteArray("Speed=7.5")
        << "Settings: the saved Form/Speed (\"7.5\") is not a whole number; its default 7 is used";
    QTest::newRow("a text for a number")
        << QByteArray("Noise=loud")
        << "Settings: the saved Form/Noise (\"loud\") is not a number; its default 0 is used";
    QTest::newRow("no finite number")
        << QByteArray("Noise=nan")
        << "Settings: the saved Form/Noise (\"nan\") is not a number; its default 0 is used";
    QTest::newRow("not one of the choices")
        << QByteArray("Map=purple")
        << "Settings: the saved Form/Map (\"purple\") is not one of its choices; its default "
           "\"grey\" is used";
    QTest::newRow("a list for a choice")
        << QByteArray("Map=grey, iron")
        << "Settings: the saved Form/Map (of type QStringList) is not one of its choices; its "
           "default \"grey\" is used";
    QTest::newRow("no boolean")
        << QByteArray("Marks=1")
        << "Settings: the saved Form/Marks (\"1\") is neither true nor false; its default true is "
           "used";
    QTest::newRow("a text the field refuses")
        << QByteArray("Seed=12ab")
        << "Settings: the saved Form/Seed (\"12ab\") is not a text the field takes; its default "
           "\"\" is used";
    QTest::newRow("a value of the window's own")
        << QByteArray("Count=-3")
        << "Settings: the saved Form/Count (\"-3\") is not a count; its default 0 is used";
  }
  void aValueTheControlCannotTakeLeavesItsDefault() {
    QFETCH(QByteArray, Saved);
    QFETCH(QString, Said);
    // Every other value is a good one, so only the bad one is refused.
    const QString Written = FreshIniFile();
    WriteFile(Written,
              "[Form]\nSpeed=25\nNoise=4.5\nMap=inferno\nMarks=false\nSeed=271828\n"
              "Count=12\n" +
                  Saved + "\n");
    const QString LogFile = FFolder.filePath("settings.log");
    QFile::remove(LogFile);
    const auto Previous =
        SetGlobalErrorManager(std::make_shared<tErrorManager>(LogFile.toStdString()));
    const auto RestoreLog = qScopeGuard([&] { SetGlobalErrorManager(Previous); });
    TControls Controls;
    Controls.SetOthers();  // what a first, good value set: the bad one must put back the default
    QSettings Store(Written, QSettings::IniFormat);
    QCOMPARE(Controls.Settings.Load(Store), QStringList{Said});
    QFile Log(LogFile);
    QVERIFY(Log.open(QIODevice::ReadOnly));
    QVERIFY2(QString::fromUtf8(Log.readAll()).contains("wrn " + Said), qPrintable(Said));
    const QString Key = Said.section(' ', 3, 3);
    TControls Defaults;
    for (QWidget* Control : Controls.Group->findChildren<QWidget*>()) {
      if ("Form/" + Control->objectName() != Key) continue;
      const QWidget* Default = Defaults.Group->findChild<QWidget*>(Control->objectName());
      QCOMPARE(ValueOf(Control), ValueOf(Default));
    }
    if (Key == "Form/Count") QCOMPARE(Controls.Count, 0);
  }

  void theWindowsSettingsSurviveARestart() {
    OpenWindows(Factory);
    const QVariantMap Defaults = KeptControls();
    ChangeEverySetting();
    const QVariantMap Changed = KeptControls();
    for (auto It = Defaults.begin(); It != Defaults.end(); ++It)
      QVERIFY2(Changed[It.key()] != It.value(), qPrintable(It.key() + " was not changed"));
    const QSize Size = Form->size();
    const QRect ProgressPlace = Progress->geometry();
    RestartWindows();
    QCOMPARE(KeptControls(), Changed);
    // What the kept values stand for in the window.
    QCOMPARE(Form->size(), Size);
    QCOMPARE(Form->ThermalView(0).Map, cpInferno);
    QCOMPARE(Form->ThermalView(0).Window, wmFrame);
    QCOMPARE(Form->ThermalView(0).Low, 50);
    QCOMPARE(Form->ThermalView(1).Map, cpIron);
    QCOMPARE(Form->ThermalView(1).Window, wmManual);
    QCOMPARE(Form->ThermalView(1).Low, 100);
    QCOMPARE(Form->ThermalView(1).High, 3000);
    QCOMPARE(Control<QComboBox>("CB_ColourMap")->currentIndex(), int(cpInferno));  // "For:" L
    QCOMPARE(Timer()->interval(), TTestForm::kPlaybackIntervalsMs[2]);
    QCOMPARE(Child<TFaultsGroup>(Form.get(), "FaultsGroup")->Faults(),
             (std::vector<TInjectedFault>{{1, 5, fpWheel, 30}, {0, 2, fpBox, 65535}}));
    // The progress window comes back where it was when it is first shown.
    QVERIFY(!Progress->isVisible());
    Form->ShowProgressWindow();
    QCOMPARE(Progress->geometry(), ProgressPlace);
    CloseWindows();
  }

  void restoreDefaultsGivesTheWindowItsFirstStart() {
    OpenWindows(Factory);
    const QVariantMap Defaults = KeptControls();
    const QSize FirstSize = Form->size();
    const TThermalView DefaultView;
    ChangeEverySetting();
    Click("RestoreDefaultsBtn");
    QCOMPARE(KeptControls(), Defaults);
    QCOMPARE(Form->size(), FirstSize);
    for (int c = 0; c < 2; ++c) {
      QCOMPARE(Form->ThermalView(c).Map, DefaultView.Map);
      QCOMPARE(Form->ThermalView(c).Window, DefaultView.Window);
    }
    QCOMPARE(Timer()->interval(), TTestForm::kPlaybackIntervalsMs[0]);
    QCOMPARE(Status(), QString("Settings restored to their defaults"));
    // And so they stay at the next start.
    RestartWindows();
    QCOMPARE(KeptControls(), Defaults);
    QCOMPARE(Form->size(), FirstSize);
    CloseWindows();
  }

  void theSeedsAreKeptAsAsked() {
    // From the clock: the fields show the seed the train took, the next start asks the clock.
    OpenWindows(Factory);
    Click("MakeBtn");
    QTRY_VERIFY(!Form->Controller().WorkersAlive() && Form->Controller().StageSucceeded(1, stEmul));
    QCOMPARE(Control<QLineEdit>("Edit_SeedLeft")->text(), QString::number(Form->Seeds()[0]));
    RestartWindows();
    QCOMPARE(Control<QLineEdit>("Edit_SeedLeft")->text(), QString());
    QCOMPARE(Control<QLineEdit>("Edit_SeedRight")->text(), QString());
    // A seed typed in stays, and "Seeds from the clock" is kept as the clock again.
    QTest::keyClicks(Control<QLineEdit>("Edit_SeedLeft"), "271828");
    Click("MakeBtn");
    QTRY_VERIFY(!Form->Controller().WorkersAlive() && Form->Controller().StageSucceeded(1, stEmul));
    RestartWindows();
    QCOMPARE(Control<QLineEdit>("Edit_SeedLeft")->text(), QString("271828"));
    QCOMPARE(Control<QLineEdit>("Edit_SeedRight")->text(), QString());
    Click("ClockSeedsBtn");
    RestartWindows();
    QCOMPARE(Control<QLineEdit>("Edit_SeedLeft")->text(), QString());
    CloseWindows();
  }

  void aCorruptSettingInTheWindowFallsBackToItsDefault() {
    OpenWindows(Factory);
    const QVariantMap Defaults = KeptControls();
    const QSize FirstSize = Form->size();
    const QString File = QSettings().fileName();
    CloseWindows();
    // Good values beside bad ones of every sort the window reads.
    WriteFile(File,
              "[Generation]\nSpeed=999\nWagons=3\nSeedLeft=4294967296\n"
              "Faults\\List=L:0:box:40\nWheelMeasurement=\"precise\"\n"
              "[Video]\nL\\ColourMap=purple\nR\\ColourMap=iron\nR\\ManualWindow=300 200\n"
              "PlaybackSpeed=@Variant(garbage)\n"
              "[Window]\nGeometry=not a geometry\n"
              "[ProgressWindow]\nGeometry=@ByteArray(\\x1\\x2\\x3)\n");
    const QString LogFile = FFolder.filePath("window.log");
    QFile::remove(LogFile);
    const auto Previous =
        SetGlobalErrorManager(std::make_shared<tErrorManager>(LogFile.toStdString()));
    const auto RestoreLog = qScopeGuard([&] { SetGlobalErrorManager(Previous); });
    RestartWindows();
    const QVariantMap Read = KeptControls();
    for (const char* Bad : {"Generation/Speed", "Generation/SeedLeft", "Generation/Faults/List",
                            "Video/L/ColourMap", "Video/R/ManualWindow", "Video/PlaybackSpeed"})
      QCOMPARE(Read[Bad], Defaults[Bad]);
    QCOMPARE(Read["Generation/Wagons"], QVariant(3));
    QCOMPARE(Read["Generation/WheelMeasurement"], QVariant("precise"));
    QCOMPARE(Form->ThermalView(1).Map, cpIron);
    QCOMPARE(Form->size(), FirstSize);
    QFile Log(LogFile);
    QVERIFY(Log.open(QIODevice::ReadOnly));
    const QString Lines = QString::fromUtf8(Log.readAll());
    for (const char* Said :
         {"Settings: the saved Generation/Speed (\"999\") is out of range (1 to 60); its "
          "default 7 is used",
          "Settings: the saved Generation/SeedLeft (\"4294967296\") is not a seed from 0 to "
          "4294967295; its default \"\" is used",
          "Settings: the saved Generation/Faults/List (\"L:0:box:40\") is not a list of faults",
          "Settings: the saved Video/L/ColourMap (\"purple\") is not one of its choices",
          "Settings: the saved Video/R/ManualWindow (\"300 200\") is not two levels",
          "Settings: the saved Video/PlaybackSpeed",
          "Settings: the saved Window/Geometry (\"not a geometry\") is not a window's geometry; "
          "its default (the first start's size) is used",
          "Settings: the saved ProgressWindow/Geometry (of type QByteArray) is not a window's "
          "geometry"})
      QVERIFY2(Lines.contains(Said), qPrintable(QString(Said) + "\nnot in\n" + Lines));
    CloseWindows();
  }
};

}  // namespace orvo

int main(int argc, char** argv) {
  orvo::EnsureRuntimeFolder();
  orvo::UsePrivateSettings();
  QApplication App(argc, argv);
  orvo::TSettingsTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "test_settings.moc"
