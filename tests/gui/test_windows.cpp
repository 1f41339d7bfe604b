// The main window driven like a user would, with stand-in workers: its tabs and controls,
// generation and the seeds, playback and the keys, the scene and fault groups, refusals while
// workers run and closing while they run. Also the message bridge's delivery rules.
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <cstdlib>
#include <functional>
#include <stop_token>
#include <thread>

#include "diagnostics/global_error_manager.h"
#include "gui/colour_bar.h"
#include "gui/elided_label.h"
#include "gui/faults_group.h"
#include "gui/histogram_view.h"
#include "gui/progress_form.h"
#include "gui/qt_message_window.h"
#include "gui/speed_chart.h"
#include "gui/test_form.h"
#include "gui/thermal_view.h"
#include "gui/track_bar.h"
#include "gui/wheel_spot.h"
#include "stand_in_windows.h"

namespace orvo {

class TWindowsTest : public TStandInWindows {
  Q_OBJECT

 private slots:
  // Every test starts from windows just opened over stand-ins that have made nothing yet.
  void init() { OpenFresh(); }
  void cleanup() { CloseFresh(); }

  void mainWindowShowsEveryTabAndControl() {
    QCOMPARE(Form->windowTitle(), QString("\"ORVO\" algorithms emule for train recognition"));
    QCOMPARE(Form->size(), Form->FirstStartSize(Form->screen()->availableGeometry()));
    const QStringList Captions = {
        "Generation",       "Video",      "Speed",  "Average", "Algorithm results",
        "Model parameters", "Comparison", "Alarms", "About"};
    QCOMPARE(Tabs()->count(), Captions.size());
    for (int i = 0; i < Captions.size(); ++i) QCOMPARE(Tabs()->tabText(i), Captions[i]);
    QCOMPARE(Tabs()->currentIndex(), 0);
    for (const char* Name : {"JvSE_Speed", "JvSE_WagCount"}) {
      auto* Edit = Child<QSpinBox>(Form.get(), Name);
      QCOMPARE(Edit->minimum(), 1);
      QCOMPARE(Edit->maximum(), 60);
      QCOMPARE(Edit->value(), 7);
    }
    auto* MakeBtn = Child<QPushButton>(Form.get(), "MakeBtn");
    QCOMPARE(MakeBtn->text(), QString("Generate virtual train"));
    QCOMPARE(MakeBtn->toolTip(), QString("Virtual train generating"));
    QCOMPARE(Child<QPushButton>(Form.get(), "Button2")->text(), QString("Play"));
    QCOMPARE(Child<QPushButton>(Form.get(), "Button3")->text(), QString("Pause"));
    auto* Button1 = Child<QPushButton>(Form.get(), "Button1");
    QCOMPARE(Button1->text(), QString("Recognition"));
    QVERIFY(Button1->font().bold());
    QCOMPARE(Button1->font().pointSize(), 10);
    QVERIFY(!Button1->isEnabled());  // nothing generated yet
    // Nothing to play before the first generation.
    QVERIFY(!Child<QPushButton>(Form.get(), "Button2")->isEnabled());
    QVERIFY(!Child<QPushButton>(Form.get(), "Button3")->isEnabled());
    QVERIFY(!Child<QSlider>(Form.get(), "FilmPosition")->isEnabled());
    QCOMPARE(Label("FrameCounter")->text(), QString("no video"));
    QCOMPARE(Label("LB_Speed0")->text(), QString("Channel L (left)"));
    QCOMPARE(Label("LB_Speed1")->text(), QString("Channel R (right)"));
    QCOMPARE(Child<QSlider>(Form.get(), "FilmPosition")->orientation(), Qt::Horizontal);
    for (const char* Name : {"ScreenImgLeft", "ScreenImgRight", "ImageAVG0", "ImageAVG1"})
      QCOMPARE(Picture(Name)->Picture().size(), QSize(320, 240));
    for (const char* Name : {"SG_Speed0", "SG_Speed1", "SG_Wheels0", "SG_Wheels1",
                             "SG_IdealWheels0", "SG_IdealWheels1"})
      QCOMPARE(Grid(Name)->RowCount(), 0);
    QCOMPARE(Timer()->interval(), 33);
    QVERIFY(!Timer()->isActive());
    const QString About = QString::fromUtf8(
        "Эмулятор алгоритмов, используемых в\n"
        "программно-аппаратном комплексе тепловизионной \n"
        "диагностики ходовых частей \"ОРВО\"\n\nEmulator for train diagnostics\n\n\n");
    auto* AboutText = Child<QPlainTextEdit>(Form.get(), "AboutText");
    QCOMPARE(AboutText->toPlainText(), About);
    QVERIFY(AboutText->isReadOnly());
  }

  void aLongStatusIsElidedWithTheWholeTextAsItsTooltip() {
    auto* Line = Child<TElidedLabel>(Form.get(), "StatusLine");
    const QSize Size = Form->size();
    const QString Long = "Recognition: L failed in TRAIN RECOGNIZE: " + QString(300, 'x') + " end";
    Form->ShowStatus(Long.toStdString());
    Form->layout()->activate();
    QCoreApplication::processEvents();
    QCOMPARE(Form->size(), Size);  // the window keeps its size
    QCOMPARE(Line->text(), Long);
    QCOMPARE(Line->toolTip(), Long);
    const QString Shown = Line->ShownText();
    QVERIFY(Shown.endsWith(QChar(0x2026)));  // cut with an ellipsis
    QVERIFY(Long.startsWith(Shown.chopped(1)));
    QVERIFY(Line->fontMetrics().horizontalAdvance(Shown) <= Line->contentsRect().width());
    QVERIFY(Line->mapTo(Form.get(), Line->contentsRect().topRight()).x() < Form->width());
    Form->ShowStatus("Train opened");  // a text that fits is shown whole
    QCOMPARE(Line->ShownText(), QString("Train opened"));
    QCOMPARE(Line->toolTip(), QString("Train opened"));
  }

  void bridgeSendsBlockOnWorkersAndPostsKeepTheirOrder() {
    std::vector<std::pair<std::string, bool>> Handled;  // stage, on the GUI thread
    QThread* Gui = QThread::currentThread();
    TQtMessageWindow Window([&](unsigned Msg, PTrainMassageInfo Info) {
      Handled.emplace_back(Info->ModuleName, QThread::currentThread() == Gui);
    });
    Window.SendMessage(WM_STAGE_PROGRESS, Message("EMUL", 0, 1));  // own thread: at once
    QCOMPARE(Handled.size(), size_t(1));
    std::atomic<bool> SendReturned = false;
    std::thread Worker([&] {
      Window.PostMessage(WM_STAGE_DONE, Message("AVG IMAGE", 0, 100));
      Window.SendMessage(WM_STAGE_PROGRESS, Message("CALC SPEED", 0, 5));
      SendReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QVERIFY(!SendReturned);  // the GUI thread has not handled events meanwhile
    QCOMPARE(Handled.size(), size_t(1));
    QTRY_VERIFY(SendReturned);
    Worker.join();
    QCOMPARE(Handled.size(), size_t(3));
    QCOMPARE(Handled[1].first, std::string("AVG IMAGE"));
    QCOMPARE(Handled[2].first, std::string("CALC SPEED"));
    QVERIFY(Handled[1].second && Handled[2].second);

    // A stop request releases a blocked sender without the GUI thread handling anything; the
    // message is still handled later, as a posted one.
    std::stop_source Stop;
    SendReturned = false;
    std::thread Stopped([&] {
      Window.SendMessage(WM_STAGE_PROGRESS, Message("EMUL", 1, 40), Stop.get_token());
      SendReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QVERIFY(!SendReturned);
    Stop.request_stop();
    Stopped.join();  // returns without any event handled on this thread
    QVERIFY(SendReturned);
    QCOMPARE(Handled.size(), size_t(3));
    QTRY_COMPARE(Handled.size(), size_t(4));
  }

  void savingWithoutATrainIsRefusedBeforeItsDialog() {
    QVERIFY(!Form->Controller().Task[0].Video);
    QVERIFY(!ShowsADialog([this] { Form->SaveTrainBtnClick(); }));
    QCOMPARE(Status(), QString("Saving refused: there is no train to save"));
  }

  void generationJoinsBothChannelsAndShowsTheModel() {
    Factory->Gate.Set(false);
    Click("MakeBtn");
    QVERIFY(Progress->isVisible());
    // Placed wholly on the screen, over none of the video pictures.
    const QRect Screen = Form->screen()->availableGeometry();
    QVERIFY(Screen.contains(Progress->geometry()));
    for (const char* Name : {"ScreenImgLeft", "ScreenImgRight"}) {
      TPictureBox* Box = Picture(Name);
      const QRect Shown(Box->mapToGlobal(Box->PictureRect().topLeft()), Box->PictureRect().size());
      QVERIFY(!Progress->frameGeometry().intersects(Shown));
    }
    // An empty seed field: the left seed from the clock, the right one the same.
    QVERIFY(Factory->SeedsGiven[0].has_value());
    QCOMPARE(Factory->SeedsGiven[1], Factory->SeedsGiven[0]);
    QCOMPARE(Form->Seeds()[0], *Factory->SeedsGiven[0]);
    QCOMPARE(Child<QLineEdit>(Form.get(), "Edit_SeedLeft")->text(),
             QString::number(*Factory->SeedsGiven[0]));
    QCOMPARE(Child<QLineEdit>(Form.get(), "Edit_SeedRight")->text(),
             QString::number(*Factory->SeedsGiven[0]));
    QCOMPARE(Label("FrameCounter")->text(), QString("no video"));  // being generated
    // The emulators' progress is a blocking send: it arrives while they wait at the gate.
    QTRY_COMPARE(Bar("pb1ch_emul")->Position(), StandInPercent(stEmul, 0));
    QTRY_COMPARE(Bar("pb2ch_emul")->Position(), StandInPercent(stEmul, 1));
    QCOMPARE(Bar("pb1ch_avg")->Position(), 0);  // reset when the window was shown
    QCOMPARE(Status(), QString("Generating the virtual train"));
    // Refused while the emulators run; playback stays off while they fill the videos.
    QVERIFY(!Child<QPushButton>(Form.get(), "MakeBtn")->isEnabled());
    QVERIFY(!Child<QPushButton>(Form.get(), "Button1")->isEnabled());
    Form->MakeBtnClick();
    QCOMPARE(Status(),
             QString("Generation refused: the workers of the previous run are still running"));
    Form->Button2Click();
    QVERIFY(!Timer()->isActive());
    QCOMPARE(Factory->Created[stEmul].load(), 2);
    QCOMPARE(Tabs()->currentIndex(), 0);

    Factory->Gate.Set(true);
    QTRY_VERIFY(Idle());
    QTRY_COMPARE(Tabs()->currentIndex(), 1);
    QVERIFY(Timer()->isActive());
    // A finished generation is 100 % on both bars (the emulators' last report is lower).
    for (const char* Name : {"pb1ch_emul", "pb2ch_emul"}) QCOMPARE(Bar(Name)->Position(), 100);
    QCOMPARE(Progress->PercentText(stEmul, 1), QString("100 %"));
    QCOMPARE(Child<QSlider>(Form.get(), "FilmPosition")->maximum(), kStandInFrames[0]);
    const QStringList Header = {QString::fromUtf8("№"),
                                "Frame",
                                QString::fromUtf8("№ wheel"),
                                QString::fromUtf8("№ wag"),
                                "X",
                                "D",
                                QString::fromUtf8("Т wheel"),
                                QString::fromUtf8("Т box"),
                                "Rail"};
    QCOMPARE(QString::fromUtf8("Т wheel").at(0).unicode(), char16_t(0x0422));
    for (const char* Name : {"SG_IdealWheels0", "SG_IdealWheels1"}) {
      TStringGrid* G = Grid(Name);
      QCOMPARE(G->RowCount(), 3);
      QCOMPARE(Row(G, 0), Header);
      QCOMPARE(Row(G, 1), QStringList({"0", "0", "1", "1", "442.5", "61", "120", "132", "190"}));
      QCOMPARE(Row(G, 2), QStringList({"1", "0", "2", "1", "520", "60", "100", "110", "190"}));
      // The fixed row and column are the grid's headers, the rest are its cells.
      QCOMPARE(G->model()->headerData(5, Qt::Horizontal).toString(), Header[6]);
      QCOMPARE(G->model()->headerData(1, Qt::Vertical).toString(), QString("1"));
      QCOMPARE(G->model()->data(G->model()->index(0, 3)).toString(), QString("442.5"));
    }
    QVERIFY(Child<QPushButton>(Form.get(), "Button1")->isEnabled());
    QVERIFY(Child<QPushButton>(Form.get(), "Button2")->isEnabled());
    QVERIFY(Child<QPushButton>(Form.get(), "Button3")->isEnabled());
  }

  void seedFieldsGiveTheGenerationItsSeeds_data() {
    QTest::addColumn<QString>("Left");
    QTest::addColumn<QString>("Right");
    QTest::addColumn<uint>("UsedLeft");
    QTest::addColumn<uint>("UsedRight");
    QTest::newRow("left only: both sides one train") << "1234"
                                                     << "" << 1234u << 1234u;
    QTest::newRow("both given") << "1234"
                                << "99" << 1234u << 99u;
    QTest::newRow("largest") << "4294967295"
                             << "0" << 4294967295u << 0u;
  }

  void seedFieldsGiveTheGenerationItsSeeds() {
    QFETCH(QString, Left);
    QFETCH(QString, Right);
    QFETCH(uint, UsedLeft);
    QFETCH(uint, UsedRight);
    Child<QLineEdit>(Form.get(), "Edit_SeedLeft")->setText(Left);
    Child<QLineEdit>(Form.get(), "Edit_SeedRight")->setText(Right);
    Form->MakeBtnClick();
    QTRY_VERIFY(Idle() && Form->Controller().StageSucceeded(1, stEmul));
    QCOMPARE(Factory->SeedsGiven[0], std::optional<uint32_t>(UsedLeft));
    QCOMPARE(Factory->SeedsGiven[1], std::optional<uint32_t>(UsedRight));
    QCOMPARE(Child<QLineEdit>(Form.get(), "Edit_SeedRight")->text(), QString::number(UsedRight));
  }

  // Every control of the Generation tab where it stands.
  QList<QRect> GenerationLayout() {
    QWidget* Page = Tabs()->widget(0);
    Page->layout()->activate();
    QList<QRect> Places;
    for (const QWidget* W : Page->findChildren<QWidget*>()) Places << W->geometry();
    return Places;
  }

  void aSpeedBeyondTheShiftSearchIsWarnedOfBeforeGenerating() {
    auto* Speed = Child<QSpinBox>(Form.get(), "JvSE_Speed");
    auto* Warning = Child<QLabel>(Form.get(), "LB_SpeedWarning");
    const int Before = Speed->value();
    Tabs()->setCurrentIndex(0);
    const QList<QRect> Quiet = GenerationLayout();
    QVERIFY(Warning->isHidden());
    const auto Restore = qScopeGuard([&] { Speed->setValue(Before); });
    for (int Warned : {60, 46, 45, 38}) {
      Speed->setValue(Warned);
      QVERIFY(!Warning->isHidden());
      QVERIFY(
          Warning->text().startsWith(QString("Speed %1 lies %2 the limit of the shift search (45 ")
                                         .arg(Warned)
                                         .arg(Warned > 45 ? "beyond" : "near")));
      QCOMPARE(Warning->toolTip(), Warning->text());
      // The warning's place is kept for it: nothing on the form moves or changes its size.
      QCOMPARE(GenerationLayout(), Quiet);
      QVERIFY(Warning->height() >= 2 * Warning->fontMetrics().lineSpacing());
    }
    Speed->setValue(37);  // recognised in a part of the measured runs
    QVERIFY(Warning->isHidden());
    QVERIFY(Warning->text().isEmpty());
    QCOMPARE(GenerationLayout(), Quiet);
  }

  void aSeedOutOfRangeIsRefused() {
    const int Made = Factory->Created[stEmul];
    // The field takes ten digits; a value past 32 bits is refused with the reason.
    Child<QLineEdit>(Form.get(), "Edit_SeedLeft")->setText("4294967296");
    Form->MakeBtnClick();
    QCOMPARE(Status(), QString("Generation refused: the left seed must be a whole number from 0 "
                               "to 4294967295, not \"4294967296\""));
    QCOMPARE(Factory->Created[stEmul].load(), Made);
    Click("ClockSeedsBtn");
    QVERIFY(Child<QLineEdit>(Form.get(), "Edit_SeedLeft")->text().isEmpty());
    QVERIFY(Child<QLineEdit>(Form.get(), "Edit_SeedRight")->text().isEmpty());
    Form->MakeBtnClick();
    QTRY_VERIFY(Idle() && Form->Controller().StageSucceeded(1, stEmul));
  }

  void playbackMovesTheTrackBarWithoutItsChangeHandler() {
    QVERIFY(Generated());
    auto* Bar = Child<QSlider>(Form.get(), "FilmPosition");
    QSignalSpy Changes(Bar, &QSlider::valueChanged);
    const int Start = Bar->value();
    QTRY_VERIFY(Bar->value() != Start);
    QCOMPARE(Changes.count(), 0);
    // The picture is the frame mirrored: frame row 0 is the bottom line of the picture.
    const QImage Left = Picture("ScreenImgLeft")->Picture();
    QCOMPARE(qGray(Left.pixel(5, 239)), 255);
    QCOMPARE(qGray(Left.pixel(5, 238)), 0);
    Click("Button3");
    QVERIFY(!Timer()->isActive());
    // The user moves the bar: both channels show that frame, the shorter right one freezes.
    Bar->setValue(3);
    QCOMPARE(Label("FrameCounter")->text(), QString("frame 3 / 6"));
    QCOMPARE(qGray(Picture("ScreenImgLeft")->Picture().pixel(0, 0)), 30);
    QCOMPARE(qGray(Picture("ScreenImgRight")->Picture().pixel(0, 0)), 30);
    Bar->setValue(5);
    QCOMPARE(qGray(Picture("ScreenImgLeft")->Picture().pixel(0, 0)), 50);
    QCOMPARE(qGray(Picture("ScreenImgRight")->Picture().pixel(0, 0)), 30);
    // The readout names the frame each picture shows.
    HoverPixel(Picture("ScreenImgRight"), 0, 0);
    QCOMPARE(Status(), QString("R frame 3, column 0, row 0: level 30"));
    HoverPixel(Picture("ScreenImgLeft"), 0, 0);
    QCOMPARE(Status(), QString("L frame 5, column 0, row 0: level 50"));
    Bar->setValue(4);  // the cursor rests: the readout follows the frame shown
    QCOMPARE(Status(), QString("L frame 4, column 0, row 0: level 40"));
    QEvent Leave(QEvent::Leave);
    QCoreApplication::sendEvent(Picture("ScreenImgLeft"), &Leave);
    Bar->setValue(5);
    Bar->setValue(6);  // the bar's maximum: nothing to draw
    QCOMPARE(qGray(Picture("ScreenImgLeft")->Picture().pixel(0, 0)), 50);
    // The playback speeds: the timer's interval for each.
    auto* Speed = Child<QComboBox>(Form.get(), "CB_PlaybackSpeed");
    const QStringList Speeds = {"1 ×", "2 ×", "5 ×", "10 ×", "as fast as possible"};
    QCOMPARE(Speed->count(), Speeds.size());
    const int Intervals[] = {33, 16, 7, 3, 0};
    for (int i = Speeds.size() - 1; i >= 0; --i) {
      QCOMPARE(Speed->itemText(i), Speeds[i]);
      Speed->setCurrentIndex(i);
      QCOMPARE(Timer()->interval(), Intervals[i]);
    }
    Click("Button2");
    QVERIFY(Timer()->isActive());
    // The counter follows playback.
    QTRY_VERIFY(Label("FrameCounter")->text() != QString("frame 6 / 6"));
    QCOMPARE(Label("FrameCounter")->text(),
             QString("frame %1 / 6").arg(Form->Controller().CurrentFrame));
  }

  // Every key does what its button does, through the button, and nothing while the button is
  // disabled; the About tab lists them all.
  void keysDoWhatTheirButtonsDo() {
    QVERIFY(Generated());
    // The keys reach the window while it is the active one (a closed dialog hands it back).
    const auto Activate = [&] {
      Form->activateWindow();
      return QTest::qWaitForWindowActive(Form.get());
    };
    QVERIFY(Activate());
    Tabs()->setCurrentIndex(1);
    auto* Bar = Child<QSlider>(Form.get(), "FilmPosition");
    Bar->setFocus();  // the bar takes the arrows itself: the window's keys come first
    QVERIFY(Timer()->isActive());
    QTest::keyClick(Form.get(), Qt::Key_Space);
    QVERIFY(!Timer()->isActive());
    QTest::keyClick(Form.get(), Qt::Key_Space);
    QVERIFY(Timer()->isActive());
    QTest::keyClick(Form.get(), Qt::Key_Space);
    // The stand-in video has 6 frames; the bar ends at 6, where nothing more is drawn.
    const struct {
      Qt::Key Key;
      int Frame;
    } Steps[] = {{Qt::Key_Home, 0},     {Qt::Key_Right, 1},  {Qt::Key_Right, 2}, {Qt::Key_Left, 1},
                 {Qt::Key_PageDown, 6}, {Qt::Key_PageUp, 0}, {Qt::Key_Left, 0},  {Qt::Key_End, 6},
                 {Qt::Key_Right, 6},    {Qt::Key_Home, 0}};
    for (const auto& S : Steps) {
      QTest::keyClick(Form.get(), S.Key);
      QCOMPARE(Bar->value(), S.Frame);
      QCOMPARE(Form->Controller().CurrentFrame, S.Frame);
    }
    QCOMPARE(Label("FrameCounter")->text(), QString("frame 0 / 6"));
    // Away from the "Video" tab the grids keep the arrows and Space for themselves.
    Tabs()->setCurrentIndex(4);
    Grid("SG_Wheels0")->setFocus();
    for (Qt::Key Key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Space})
      QTest::keyClick(Form.get(), Key);
    QCOMPARE(Bar->value(), 0);
    QVERIFY(!Timer()->isActive());
    Tabs()->setCurrentIndex(1);
    // "Open train…" by its key: its folder dialog. "Export results…" is disabled before a
    // recognition: its key shows none.
    QVERIFY(ShowsADialog([&] { QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier); }));
    QVERIFY(Activate());
    QVERIFY(!Child<QPushButton>(Form.get(), "ExportBtn")->isEnabled());
    QVERIFY(!ShowsADialog([&] { QTest::keyClick(Form.get(), Qt::Key_E, Qt::ControlModifier); }));
    // With every button disabled no key does anything.
    Form->CommandsChanged(false, false);
    Form->PlaybackAllowed(false);
    QVERIFY(Activate());
    const int Made = Factory->Created[stEmul], Averages = Factory->Created[stAvg];
    QVERIFY(!ShowsADialog([&] {
      for (Qt::Key Key : {Qt::Key_G, Qt::Key_R, Qt::Key_O, Qt::Key_S})
        QTest::keyClick(Form.get(), Key, Qt::ControlModifier);
      for (Qt::Key Key : {Qt::Key_Space, Qt::Key_Right, Qt::Key_PageDown, Qt::Key_End})
        QTest::keyClick(Form.get(), Key);
    }));
    QCOMPARE(Factory->Created[stEmul].load(), Made);
    QCOMPARE(Factory->Created[stAvg].load(), Averages);
    QVERIFY(!Timer()->isActive());
    QCOMPARE(Bar->value(), 0);
    Form->CommandsChanged(Form->Controller().CanGenerate(), Form->Controller().CanRecognize());
    Form->PlaybackAllowed(Form->Controller().CanPlay());
    // "Keyboard" on the About tab lists every key; F1 opens the README's section there.
    auto* Pages = Child<QTabWidget>(Form.get(), "AboutPages");
    QCOMPARE(Pages->tabText(1), QString("Keyboard"));
    const QString Keys = Child<QPlainTextEdit>(Form.get(), "KeyboardText")->toPlainText();
    for (const char* Key : {"Space", "Left", "Right", "PgUp", "PgDown", "Home", "End", "Ctrl+G",
                            "Ctrl+R", "Ctrl+O", "Ctrl+S", "Ctrl+E", "F1"})
      QVERIFY2(Keys.contains(QString(Key) + "\t"), Key);
    auto* Guide = Form->findChild<QAction*>("WindowGuideKey");
    QVERIFY(Guide && Guide->isEnabled());
    QCOMPARE(Guide->shortcut(), QKeySequence(Qt::Key_F1));
    QTest::keyClick(Form.get(), Qt::Key_F1);
    QCOMPARE(Tabs()->currentIndex(), Tabs()->count() - 1);
    QCOMPARE(Pages->tabText(Pages->currentIndex()), QString("Using the window"));
    const QString Shown =
        Child<QWidget>(Form.get(), "WindowGuide")->property("plainText").toString();
    QVERIFY(Shown.startsWith("Using the window"));
    QVERIFY(Shown.contains("Generate virtual train"));
    QVERIFY(!Shown.contains("## The headless runner"));
    // The pictures are files beside the README, indented under an item or not.
    QVERIFY(!Form->WindowGuideText().contains("!["));
    Tabs()->setCurrentIndex(1);
    Click("Button2");
  }

  void theCameraAndSceneGroupReachesBothTaskRecords() {
    QCOMPARE(Child<QGroupBox>(Form.get(), "SceneGroup")->title(), QString("Camera and scene"));
    auto* Noise = Child<QDoubleSpinBox>(Form.get(), "SE_Noise");
    auto* Rail = Child<QSpinBox>(Form.get(), "SE_RailRows");
    auto* SpeedEnd = Child<QSpinBox>(Form.get(), "SE_SpeedEnd");
    QCOMPARE(Noise->text(), QString("off"));  // every effect off at first
    Noise->setValue(4.5);
    Rail->setValue(3);
    SpeedEnd->setValue(5);
    Click("MakeBtn");
    QTRY_VERIFY(Idle());
    for (int c = 0; c < 2; ++c) {
      const TSceneOptions& Scene = Form->Controller().Task[c].Scene;
      QCOMPARE(Scene.Noise, 4.5);
      QCOMPARE(Scene.RailRows, 3);
      QCOMPARE(Scene.RailLevel, 60);
      QCOMPARE(Scene.SpeedEnd, 5);
    }
    Noise->setValue(0), Rail->setValue(0), SpeedEnd->setValue(0);
    Click("MakeBtn");
    QTRY_VERIFY(Idle());
    QVERIFY(Form->Controller().Task[0].Scene.AllOff());
  }

  // Every scene and fault option of the table has its editor, named after its field, under the
  // table's caption and up to the table's largest value; the scene's editors start at "off".
  void theSceneAndFaultEditorsFollowTheTableOfOptions() {
    for (const TSceneOptionRow& Row : kSceneOptionTable) {
      const std::string Name = std::string("SE_") + Row.Field;
      auto* Edit = Child<QAbstractSpinBox>(Form.get(), Name.c_str());
      const auto* Double = qobject_cast<QDoubleSpinBox*>(Edit);
      const auto* Whole = qobject_cast<QSpinBox*>(Edit);
      QVERIFY2(Double || Whole, Row.Field);
      QCOMPARE(Double ? Double->maximum() : Whole->maximum(), Row.Max);
      if (Edit->parentWidget()->objectName() == "SceneGroup")
        QCOMPARE(Double ? Double->minimum() : Whole->minimum(), Row.Lowest());
      auto* Layout = Edit->parentWidget()->findChild<QFormLayout*>();
      QVERIFY2(Layout, Row.Field);
      QWidget* Label = nullptr;
      for (int r = 0; r < Layout->rowCount() && !Label; ++r) {
        QLayoutItem* Field = Layout->itemAt(r, QFormLayout::FieldRole);
        const bool Holds = Field && (Field->widget() == Edit ||
                                     (Field->layout() && Field->layout()->indexOf(Edit) >= 0));
        if (Holds) Label = Layout->itemAt(r, QFormLayout::LabelRole)->widget();
      }
      QVERIFY2(Label, Row.Field);
      QCOMPARE(qobject_cast<QLabel*>(Label)->text(), QString(Row.Caption));
    }
  }

  // The faults asked for in the list and at random reach both task records with the camera and
  // scene options; an empty list and rate "off" leave the faithful train.
  void theFaultsGroupReachesBothTaskRecords() {
    QCOMPARE(Child<QGroupBox>(Form.get(), "FaultsGroup")->title(), QString("Faults"));
    auto* List = Child<QTableWidget>(Form.get(), "TW_Faults");
    auto* Rate = Child<QDoubleSpinBox>(Form.get(), "SE_FaultRate");
    auto* DeltaMin = Child<QSpinBox>(Form.get(), "SE_FaultDeltaMin");
    auto* DeltaMax = Child<QSpinBox>(Form.get(), "SE_FaultDeltaMax");
    QCOMPARE(List->rowCount(), 0);
    QCOMPARE(Rate->text(), QString("off"));
    QCOMPARE(DeltaMin->value(), 20);
    QCOMPARE(DeltaMax->value(), 60);
    for (int i = 0; i < 3; ++i) Click("FaultAddBtn");
    const auto Cell = [&](int Row, int Column) { return List->cellWidget(Row, Column); };
    // Row 0 as added: right box of axle 1, 40 levels. Row 1: left wheel of axle 6, 25 levels.
    static_cast<QComboBox*>(Cell(1, 0))->setCurrentIndex(0);
    static_cast<QSpinBox*>(Cell(1, 1))->setValue(6);
    static_cast<QComboBox*>(Cell(1, 2))->setCurrentIndex(1);
    static_cast<QSpinBox*>(Cell(1, 3))->setValue(25);
    Click("FaultRemoveBtn");  // nothing selected: the last row goes
    QCOMPARE(List->rowCount(), 2);
    Rate->setValue(0.05);
    DeltaMin->setValue(70);  // the largest size follows the smallest up
    QCOMPARE(DeltaMax->value(), 70);
    DeltaMax->setValue(90);
    Child<QDoubleSpinBox>(Form.get(), "SE_Noise")->setValue(2);
    Click("MakeBtn");
    QTRY_VERIFY(Idle());
    const std::vector<TInjectedFault> Asked = {{1, 1, fpBox, 40}, {0, 6, fpWheel, 25}};
    for (int c = 0; c < 2; ++c) {
      const TSceneOptions& Scene = Form->Controller().Task[c].Scene;
      QVERIFY(Scene.Faults == Asked);
      QCOMPARE(Scene.FaultRate, 0.05);
      QCOMPARE(Scene.FaultDeltaMin, 70);
      QCOMPARE(Scene.FaultDeltaMax, 90);
      QCOMPARE(Scene.Noise, 2.0);  // merged with the "Camera and scene" group's options
    }
    List->selectRow(0);
    Click("FaultRemoveBtn");
    QVERIFY(Child<TFaultsGroup>(Form.get(), "FaultsGroup")->Faults() ==
            std::vector<TInjectedFault>({{0, 6, fpWheel, 25}}));
    Click("FaultRemoveBtn");
    Rate->setValue(0);
    Child<QDoubleSpinBox>(Form.get(), "SE_Noise")->setValue(0);
    Click("MakeBtn");
    QTRY_VERIFY(Idle());
    for (int c = 0; c < 2; ++c) QVERIFY(Form->Controller().Task[c].Scene.AllOff());
  }

  void closingWhileWorkersRunWaitsForThemWithoutStartingMore() {
    QVERIFY(Generated());
    // The event log goes to a file of this test's own.
    QTemporaryDir LogFolder;
    const QString LogFile = LogFolder.filePath("closing.log");
    const auto Previous =
        SetGlobalErrorManager(std::make_shared<tErrorManager>(LogFile.toStdString()));
    const auto RestoreLog = qScopeGuard([&] { SetGlobalErrorManager(Previous); });
    // The left average image is held through the stop request, so that its worker is surely
    // alive when the window is asked to close (a stopped stand-in may otherwise end at once).
    TStandInGate& Held = Factory->Hold[0][stAvg];
    Held.Set(false);
    Held.SetHeedsStop(false);
    Factory->Gate.Set(false);
    Click("Button1");
    QTRY_COMPARE(Bar("pb1ch_avg")->Position(), StandInPercent(stAvg, 0));
    const int Speeds = Factory->Created[stSpeed];
    QVERIFY(!Form->close());
    QVERIFY(Form->isVisible());
    // Released, the stopped stand-ins send once more and post their completion: the window must
    // keep handling events and must not start the next stage.
    Held.SetHeedsStop(true);
    Held.Set(true);
    QTRY_VERIFY(!Form->isVisible());
    QVERIFY(!Progress->isVisible());
    QCOMPARE(Factory->Created[stSpeed].load(), Speeds);
    QVERIFY(Idle());
    QVERIFY(!Form->Controller().Task[0].Video);  // the video is cleared
    QVERIFY(!Child<QPushButton>(Form.get(), "MakeBtn")->isEnabled());
    // The run was stopped, not failed: so it is recorded and logged.
    QCOMPARE(Form->Controller().StageEnd(0, stAvg).Outcome, soStopped);
    QCOMPARE(Form->Controller().StageEnd(0, stAvg).Text, std::string("the main window was closed"));
    QVERIFY(!Form->Controller().FailedStage(0) && !Form->Controller().FailedStage(1));
    QFile Log(LogFile);
    QVERIFY(Log.open(QIODevice::ReadOnly));
    const QString Lines = QString::fromLatin1(Log.readAll());
    QVERIFY2(Lines.contains("Run stopped by closing the main window: workers asked to stop"),
             qPrintable(Lines));
    QVERIFY2(Lines.contains("Channel L, stage \"AVG IMAGE\" stopped: the main window was closed"),
             qPrintable(Lines));
    QVERIFY2(!Lines.contains("failed"), qPrintable(Lines));
    Factory->Gate.Set(true);
  }

  void destroyingTheWindowStopsItsWorkersFirst() {
    QSettings().clear();  // a window at its first start, as OpenWindows makes it
    TStandInFactory OwnFactory;
    auto OwnProgress = std::make_unique<TProgressForm>();
    auto OwnForm = std::make_unique<TTestForm>(OwnFactory);
    OwnForm->SetProgressForm(OwnProgress.get());
    OwnForm->show();
    OwnFactory.Gate.Set(false);
    OwnForm->MakeBtnClick();
    // The emulators are running or already blocked sending their progress to this thread.
    QVERIFY(OwnForm->Controller().WorkersAlive());
    OwnForm.reset();
    OwnProgress.reset();
    QCOMPARE(OwnFactory.Created[stAvg].load(), 0);
  }
};

}  // namespace orvo

int main(int argc, char** argv) {
  return orvo::RunWithStandIns<orvo::TWindowsTest>(argc, argv);
}

#include "test_windows.moc"
