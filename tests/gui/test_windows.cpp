// The two windows driven like a user would, with stand-in workers: generation, playback,
// recognition, a failing stage, the progress bars, refusals while workers run and closing
// while they run. Also the message bridge's delivery rules.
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
#include "gui_test_support.h"
#include "support/stand_in_stages.h"

namespace orvo {

namespace {

PTrainMassageInfo Message(const char* Stage, uint8_t Channel, uint8_t Percent) {
  auto Info = std::make_unique<TTrainMassageInfo>();
  Info->ModuleName = Stage;
  Info->Channel = Channel;
  Info->PercentComplete = Percent;
  return Info;
}

}  // namespace

class TWindowsTest : public TFormFixture {
  Q_OBJECT

 private:
  std::unique_ptr<TStandInFactory> Factory;  // a fresh one for every test

  TGradientBar* Bar(const char* Name) { return Child<TGradientBar>(Progress.get(), Name); }
  bool Idle() { return !Form->Controller().WorkersAlive(); }
  // Runs a command; true when it showed a modal dialog (closed again at once).
  bool ShowsADialog(const std::function<void()>& Command) {
    bool Shown = false;
    QTimer Closer;
    Closer.setInterval(50);
    connect(&Closer, &QTimer::timeout, this, [&] {
      if (QWidget* Dialog = QApplication::activeModalWidget()) {
        Shown = true;
        Dialog->close();
      }
    });
    Closer.start();
    Command();
    return Shown;
  }
  // "Generate virtual train", "Open train…" and "Save train…" are enabled or disabled together.
  // Generates the stand-in train as the button does and waits until it plays on "Video".
  bool Generated() {
    Form->MakeBtnClick();
    return QTest::qWaitFor([this] {
      return Idle() && Form->Controller().StageSucceeded(1, stEmul) && Tabs()->currentIndex() == 1;
    });
  }
  void TrainCommandsAre(bool Enabled) {
    for (const char* Name : {"MakeBtn", "SaveTrainBtn", "OpenTrainBtn"})
      QVERIFY2(Child<QPushButton>(Form.get(), Name)->isEnabled() == Enabled, Name);
  }

 private slots:
  // Every test starts from windows just opened over stand-ins that have made nothing yet.
  void init() {
    Factory = std::make_unique<TStandInFactory>();
    OpenWindows(*Factory);
  }
  void cleanup() {
    CloseWindows();
    Factory.reset();
  }

  void mainWindowShowsEveryTabAndControl() {
    QCOMPARE(Form->windowTitle(), QString("\"ORVO\" algorithms emule for train recognition"));
    QCOMPARE(Form->size(), Form->FirstStartSize(Form->screen()->availableGeometry()));
    const QStringList Captions = {
        "Generation",       "Video",      "Speed", "Average", "Algorithm results",
        "Model parameters", "Comparison", "Alarms",  "About"};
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

  // The first start takes the largest whole zoom at which the window and the progress window
  // fit on the screen side by side or one above the other, and at that size no header or value
  // of a grid, nor a chart's title, is cut.
  void theFirstStartSizeUsesTheScreen_data() {
    QTest::addColumn<QRect>("Available");
    QTest::addColumn<int>("AtLeast");  // the zoom the screen gives at least
    QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << 1;
    // Where the window used to show its pictures at 1 x.
    QTest::newRow("1400 x 1000") << QRect(0, 0, 1400, 1000) << 2;
    QTest::newRow("1920 x 1080 beside a task bar") << QRect(64, 0, 1856, 1080) << 2;
    QTest::newRow("3840 x 2160") << QRect(0, 0, 3840, 2160) << 4;
  }

  void theFirstStartSizeUsesTheScreen() {
    QFETCH(QRect, Available);
    QFETCH(int, AtLeast);
    const int Zoom = Form->FirstStartZoom(Available);
    QVERIFY2(Zoom >= AtLeast, qPrintable(QString("zoom %1").arg(Zoom)));
    const QSize Frame = TTestForm::kWindowFrameAllowance;
    const QSize Side = Progress->sizeHint() + Frame;
    const auto Fits = [&](int Z) {
      const QSize Main = Form->SizeForZoom(Z) + Frame;
      return (Main.width() + Side.width() <= Available.width() &&
              std::max(Main.height(), Side.height()) <= Available.height()) ||
             (std::max(Main.width(), Side.width()) <= Available.width() &&
              Main.height() + Side.height() <= Available.height());
    };
    QVERIFY(Zoom >= 1 && Zoom <= 16);
    QVERIFY(Zoom == 1 || Fits(Zoom));
    QVERIFY(Zoom == 16 || !Fits(Zoom + 1));  // the largest that fits
    // At that size both pictures are shown at least at that zoom, in whole screen pixels.
    Form->resize(Form->FirstStartSize(Available));
    Tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    for (const char* Name : {"ScreenImgLeft", "ScreenImgRight"}) {
      const QRect R = Picture(Name)->PictureRect();
      QVERIFY2(R.width() >= 320 * Zoom && R.width() % 320 == 0,
               qPrintable(QString("%1: %2 px at zoom %3").arg(Name).arg(R.width()).arg(Zoom)));
    }
    // The grids with the stand-in's results, the comparison and the charts filled.
    QVERIFY(Generated());
    Click("Button1");
    QTRY_VERIFY(Idle() && Form->Controller().ChainEnded(0) && Form->Controller().ChainEnded(1));
    Form->resize(Form->FirstStartSize(Available));
    for (int Tab = 0; Tab < Tabs()->count(); ++Tab) {
      Tabs()->setCurrentIndex(Tab);
      for (QTabWidget* Inner : Tabs()->widget(Tab)->findChildren<QTabWidget*>())
        for (int Page = 0; Page < Inner->count(); ++Page) {
          Inner->setCurrentIndex(Page);
          QApplication::processEvents();
          for (QTableView* Table : Inner->widget(Page)->findChildren<QTableView*>())
            QVERIFY2(ClippedCells(Table).isEmpty(),
                     qPrintable(Table->objectName() + ": " + ClippedCells(Table).join(", ")));
        }
      QApplication::processEvents();
      for (QTableView* Table : Tabs()->widget(Tab)->findChildren<QTableView*>())
        if (Table->isVisible())
          QVERIFY2(ClippedCells(Table).isEmpty(),
                   qPrintable(Table->objectName() + ": " + ClippedCells(Table).join(", ")));
    }
    Tabs()->setCurrentIndex(2);
    QApplication::processEvents();
    for (const QChartView* View : Child<TSpeedChart>(Form.get(), "SpeedChart")->findChildren<QChartView*>()) {
      const auto* Y = View->chart()->axes(Qt::Vertical).front();
      const int Title = QFontMetrics(Y->titleFont()).horizontalAdvance(Y->titleText());
      QVERIFY2(View->chart()->plotArea().height() >= Title,
               qPrintable(QString("\"%1\": %2 px along a plot of %3")
                              .arg(Y->titleText())
                              .arg(Title)
                              .arg(View->chart()->plotArea().height())));
    }
  }

  void progressWindowHasTenLabelledBarsInTwoBoxes() {
    QVERIFY(!Progress->isVisible());
    QCOMPARE(Progress->windowTitle(), QString("ProgressForm"));
    QVERIFY(Progress->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Progress->size(), Progress->sizeHint());  // sized to its content
    auto* First = Child<QGroupBox>(Progress.get(), "GB_FirstChannel");
    auto* Second = Child<QGroupBox>(Progress.get(), "GB_SecondChannel");
    QCOMPARE(First->title(), QString("First channel"));
    QCOMPARE(Second->title(), QString("Second channel"));
    QVERIFY(Second->geometry().left() > First->geometry().right());
    QCOMPARE(Child<QLabel>(Progress.get(), "ch1_name")->text(), QString("Channel L, left camera"));
    QCOMPARE(Child<QLabel>(Progress.get(), "ch2_name")->text(), QString("Channel R, right camera"));
    const char* Suffix[5] = {"emul", "avg", "speed", "train", "diam"};
    const QStringList Captions = {"emulation", "average", "speed", "recognition", "diameter"};
    for (int c = 0; c < 2; ++c) {
      int Left = -1;
      for (int s = 0; s < 5; ++s) {
        const QString Name = QString("%1ch_%2").arg(c + 1).arg(Suffix[s]);
        TGradientBar* B = Bar(("pb" + Name).toUtf8().constData());
        QCOMPARE(B, Progress->Bar(s, c));
        QCOMPARE(B->parentWidget(), c ? Second : First);
        QCOMPARE(B->size(), QSize(17, 156));
        QVERIFY(B->geometry().left() > Left);  // left to right in stage order
        Left = B->geometry().left();
        // Its stage's name below it, its percentage above it, both centred on it.
        auto* Under = Child<QLabel>(Progress.get(), ("lb" + Name).toUtf8().constData());
        auto* Percent = Child<QLabel>(Progress.get(), ("pc" + Name).toUtf8().constData());
        QCOMPARE(Under->text(), Captions[s]);
        QCOMPARE(Under->toolTip(), QString("Stage \"%1\"").arg(kStageNames[s]));
        QVERIFY2(Under->geometry().top() > B->geometry().bottom(),
                 qPrintable(QString("%1 %2").arg(Under->geometry().top()).arg(B->geometry().bottom())));
        QVERIFY(Percent->geometry().bottom() < B->geometry().top());
        QVERIFY(std::abs(Under->geometry().center().x() - B->geometry().center().x()) <= 1);
        QCOMPARE(Progress->PercentText(s, c), QString("50 %"));
      }
    }
    // The train's "files" bar, labelled like the others, right of both channels.
    auto* Files = Child<QGroupBox>(Progress.get(), "GB_Files");
    QCOMPARE(Files->title(), QString("Train"));
    QVERIFY(Files->geometry().left() > Second->geometry().right());
    TGradientBar* FilesBar = Bar("pb_files");
    QCOMPARE(FilesBar, Progress->FilesBar());
    QCOMPARE(FilesBar->size(), QSize(17, 156));
    QCOMPARE(Child<QLabel>(Progress.get(), "lb_files")->text(), QString("files"));
    QVERIFY(Child<QLabel>(Progress.get(), "lb_files")->geometry().top() >
            FilesBar->geometry().bottom());
    QVERIFY(Child<QLabel>(Progress.get(), "pc_files")->geometry().bottom() <
            FilesBar->geometry().top());
    QCOMPARE(FilesBar->toolTip(), QString("Saving or opening a train, \"TRAIN FILES\": 50 %"));
    QCOMPARE(Progress->FilesPercentText(), QString("50 %"));
    Progress->OnStageProgress(WM_STAGE_PROGRESS, Message(kTrainFiles, 0, 40));
    QCOMPARE(FilesBar->Position(), 40);
    QCOMPARE(FilesBar->toolTip(), QString("Saving or opening a train, \"TRAIN FILES\": 40 %"));
    Progress->OnStageProgress(WM_STAGE_PROGRESS, Message(kTrainFiles, 0, 50));
    QCOMPARE(Bar("pb1ch_avg")->Position(), 50);  // the design-time position until first shown
    QCOMPARE(Bar("pb2ch_train")->toolTip(), QString("Channel R, stage \"TRAIN RECOGNIZE\": 50 %"));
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

  void progressWindowIsPlacedOnScreenBesideThePictures_data() {
    QTest::addColumn<QRect>("Main");
    QTest::addColumn<QRect>("Picture");
    QTest::addColumn<QPoint>("Place");
    // Screen 1400 x 1000, progress window 300 x 200.
    QTest::newRow("room on the right") << QRect(0, 0, 900, 600) << QRect(10, 60, 800, 300)
                                       << QPoint(908, 0);
    QTest::newRow("room on the left only") << QRect(500, 100, 900, 600) << QRect(510, 160, 800, 300)
                                           << QPoint(192, 100);
    QTest::newRow("room below only") << QRect(0, 0, 1400, 700) << QRect(10, 60, 1300, 500)
                                     << QPoint(0, 708);
    // Maximised: a corner of the screen clear of the centred pictures.
    QTest::newRow("maximised") << QRect(0, 0, 1400, 1000) << QRect(60, 185, 1280, 480)
                               << QPoint(0, 800);
    // Nothing is clear of the pictures: the least covered, still wholly on screen.
    QTest::newRow("pictures everywhere") << QRect(0, 0, 1400, 1000) << QRect(0, 0, 1400, 900)
                                         << QPoint(0, 800);
  }

  void progressWindowIsPlacedOnScreenBesideThePictures() {
    QFETCH(QRect, Main);
    QFETCH(QRect, Picture);
    QFETCH(QPoint, Place);
    const QRect Screen(0, 0, 1400, 1000);
    const QPoint At = ProgressWindowPlace(Screen, Main, {Picture}, QSize(300, 200));
    QCOMPARE(At, Place);
    QVERIFY(Screen.contains(QRect(At, QSize(300, 200))));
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
    QTest::newRow("left only: both sides one train") << "1234" << "" << 1234u << 1234u;
    QTest::newRow("both given") << "1234" << "99" << 1234u << 99u;
    QTest::newRow("largest") << "4294967295" << "0" << 4294967295u << 0u;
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
    for (int Warned : {60, 45}) {
      Speed->setValue(Warned);
      QVERIFY(!Warning->isHidden());
      QVERIFY(Warning->text().startsWith(
          QString("Speed %1 lies at or beyond the limit of the shift search (45 ").arg(Warned)));
      QCOMPARE(Warning->toolTip(), Warning->text());
      // The warning's place is kept for it: nothing on the form moves or changes its size.
      QCOMPARE(GenerationLayout(), Quiet);
      QVERIFY(Warning->height() >= 2 * Warning->fontMetrics().lineSpacing());
    }
    Speed->setValue(44);  // the shift search still measures it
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

  void picturesKeepTheirAspectAtAnyWindowSize() {
    Tabs()->setCurrentIndex(1);
    const QSize Before = Form->size();
    auto* Smooth = Child<QCheckBox>(Form.get(), "CB_SmoothScaling");
    QVERIFY(!Smooth->isChecked());
    for (const QSize& Size : {QSize(857, 520), QSize(1500, 900)}) {
      Form->resize(Size);
      QApplication::processEvents();
      for (bool Smoothly : {false, true}) {
        Smooth->setChecked(Smoothly);
        for (const char* Name : {"ScreenImgLeft", "ScreenImgRight"}) {
          TPictureBox* Box = Picture(Name);
          const QRect R = Box->PictureRect();
          QCOMPARE(R.width() * 3, R.height() * 4);
          QVERIFY(Box->rect().contains(R));
          // Centred: equal margins, within a pixel.
          QVERIFY(std::abs(R.left() - (Box->width() - R.right() - 1)) <= 1);
          QVERIFY(std::abs(R.top() - (Box->height() - R.bottom() - 1)) <= 1);
          if (Smoothly)  // the largest 4 : 3 rectangle: it touches two sides
            QVERIFY(R.width() >= Box->width() - 4 || R.height() >= Box->height() - 3);
          else  // whole zoom: every picture pixel a square of whole pixels
            QCOMPARE(R.width() % 320, 0);
        }
      }
    }
    Smooth->setChecked(false);
    // Smaller than the picture: scaled down, still 4 : 3.
    QCOMPARE(FittedPictureRect(QSize(200, 300), false), QRect(0, 75, 200, 150));
    QCOMPARE(FittedPictureRect(QSize(700, 500), false), QRect(30, 10, 640, 480));
    QCOMPARE(FittedPictureRect(QSize(700, 500), true), QRect(18, 1, 664, 498));
    Form->resize(Before);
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
    } Steps[] = {{Qt::Key_Home, 0},     {Qt::Key_Right, 1},    {Qt::Key_Right, 2},
                 {Qt::Key_Left, 1},     {Qt::Key_PageDown, 6}, {Qt::Key_PageUp, 0},
                 {Qt::Key_Left, 0},     {Qt::Key_End, 6},      {Qt::Key_Right, 6},
                 {Qt::Key_Home, 0}};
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
    const QString Shown = Child<QWidget>(Form.get(), "WindowGuide")->property("plainText").toString();
    QVERIFY(Shown.startsWith("Using the window"));
    QVERIFY(Shown.contains("Generate virtual train"));
    QVERIFY(!Shown.contains("## The headless runner"));
    // The pictures are files beside the README, indented under an item or not.
    QVERIFY(!Form->WindowGuideText().contains("!["));
    Tabs()->setCurrentIndex(1);
    Click("Button2");
  }

  // The colour maps run dark to bright between their published end colours, and the window
  // spreads its levels over them: known levels take known colours, in the low-byte view too.
  void colourMapsGiveKnownLevelsTheirColours() {
    const QRgb Ends[4][2] = {{qRgb(0, 0, 0), qRgb(255, 255, 255)},
                             {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                             {qRgb(0, 0, 4), qRgb(252, 255, 164)},
                             {qRgb(68, 1, 84), qRgb(253, 231, 37)}};
    // A frame of known levels, stored bottom line first: picture pixel (x, 0) is frame row 239.
    auto Frame = std::make_unique<T320x240x16bit>();
    Frame->fill(0);
    const int Levels[] = {999, 1000, 1128, 1254, 1255, 5000, 65535};
    for (int i = 0; i < 7; ++i) (*Frame)[size_t(239 * kFrameWidth + i)] = uint16_t(Levels[i]);
    const int Windowed[] = {0, 0, 128, 254, 255, 255, 255};  // in [1000, 1255]
    for (int m = 0; m < 4; ++m) {
      const auto Map = static_cast<TColourMap>(m);
      const std::array<QRgb, 256>& Colours = ColourTable(Map);
      QCOMPARE(Colours[0], Ends[m][0]);
      QCOMPARE(Colours[255], Ends[m][1]);
      for (int i = 1; i < 256; ++i) QVERIFY2(qGray(Colours[size_t(i)]) >= qGray(Colours[size_t(i - 1)]), kColourMapNames[m]);
      const QImage Window = ThermalImage(*Frame, Map, true, 1000, 1255);
      const QImage LowByte = ThermalImage(*Frame, Map, false, 0, 0);
      for (int i = 0; i < 7; ++i) {
        QCOMPARE(Window.pixel(i, 0), Colours[size_t(Windowed[i])]);
        QCOMPARE(LowByte.pixel(i, 0), Colours[size_t(Levels[i] & 0xFF)]);
      }
      QCOMPARE(Window.pixel(0, 1), Colours[0]);
    }
    // Ties go to the even index: 30 in [20, 40] is 127.5 of 255.
    QCOMPARE(WindowIndex(30, 20, 40), 128);
    // 1 % and 99 % by rank: levels 0 .. 99, 768 samples each.
    for (int i = 0; i < kFramePixels; ++i) (*Frame)[size_t(i)] = uint16_t(i / 768);
    QCOMPARE(PercentileWindow(*Frame), std::make_pair(1, 98));
    Frame->fill(7);
    QCOMPARE(PercentileWindow(*Frame), std::make_pair(7, 8));  // never an empty window
  }

  // The window's controls: a map and a window for both channels or one alone, the colour bars
  // labelled with the window's levels; back at grey and the low byte, the pictures are today's
  // to the byte and the bars gone.
  void theThermalDisplayIsAnOptionOverTodaysPicture() {
    QVERIFY(Generated());
    Click("Button3");
    Tabs()->setCurrentIndex(1);
    Child<QSlider>(Form.get(), "FilmPosition")->setValue(3);  // pixel (0, 0) at level 30
    TPictureBox* Left = Picture("ScreenImgLeft");
    TPictureBox* Right = Picture("ScreenImgRight");
    QApplication::processEvents();
    const QImage Today[2] = {Left->grab().toImage(), Right->grab().toImage()};
    auto* Map = Child<QComboBox>(Form.get(), "CB_ColourMap");
    auto* Mode = Child<QComboBox>(Form.get(), "CB_WindowMode");
    auto* Low = Child<QSpinBox>(Form.get(), "SE_WindowLow");
    auto* High = Child<QSpinBox>(Form.get(), "SE_WindowHigh");
    auto* For = Child<QComboBox>(Form.get(), "CB_ViewChannels");
    auto* BarLeft = Child<TColourBar>(Form.get(), "ColourBarLeft");
    auto* BarRight = Child<TColourBar>(Form.get(), "ColourBarRight");
    QCOMPARE(Map->currentText(), QString("grey"));
    QCOMPARE(Mode->currentText(), QString("low byte, as recorded"));
    QVERIFY(!BarLeft->isVisible() && !BarRight->isVisible());
    QVERIFY(!Low->isEnabled());
    const std::array<QRgb, 256>& Iron = ColourTable(cpIron);
    Map->setCurrentText("iron");
    QCOMPARE(Left->Picture().pixel(0, 0), Iron[30]);
    QCOMPARE(Right->Picture().pixel(0, 0), Iron[30]);
    QVERIFY(BarLeft->isVisible() && BarRight->isVisible());
    QCOMPARE(BarLeft->Labels(), QStringList({"255", "127", "0"}));
    // Manual starts from the window shown, then takes the levels given.
    Mode->setCurrentText("manual");
    QVERIFY(Low->isEnabled());
    QCOMPARE(Low->value(), 0);
    QCOMPARE(High->value(), 255);
    Low->setValue(20);
    High->setValue(40);
    QCOMPARE(Left->Picture().pixel(0, 0), Iron[128]);
    QCOMPARE(BarRight->Labels(), QStringList({"40", "30", "20"}));
    // The right channel alone: grey in the frame's own window; the left keeps its view.
    For->setCurrentText("channel R");
    QCOMPARE(Map->currentText(), QString("iron"));
    Map->setCurrentText("grey");
    Mode->setCurrentText("auto: frame shown");
    const T320x240x16bit& Shown = *Form->Controller().Task[1].Video->GetPFrame(3);
    QCOMPARE(Form->ShownWindow(1), PercentileWindow(Shown));
    const auto [From, To] = Form->ShownWindow(1);
    QCOMPARE(qGray(Right->Picture().pixel(0, 0)), WindowIndex(30, From, To));
    QCOMPARE(Left->Picture().pixel(0, 0), Iron[128]);
    For->setCurrentText("channel L");
    QCOMPARE(Mode->currentText(), QString("manual"));
    QCOMPARE(High->value(), 40);
    // Back to the default for both: today's pictures, byte for byte.
    For->setCurrentText("both channels");
    Map->setCurrentText("grey");
    Mode->setCurrentText("low byte, as recorded");
    QVERIFY(Form->ThermalView(0).IsDefault() && Form->ThermalView(1).IsDefault());
    for (int c = 0; c < 2; ++c)
      QCOMPARE((c == 0 ? Left : Right)->Picture(),
               GreyImage(Form->Controller().RenderFrame(c, 3)));
    QVERIFY(!BarLeft->isVisible() && !BarRight->isVisible());
    QApplication::processEvents();
    QCOMPARE(Left->grab().toImage(), Today[0]);
    QCOMPARE(Right->grab().toImage(), Today[1]);
    Click("Button2");
  }

  // The histogram under each picture counts every level of the frame shown, as stored; its
  // marked window is the picture's. Dragging an end, the inside or across the histogram sets a
  // manual window for the channels "For" names, the dragged channel at least.
  void theHistogramCountsTheFrameAndDraggingSetsAManualWindow() {
    // Counts by level, from the lowest to the highest, to the sample.
    auto Known = std::make_unique<T320x240x16bit>();
    Known->fill(7);
    for (int i : {5, 900, 76000}) (*Known)[size_t(i)] = 1000;
    (*Known)[12345] = 65535;
    const TLevelHistogram H = LevelHistogram(*Known);
    QCOMPARE(H.First, 7);
    QCOMPARE(H.Last(), 65535);
    const std::pair<int, uint32_t> Counts[] = {{6, 0},    {7, 76796}, {8, 0},  {999, 0},
                                               {1000, 3}, {1001, 0},  {65535, 1}, {70000, 0}};
    for (const auto& [Level, Count] : Counts) QCOMPARE(H.CountOf(Level), Count);

    QVERIFY(Generated());
    Click("Button3");
    Child<QSlider>(Form.get(), "FilmPosition")->setValue(3);
    auto* Left = Child<THistogramView>(Form.get(), "HistogramLeft");
    auto* Right = Child<THistogramView>(Form.get(), "HistogramRight");
    const T320x240x16bit& Frame3 = *Form->Controller().Task[0].Video->GetPFrame(3);
    QCOMPARE(Left->Histogram().First, 0);
    QCOMPARE(Left->Histogram().Counts, LevelHistogram(Frame3).Counts);
    // The stand-in frame: its bright bottom line of 320 samples at 255, its mark at 10 a frame.
    QCOMPARE(Left->Histogram().CountOf(255), 320u);
    QCOMPARE(Left->Histogram().CountOf(30), 1u);
    QCOMPARE(Left->Histogram().Last(), 255);
    QVERIFY(!Left->Window());  // the low-byte view has no window of levels
    auto* Mode = Child<QComboBox>(Form.get(), "CB_WindowMode");
    auto* For = Child<QComboBox>(Form.get(), "CB_ViewChannels");
    Mode->setCurrentText("auto: frame shown");
    QCOMPARE(Left->Window(), std::optional(Form->ShownWindow(0)));
    QApplication::processEvents();
    const auto At = [](THistogramView* View, int Level) {
      return QPointF(View->ColumnOfLevel(Level) + 0.5, View->height() / 3.0);
    };
    // Across the histogram of the low-byte view: a new window, for both channels.
    Mode->setCurrentText("low byte, as recorded");
    Drag(Left, At(Left, 50), At(Left, 150));
    for (int c = 0; c < 2; ++c) {
      QCOMPARE(int(Form->ThermalView(c).Window), int(wmManual));
      QCOMPARE(Form->ShownWindow(c), std::make_pair(50, 150));
    }
    QCOMPARE(Mode->currentText(), QString("manual"));
    QCOMPARE(Child<QSpinBox>(Form.get(), "SE_WindowLow")->value(), 50);
    QCOMPARE(Child<QSpinBox>(Form.get(), "SE_WindowHigh")->value(), 150);
    QCOMPARE(Right->Window(), std::optional(std::make_pair(50, 150)));
    // The high end, then the whole window.
    Drag(Left, At(Left, 150), At(Left, 200));
    QCOMPARE(Form->ShownWindow(1), std::make_pair(50, 200));
    Drag(Left, At(Left, 100), At(Left, 80));
    QCOMPARE(Form->ShownWindow(0), std::make_pair(30, 180));
    // An end is never dragged past the other.
    Drag(Left, At(Left, 30), At(Left, 250));
    QCOMPARE(Form->ShownWindow(0), std::make_pair(179, 180));
    // With the left channel alone chosen, the right histogram's drag is the right channel's.
    For->setCurrentText("channel L");
    Drag(Right, At(Right, 10), At(Right, 20));
    QCOMPARE(For->currentText(), QString("channel R"));
    QCOMPARE(Form->ShownWindow(1), std::make_pair(10, 20));
    QCOMPARE(Form->ShownWindow(0), std::make_pair(179, 180));
    const auto [Low, High] = Form->ShownWindow(1);
    QCOMPARE(qGray(Picture("ScreenImgRight")->Picture().pixel(0, 0)), WindowIndex(30, Low, High));
  }

  // The overlays are drawn over the picture, never into it: the recognised wheels in every frame
  // they stand in, moved by the measured travel, and the numbers of the wheels outlined; each
  // changes what is painted and, turned off, gives back today's picture. The track bar marks
  // the frames the wheels were measured in, per channel.
  void overlaysAndTrackMarksShowTheRecognisedWheels() {
    QVERIFY(Generated());
    auto* Bar = Child<TTrackBar>(Form.get(), "FilmPosition");
    QVERIFY(Bar->Marks(0).empty() && Bar->Marks(1).empty());
    Click("Button1");
    QTRY_VERIFY(Idle() && Form->Controller().ChainEnded(0) && Form->Controller().ChainEnded(1));
    // The stand-in's one recognised wheel: frame 3, X 100.25, Y 150, R 30.5, wagon 1, wheel 1.
    for (int c = 0; c < 2; ++c) QCOMPARE(Bar->Marks(c), std::vector<int>{3});
    Click("Button3");
    Bar->setValue(3);
    TPictureBox* Left = Picture("ScreenImgLeft");
    QApplication::processEvents();
    const QImage Plain = Left->grab().toImage();
    const QImage Picture = Left->Picture();
    auto* Recognised = Child<QCheckBox>(Form.get(), "CB_RecognisedWheels");
    auto* Numbers = Child<QCheckBox>(Form.get(), "CB_WheelNumbers");
    QVERIFY(!Recognised->isChecked() && !Numbers->isChecked());
    QVERIFY(Left->Overlays().empty());
    Recognised->setChecked(true);
    const QRectF Disc(100.25 - 30.5, 150 - 30.5, 61, 61);
    QCOMPARE(Left->Outlines(okRecognised), std::vector<QRectF>{Disc});
    QCOMPARE(Left->Overlays().front().Label, QString());
    QApplication::processEvents();
    const QImage Outlined = Left->grab().toImage();
    QVERIFY(Outlined != Plain);
    QCOMPARE(Left->Picture(), Picture);  // the frame's picture is left as it is
    // The disc's top in the outline's colour on screen.
    const QRect Area = Left->PictureRect();
    const double Scale = Area.width() / 320.0;
    const QPoint Top(Area.left() + int(100.25 * Scale), Area.top() + int((150 - 30.5) * Scale));
    QCOMPARE(QColor(Outlined.pixel(Top * Outlined.devicePixelRatio())).rgb(),
             OverlayColour(okRecognised).rgb());
    Numbers->setChecked(true);
    QCOMPARE(Left->Overlays().front().Label, QString("1-1"));
    QApplication::processEvents();
    QVERIFY(Left->grab().toImage() != Outlined);
    // The stand-in's travel is 7 in every frame: the wheel stands still from frame to frame.
    Bar->setValue(4);
    QCOMPARE(Left->Outlines(okRecognised), std::vector<QRectF>{Disc});
    Recognised->setChecked(false);
    Numbers->setChecked(false);
    Bar->setValue(3);
    QApplication::processEvents();
    QCOMPARE(Left->grab().toImage(), Plain);
    // The bar's marks: the left channel's above the groove, the right's below, in the colour
    // of the recognised wheels.
    const QImage Track = Bar->grab().toImage();
    const qreal Ratio = Track.devicePixelRatio();
    QCOMPARE(QColor(Track.pixel((QPointF(Bar->MarkColumn(3), 1) * Ratio).toPoint())).rgb(), OverlayColour(okRecognised).rgb());
    QCOMPARE(QColor(Track.pixel((QPointF(Bar->MarkColumn(3), Bar->height() - 2) * Ratio).toPoint())).rgb(),
             OverlayColour(okRecognised).rgb());
    // A new train has no recognised wheels yet.
    QVERIFY(Generated());
    QVERIFY(Bar->Marks(0).empty() && Bar->Marks(1).empty());
  }

  // Double-clicking a row of a wheel grid or of "Comparison" pauses playback and shows that
  // wheel's frame on "Video" with the wheel ringed; a row without a frame to show is refused.
  void doubleClickingARowShowsItsWheelInItsFrame() {
    QVERIFY(Generated());
    Click("Button1");
    QTRY_VERIFY(Idle() && Form->Controller().ChainEnded(0) && Form->Controller().ChainEnded(1));
    QVERIFY(Timer()->isActive());
    auto* Bar = Child<QSlider>(Form.get(), "FilmPosition");
    const auto Lands = [&](int Channel, int Frame, const QString& Name) {
      QCOMPARE(Tabs()->currentIndex(), 1);
      QVERIFY(!Timer()->isActive());
      QCOMPARE(Bar->value(), Frame);
      QCOMPARE(Form->Controller().CurrentFrame, Frame);
      QVERIFY(Form->ChosenWheel() && Form->ChosenWheel()->first == Channel);
      TPictureBox* Box = Picture(Channel == 0 ? "ScreenImgLeft" : "ScreenImgRight");
      QCOMPARE(Box->Outlines(okHighlight), std::vector<QRectF>{Form->ChosenWheel()->second.Circle()});
      QCOMPARE(Box->Overlays().back().Label, Name);
      QCOMPARE(Status(), QString("Channel %1, %2: frame %3").arg(Channel == 0 ? 'L' : 'R').arg(Name).arg(Frame));
    };
    // "Algorithm results", the right channel: its wheel, measured in frame 3.
    Tabs()->setCurrentIndex(4);
    auto* Results = Child<QTabWidget>(Form.get(), "ResultsPages");
    Results->setCurrentIndex(1);
    Bar->setValue(0);
    DoubleClickCell(Grid("SG_Wheels1"), 0, 2);
    Lands(1, 3, "wagon 1, wheel 1");
    QCOMPARE(Form->ChosenWheel()->second.Circle(), QRectF(100.25 - 30.5, 150 - 30.5, 61, 61));
    QVERIFY(Picture("ScreenImgLeft")->Outlines(okHighlight).empty());  // the other channel's
    // The ring goes with its frame and comes back with it.
    Bar->setValue(2);
    QVERIFY(Picture("ScreenImgRight")->Outlines(okHighlight).empty());
    Bar->setValue(3);
    QCOMPARE(Picture("ScreenImgRight")->Outlines(okHighlight).size(), size_t(1));
    // "Model parameters": the ideal wheel in the frame where it stands nearest the middle of the
    // picture (speed 7 a frame toward lower columns: 442.5 - 7 x 5 in the last frame, 5).
    Click("Button2");
    Tabs()->setCurrentIndex(5);
    Child<QTabWidget>(Form.get(), "ModelPages")->setCurrentIndex(0);
    DoubleClickCell(Grid("SG_IdealWheels0"), 0, 0);
    Lands(0, 5, "ideal wagon 1, wheel 1");
    QCOMPARE(Form->ChosenWheel()->second.X, 442.5 - 7 * 5);
    // "Comparison": the stand-in's wheel is a phantom, shown where it was measured.
    Tabs()->setCurrentIndex(6);
    Child<QTabWidget>(Form.get(), "ComparisonPages")->setCurrentIndex(0);
    DoubleClickCell(Child<QTableWidget>(Form.get(), "SG_Compare0"), 0, 3);
    Lands(0, 3, "wagon 1, wheel 1");
    // Refused while a stage runs: nothing moves.
    Factory->Gate.Set(false);
    Click("Button1");
    QVERIFY(!Form->ShowWheel(0, RecognisedSpot(Form->Controller().IdealWheels(0).front())));
    QCOMPARE(Status(), QString("No wheel shown: there is no video to show, or a stage is running"));
    Factory->Gate.Set(true);
    QTRY_VERIFY(Idle());
    TWheelSpot Beyond;
    Beyond.Frame = 6;  // the bar's end, where no frame is
    QVERIFY(!Form->ShowWheel(0, Beyond));
    QCOMPARE(Status(), QString("No wheel shown: wagon 0, wheel 0 stands in no frame of the video"));
  }

  // The wheel zooms by whole factors about the cursor, 1 x to 16 x: pixels stay square, 4 : 3
  // is kept and the pixel under the cursor stays under it. Dragging pans, a double-click fits,
  // and "Link channels" gives the other channel the same view.
  void zoomKeepsPixelsSquareAndTheCursorsPixelUnderIt() {
    QVERIFY(Generated());
    Tabs()->setCurrentIndex(1);
    TPictureBox* Left = Picture("ScreenImgLeft");
    TPictureBox* Right = Picture("ScreenImgRight");
    const auto Send = [](TPictureBox* Box, QEvent::Type Type, QPointF At, Qt::MouseButton Button,
                         Qt::MouseButtons Held) {
      QMouseEvent E(Type, At, Box->mapToGlobal(At), Button, Held, Qt::NoModifier);
      QCoreApplication::sendEvent(Box, &E);
    };
    const auto Wheel = [](TPictureBox* Box, QPointF At, int Notches) {
      QWheelEvent E(At, Box->mapToGlobal(At), QPoint(), QPoint(0, 120 * Notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(Box, &E);
    };
    const QRect Fitted = Left->PictureRect();
    QCOMPARE(Left->Zoom(), 0);
    const QPointF Points[] = {QPointF(Fitted.topLeft()) + QPointF(0.5, 0.5),
                              QPointF(Fitted.bottomRight()) - QPointF(0.2, 0.7),
                              QPointF(Fitted.center()) + QPointF(13.7, -5.2),
                              QPointF(Fitted.left() + 3.9, Fitted.bottom() - 40.1)};
    for (const QPointF& At : Points) {
      const std::optional<QPoint> Under = Left->PixelAt(At);
      QVERIFY(Under);
      const auto Check = [&](int Zoom) {
        const QRect R = Left->PictureRect();
        QCOMPARE(Left->Zoom(), Zoom);
        QCOMPARE(R.size(), QSize(320 * Zoom, 240 * Zoom));
        QCOMPARE(Left->PixelAt(At), Under);
        QCOMPARE(Right->PictureRect(), R);  // linked
      };
      for (int Zoom = Fitted.width() / 320 + 1; Zoom <= 16; ++Zoom) {
        Wheel(Left, At, 1);
        Check(Zoom);
      }
      Wheel(Left, At, 1);
      Check(16);  // no further
      Wheel(Left, At, -3);
      Check(13);
      Wheel(Left, At, -20);
      Check(1);
      Send(Left, QEvent::MouseButtonDblClick, At, Qt::LeftButton, Qt::LeftButton);
      QCOMPARE(Left->PictureRect(), Fitted);
      QCOMPARE(Right->PictureRect(), Fitted);
    }
    // Dragging pans the zoomed picture by the cursor's way.
    const QPointF Centre = QPointF(Fitted.center());
    Wheel(Left, Centre, 3);
    const QRect Zoomed = Left->PictureRect();
    // What is painted is the picture pixel the readout names, as a whole square: a picture of
    // a different colour at every pixel, held while paused.
    Click("Button3");
    QImage Pattern(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) Pattern.setPixel(x, y, qRgb(x % 256, y, (x / 256) * 128));
    Left->SetPicture(Pattern);
    const QImage Painted = Left->grab().toImage();
    const qreal Ratio = Painted.devicePixelRatio();
    int Compared = 0;
    for (int y = 0; y < Left->height(); y += 7)
      for (int x = 0; x < Left->width(); x += 5)
        if (const std::optional<QPoint> Pixel = Left->PixelAt(QPointF(x + 0.5, y + 0.5))) {
          ++Compared;
          QCOMPARE(QColor(Painted.pixel((QPointF(x, y) * Ratio).toPoint())).rgb(),
                   QColor(Left->Picture().pixel(*Pixel)).rgb());
        }
    QVERIFY(Compared > 1000);
    Click("Button2");
    Send(Left, QEvent::MouseButtonPress, Centre, Qt::LeftButton, Qt::LeftButton);
    Send(Left, QEvent::MouseMove, Centre + QPointF(37, -21), Qt::NoButton, Qt::LeftButton);
    Send(Left, QEvent::MouseButtonRelease, Centre + QPointF(37, -21), Qt::LeftButton,
         Qt::NoButton);
    QCOMPARE(Left->PictureRect(), Zoomed.translated(37, -21));
    QCOMPARE(Right->PictureRect(), Left->PictureRect());
    // Unlinked, the channels keep their own views; linked again, the other follows.
    auto* Link = Child<QCheckBox>(Form.get(), "CB_LinkChannels");
    QVERIFY(Link->isChecked());
    Link->setChecked(false);
    Send(Right, QEvent::MouseButtonDblClick, Centre, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(Right->PictureRect(), Fitted);
    QCOMPARE(Left->PictureRect(), Zoomed.translated(37, -21));
    Link->setChecked(true);
    QCOMPARE(Right->PictureRect(), Left->PictureRect());
    Send(Left, QEvent::MouseButtonDblClick, Centre, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(Left->Zoom(), 0);
    QCOMPARE(Right->PictureRect(), Fitted);
  }

  void progressBarsMoveWhileHiddenAndResetOnShow() {
    Progress->show();  // shown once: every bar starts at 0
    Progress->close();
    QVERIFY(!Progress->isVisible());
    ReportRecognizeProgress("", 0, 90, 0);  // the registered progress window, posted
    ReportDiameterProgress("", 2, 70, 0);   // no such channel: nothing moves
    QTRY_COMPARE(Bar("pb1ch_train")->Position(), 90);
    QCOMPARE(Bar("pb1ch_diam")->Position(), 0);
    QCOMPARE(Bar("pb2ch_diam")->Position(), 0);
    Progress->OnStageProgress(WM_STAGE_PROGRESS, Message("DIAMETER FIND", 1, 100));
    QCOMPARE(Bar("pb2ch_diam")->Position(), 100);
    Progress->OnStageProgress(WM_STAGE_PROGRESS, Message("DIAMETER FIND", 1, 40));
    QCOMPARE(Bar("pb2ch_diam")->Position(), 40);  // a lower report lowers it again
    Progress->OnStageProgress(WM_STAGE_PROGRESS, Message("diameter find", 1, 90));
    QCOMPARE(Bar("pb2ch_diam")->Position(), 40);  // names compare exactly
    // A stage that ended without a result is marked amber with its reason until reset.
    Progress->MarkNoResult(stRecognize, 0, "Train not accepted");
    QCOMPARE(Bar("pb1ch_train")->Mark(), TGradientBar::bmNoResult);
    QCOMPARE(Bar("pb1ch_train")->toolTip(), QString("Train not accepted"));
    Progress->OnStageProgress(WM_STAGE_PROGRESS, Message("TRAIN RECOGNIZE", 0, 100));
    QCOMPARE(Progress->PercentText(stRecognize, 0), QString("no result"));
    QCOMPARE(Bar("pb1ch_train")->Position(), 100);  // the bar still moves under its mark
    Progress->ResetBars(stRecognize);
    QCOMPARE(Bar("pb1ch_train")->Mark(), TGradientBar::bmNone);
    QCOMPARE(Progress->PercentText(stRecognize, 0), QString("0 %"));
    QCOMPARE(Bar("pb2ch_diam")->Position(), 0);
    QCOMPARE(Bar("pb1ch_speed")->Position(), 0);  // never moved since it was shown
    Bar("pb1ch_speed")->SetPosition(33);
    Progress->ResetBars(stRecognize);
    QCOMPARE(Bar("pb1ch_speed")->Position(), 33);  // before the reset's first stage: kept
  }

  void recognitionRunsTheChainAndFillsTheResults() {
    QVERIFY(Generated());
    Progress->hide();  // closed by the user: the recognition shows it again
    const int EmulatorsMade = Factory->Created[stEmul];
    Factory->Gate.Set(false);
    Click("Button1");
    QVERIFY(!Timer()->isActive());
    QVERIFY(Progress->isVisible());
    // No playback while the chain runs: the frames are the workers'.
    for (const char* Name : {"Button2", "Button3"})
      QVERIFY(!Child<QPushButton>(Form.get(), Name)->isEnabled());
    QVERIFY(!Child<QSlider>(Form.get(), "FilmPosition")->isEnabled());
    Form->Button2Click();
    QVERIFY(!Timer()->isActive());
    QCOMPARE(Bar("pb1ch_train")->Position(), 0);  // shown again: reset
    QCOMPARE(Bar("pb1ch_emul")->Position(), 0);
    QTRY_COMPARE(Bar("pb2ch_avg")->Position(), StandInPercent(stAvg, 1));
    Form->Button1Click();
    QCOMPARE(Status(),
             QString("Recognition refused: the workers of the previous run are still running"));
    // Nothing may replace or read the train the chain works on; saving and opening are refused
    // before their dialogs.
    TrainCommandsAre(false);
    const QString Busy = " refused: the workers of the previous run are still running";
    QVERIFY(!ShowsADialog([this] { Form->SaveTrainBtnClick(); }));
    QCOMPARE(Status(), "Saving" + Busy);
    QVERIFY(!ShowsADialog([this] { Form->OpenTrainBtnClick(); }));
    QCOMPARE(Status(), "Opening" + Busy);
    QVERIFY(!Form->SaveTrainTo(QDir::tempPath() + "/orvo-never-saved"));
    QVERIFY(!QDir(QDir::tempPath() + "/orvo-never-saved").exists());
    QVERIFY(!Form->OpenTrainFrom(QDir::tempPath()));
    QCOMPARE(Status(), "Opening" + Busy);
    Form->MakeBtnClick();
    QCOMPARE(Status(), "Generation" + Busy);
    QCOMPARE(Factory->Created[stEmul].load(), EmulatorsMade);
    Progress->show();  // already visible: no reset
    QCOMPARE(Bar("pb2ch_avg")->Position(), StandInPercent(stAvg, 1));

    Factory->Gate.Set(true);
    // Both channels' summary, never a bare "Recognition done".
    QTRY_COMPARE(Status(), QString("Recognition: L 1 axles, 1 wagons; R 1 axles, 1 wagons"));
    QTRY_VERIFY(Idle());
    QVERIFY(Timer()->isActive());
    TrainCommandsAre(true);
    // Every stage ran to its end: its bar is full, whatever its last report said.
    for (int c = 0; c < 2; ++c)
      for (int s = stAvg; s <= stDiameter; ++s) {
        QCOMPARE(Progress->Bar(s, c)->Position(), 100);
        QCOMPARE(Progress->PercentText(s, c), QString("100 %"));
      }
    QCOMPARE(qGray(Picture("ImageAVG0")->Picture().pixel(9, 239)), 200);
    QCOMPARE(qGray(Picture("ImageAVG1")->Picture().pixel(9, 0)), 0);
    TStringGrid* Speed0 = Grid("SG_Speed0");
    QCOMPARE(Speed0->RowCount(), kStandInFrames[0] + 1);
    QCOMPARE(Row(Speed0, 0), QStringList({"Frame", "Travel, px"}));
    QCOMPARE(Row(Speed0, 6), QStringList({"5", "7"}));
    // A table this short holds every frame's own shift: the chart sums it into travel.
    const QList<QPointF> Travel = SeriesPoints(Form.get(), "Travel L");
    QCOMPARE(Travel.size(), kStandInFrames[0]);
    QCOMPARE(Travel.back(), QPointF(5, 42));
    QCOMPARE(SeriesPoints(Form.get(), "Speed R"),
             QList<QPointF>({QPointF(1, 8), QPointF(2, 8), QPointF(3, 8)}));
    QCOMPARE(SeriesPoints(Form.get(), "True speed").front(), QPointF(1, -7));
    QCOMPARE(Grid("SG_Speed1")->RowCount(), kStandInFrames[1] + 1);
    QCOMPARE(Row(Grid("SG_Speed1"), 1), QStringList({"0", "8"}));
    for (const char* Name : {"SG_Wheels0", "SG_Wheels1"}) {
      QCOMPARE(Grid(Name)->RowCount(), 2);
      QCOMPARE(Row(Grid(Name), 1),
               QStringList({"0", "3", "1", "1", "100.25", "61", "90", "95", "180"}));
    }
    // The model grids keep the ideal wheels.
    QCOMPARE(Grid("SG_IdealWheels0")->RowCount(), 3);
    // Both chains ended: the comparison shows the stand-in wheel as a phantom, far from the
    // ideal wheels' columns in its frame; the summary says why the channel is not fully
    // recognised right under its verdict.
    QCOMPARE(Child<QLabel>(Form.get(), "CompareSummary0")->text().section('\n', 0, 2),
             QString::fromUtf8("Channel L: 1 axles, 1 wagons; not fully recognised\n"
                               "Reasons: 1 phantom axle; wagon types: counted ? × 1, generated 7 "
                               "wagons of no catalogue type\n"
                               "Channel L: ideal axles 2, found 0, missed 0, phantom 1"));
    auto* Pairs = Child<QTableWidget>(Form.get(), "SG_Compare1");
    QCOMPARE(Pairs->rowCount(), 1);
    QCOMPARE(Pairs->item(0, 5)->text(), QString("phantom"));
    QCOMPARE(Pairs->item(0, 4)->text(), QString("100.25"));
    QCOMPARE(Pairs->item(0, 0)->data(Qt::UserRole).toInt(), int(pgOff));
    QCOMPARE(Child<QLabel>(Form.get(), "CrossCheck")->text(),
             QString("Left and right channels agree: 1 axles, 1 wagons each"));
    QVERIFY(Child<QPushButton>(Form.get(), "ExportBtn")->isEnabled());
    // A folder that cannot be written: the export says which file, nothing else changes.
    QVERIFY(!Form->ExportResults("/proc/orvo-export"));
    QCOMPARE(Status(), QString("Export failed: Cannot write file /proc/orvo-export/ideal0.tsv"));
  }

  void pairGradesFollowTheirLimits_data() {
    QTest::addColumn<double>("dX");
    QTest::addColumn<int>("dD");
    QTest::addColumn<int>("dRail");
    QTest::addColumn<double>("dWheelTemp");
    QTest::addColumn<double>("dBuksaTemp");
    QTest::addColumn<bool>("Numbers");
    QTest::addColumn<int>("Grade");
    QTest::newRow("exact") << 0.0 << 0 << 0 << 0.0 << 0.0 << true << int(pgWithin1);
    QTest::newRow("one pixel, half a level")
        << -1.0 << 1 << -1 << 0.5 << -0.5 << true << int(pgWithin1);
    QTest::newRow("dX 1.5") << 1.5 << 0 << 0 << 0.0 << 0.0 << true << int(pgWithin2);
    QTest::newRow("dD 2") << 0.0 << -2 << 0 << 0.0 << 0.0 << true << int(pgWithin2);
    QTest::newRow("wheel 0.75") << 0.0 << 0 << 0 << 0.75 << 0.0 << true << int(pgWithin2);
    QTest::newRow("box 2") << 0.0 << 0 << 0 << 0.0 << -2.0 << true << int(pgWithin2);
    QTest::newRow("rail 2") << 0.0 << 0 << 2 << 0.0 << 0.0 << true << int(pgWithin2);
    QTest::newRow("dX 2.5") << 2.5 << 0 << 0 << 0.0 << 0.0 << true << int(pgOff);
    QTest::newRow("dD 3") << 0.0 << 3 << 0 << 0.0 << 0.0 << true << int(pgOff);
    QTest::newRow("box 2.5") << 0.0 << 0 << 0 << 0.0 << 2.5 << true << int(pgOff);
    QTest::newRow("numbers differ") << 0.0 << 0 << 0 << 0.0 << 0.0 << false << int(pgOff);
  }

  void pairGradesFollowTheirLimits() {
    QFETCH(double, dX);
    QFETCH(int, dD);
    QFETCH(int, dRail);
    QFETCH(double, dWheelTemp);
    QFETCH(double, dBuksaTemp);
    QFETCH(bool, Numbers);
    QFETCH(int, Grade);
    TWheelPair P;
    P.dX = dX, P.dD = dD, P.dRail = dRail, P.dWheelTemp = dWheelTemp, P.dBuksaTemp = dBuksaTemp;
    // Either number differing is enough.
    for (const auto& [Wagon, Axle] : {std::pair(Numbers, true), std::pair(true, Numbers)}) {
      P.WagonAgrees = Wagon, P.AxleAgrees = Axle;
      QCOMPARE(int(GradeOfPair(P)), Grade);
    }
  }

  void theSummaryNamesTheErrorThatFailsMostOften() {
    TChannelComparison C;
    QCOMPARE(MostFailedErrorText(C), QString("No pairs to grade"));
    TWheelPair P;
    P.WagonAgrees = P.AxleAgrees = true;
    C.Pairs = {P, P, P};
    QCOMPARE(MostFailedErrorText(C),
             QString("Every error of every pair is within its green limit"));
    // Temperatures low in every pair, the box more than the wheel, one diameter off.
    for (TWheelPair& Q : C.Pairs) Q.dBuksaTemp = -7.5, Q.dWheelTemp = -0.75;
    C.Pairs[1].dWheelTemp = 0.25;
    C.Pairs[2].dD = 2;
    QCOMPARE(MostFailedErrorText(C),
             QString::fromUtf8("Most often out of tolerance: dТ box, in 3 of 3 pairs (then "
                               "dТ wheel 2, dD, px 1)"));
    QCOMPARE(int(GradeOfError(C.Pairs[2], peD)), int(pgWithin2));
    QCOMPARE(int(GradeOfError(C.Pairs[2], peX)), int(pgWithin1));
    QCOMPARE(int(GradeOfError(C.Pairs[2], peBuksaTemp)), int(pgOff));
    C.Pairs[0].AxleAgrees = false;
    QCOMPARE(int(GradeOfError(C.Pairs[0], peAxle)), int(pgOff));
    QCOMPARE(int(GradeOfError(C.Pairs[0], peWagon)), int(pgWithin1));
  }

  // A diameter stage that failed on the left: the Comparison tab has no figure for what it did
  // not measure, neither the phantom's diameter nor the errors; the right channel's remain.
  void whatTheDiameterStageDidNotMeasureIsNoFigureOnTheComparisonTab() {
    QVERIFY(Generated());
    Factory->FailAt = std::make_pair(0, stDiameter);
    Click("Button1");
    QTRY_VERIFY(Idle() && Form->Controller().ChainEnded(0) && Form->Controller().ChainEnded(1));
    Factory->FailAt.reset();
    QCOMPARE(Child<QTableWidget>(Form.get(), "SG_Compare0")->item(0, 7)->text(),
             QString("not measured"));
    QCOMPARE(Child<QTableWidget>(Form.get(), "SG_Compare1")->item(0, 7)->text(), QString("61"));
    const QStringList Left = Child<QLabel>(Form.get(), "CompareSummary0")->text().split('\n');
    QVERIFY(Left.contains("|dD| not measured"));
    QVERIFY(Left.contains(QString::fromUtf8("|dТ wheel| not measured; |dТ box| not measured")));
  }

  void aFailingStageTellsWhichChannelAndStage() {
    QVERIFY(Generated());
    Factory->FailAt = std::make_pair(1, stRecognize);
    const int Diameters = Factory->Created[stDiameter];
    Click("Button1");
    // The failure stays on the status line in the summary of both channels once both have ended.
    QTRY_VERIFY(Idle());
    QCOMPARE(Status(),
             QString("Recognition: L 1 axles, 1 wagons; R failed in TRAIN RECOGNIZE: stand-in failure"));
    QCOMPARE(Factory->Created[stDiameter].load(), Diameters + 1);      // only the left channel
    QVERIFY(Child<QPushButton>(Form.get(), "Button1")->isEnabled());  // the user may try again
    QVERIFY(Child<QPushButton>(Form.get(), "MakeBtn")->isEnabled());
    // The comparison shows what the failed chain left, with its failure.
    QVERIFY(Child<QLabel>(Form.get(), "CompareSummary1")
                ->text()
                .endsWith("Channel R, stage \"TRAIN RECOGNIZE\" failed: stand-in failure"));
    // No alarms without both sides' diameters, and the tab says so.
    QCOMPARE(Child<QLabel>(Form.get(), "AlarmSummary")->text(),
             QString("alarms: not raised (the wheels of both sides were not measured)"));
    QCOMPARE(Child<QTableWidget>(Form.get(), "SG_Alarms")->rowCount(), 0);
    // The progress window marks the failed stage red, with the reason as its tooltip.
    const QString Reason = "Channel R, stage \"TRAIN RECOGNIZE\" failed: stand-in failure";
    QVERIFY(Bar("pb2ch_train")->Failed());
    QCOMPARE(Bar("pb2ch_train")->toolTip(), Reason);
    QCOMPARE(Progress->PercentText(stRecognize, 1), QString("failed"));
    QVERIFY(!Bar("pb1ch_train")->Failed() && !Bar("pb2ch_diam")->Failed());
    Progress->OnStageProgress(WM_STAGE_PROGRESS, Message("TRAIN RECOGNIZE", 1, 30));
    QCOMPARE(Progress->PercentText(stRecognize, 1), QString("failed"));  // until reset
    Factory->FailAt.reset();
    // A new recognition, the window still visible, resets the chain's bars and marks; the
    // emulation bars keep what the generation showed.
    Factory->Gate.Set(false);
    Bar("pb1ch_emul")->SetPosition(77);
    Click("Button1");
    QVERIFY(!Bar("pb2ch_train")->Failed());
    QCOMPARE(Progress->PercentText(stRecognize, 1), QString("0 %"));
    QCOMPARE(Bar("pb2ch_diam")->Position(), 0);
    QCOMPARE(Bar("pb1ch_emul")->Position(), 77);
    Factory->Gate.Set(true);
    QTRY_VERIFY(Idle());
    // A new generation resets every bar.
    Form->MakeBtnClick();
    QVERIFY(!Idle());
    QCOMPARE(Bar("pb1ch_diam")->Position(), 0);
    QTRY_VERIFY(Idle());
    QVERIFY(Bar("pb1ch_emul")->Position() != 77);

    // A worker that cannot be created fails its channel: the error is shown, the commands come
    // back.
    Factory->ThrowOnCreate = stSpeed;
    Click("Button1");
    QTRY_VERIFY(Idle());
    QVERIFY(Status().endsWith("R failed in CALC SPEED: stand-in factory error"));
    QVERIFY(Bar("pb2ch_speed")->Failed());
    QTRY_VERIFY(Child<QPushButton>(Form.get(), "Button1")->isEnabled());
    Factory->ThrowOnCreate.reset();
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

  // A long train's speed chart: the lines are thinned for display and the frame axis keeps a
  // handful of ticks, so the chart's scene holds about as many items as for a short train.
  void longSpeedSeriesDoNotMultiplyTheChartsItems() {
    auto* Chart = Child<TSpeedChart>(Form.get(), "SpeedChart");
    Tabs()->setCurrentIndex(2);
    const auto ItemsFor = [&](int Frames) {
      TLongIntArray Table(static_cast<size_t>(Frames));
      for (int i = 0; i < Frames; ++i) Table[i] = -7 * i - (i % 97 == 0 ? 40 : 0);
      const std::vector<double> TrueSpeed(static_cast<size_t>(Frames - 1), -7);
      Chart->SetChannel(0, Table, TrueSpeed);
      Chart->SetChannel(1, Table, TrueSpeed);
      QApplication::processEvents();
      int Items = 0;
      for (const QChartView* View : Chart->findChildren<QChartView*>())
        Items += View->scene()->items().size();
      return Items;
    };
    const int Short = ItemsFor(1000);
    const int Long = ItemsFor(100000);
    QVERIFY2(Long <= Short + 40, qPrintable(QString("%1 items against %2").arg(Long).arg(Short)));
    QVERIFY(SeriesPoints(Form.get(), "Travel L").size() <= kMaxShownPoints);
    for (const QChartView* View : Chart->findChildren<QChartView*>()) {
      const auto* X = qobject_cast<QValueAxis*>(View->chart()->axes(Qt::Horizontal).front());
      QVERIFY((X->max() - X->min()) / X->tickInterval() <= 12);
    }
    // Back to a short train: the range shrinks first, the ticks stay few.
    QVERIFY(ItemsFor(60) <= Short + 40);
    Chart->Clear();
  }

  void thinningKeepsEveryExtremeAndBothEnds() {
    QList<QPointF> Line;
    for (int i = 0; i < 10000; ++i) Line.append(QPointF(i, i == 4321 ? 500 : i == 777 ? -300 : i % 5));
    const QList<QPointF> Shown = ThinnedForDisplay(Line, 400);
    QVERIFY(Shown.size() <= 400);
    QCOMPARE(Shown.front(), Line.front());
    QCOMPARE(Shown.back(), Line.back());
    QVERIFY(Shown.contains(QPointF(4321, 500)));
    QVERIFY(Shown.contains(QPointF(777, -300)));
    for (int i = 1; i < Shown.size(); ++i) QVERIFY(Shown[i].x() > Shown[i - 1].x());
    const QList<QPointF> Few = Line.mid(0, 300);
    QCOMPARE(ThinnedForDisplay(Few, 400), Few);  // short lines are shown whole
  }

  void aStageWithoutAResultIsMarkedAmberWithItsReason() {
    QVERIFY(Generated());
    Factory->NegativeAt = std::make_pair(0, stRecognize);
    Click("Button1");
    QTRY_VERIFY(Idle() && Form->Controller().ChainEnded(0) && Form->Controller().ChainEnded(1));
    QCOMPARE(Bar("pb1ch_train")->Mark(), TGradientBar::bmNoResult);
    QCOMPARE(Bar("pb1ch_train")->toolTip(), QString("Channel L, stage \"TRAIN RECOGNIZE\": %1")
                                                .arg(QString::fromStdString(NotRecognisedText(4))));
    QCOMPARE(Progress->PercentText(stRecognize, 0), QString("no result"));
    QCOMPARE(Bar("pb2ch_train")->Mark(), TGradientBar::bmNone);  // the right channel was accepted
    Factory->NegativeAt.reset();
  }

  void aFailedBarsTooltipShowsOnHoverWhileTheMainWindowIsActive() {
    const QString Reason = "Channel R, stage \"CALC SPEED\" failed: hover";
    const auto Restore = qScopeGuard([this] {
      QToolTip::hideText();
      Progress->ResetBars(stEmul);
      Progress->hide();
    });
    Form->ShowProgressWindow();  // beside the main window, as a command shows it
    Progress->MarkFailed(stSpeed, 1, Reason);
    Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    QVERIFY(!Progress->isActiveWindow());
    // The pointer rests on the bar in the progress window, which the user never clicked.
    TGradientBar* Failed = Bar("pb2ch_speed");
    const QPoint On = Failed->mapTo(Progress.get(), Failed->rect().center());
    QTest::mouseMove(Progress->windowHandle(), On - QPoint(0, 2));  // the pointer comes in
    QTest::mouseMove(Progress->windowHandle(), On);                 // and rests on the bar
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), Reason);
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
  orvo::EnsureRuntimeFolder();
  orvo::UsePrivateSettings();
  QApplication App(argc, argv);
  orvo::TWindowsTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "test_windows.moc"
