// The two windows driven like a user would, with stand-in workers: generation, playback,
// recognition, a failing stage, the progress bars, refusals while workers run and closing
// while they run. Also the message bridge's delivery rules.
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <thread>

#include "gui/progress_form.h"
#include "gui/qt_message_window.h"
#include "gui/test_form.h"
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
  TStandInFactory Factory;

  TGradientBar* Bar(const char* Name) { return Child<TGradientBar>(Progress.get(), Name); }
  bool Idle() { return !Form->Controller().WorkersAlive(); }

 private slots:
  void initTestCase() { OpenWindows(Factory); }
  void cleanupTestCase() { CloseWindows(); }

  void mainWindowShowsEveryTabAndControl() {
    QCOMPARE(Form->windowTitle(), QString("\"ORVO\" algorithms emule for train recognition"));
    QCOMPARE(Form->size(), QSize(857, 520));
    const QStringList Captions = {
        "Generation",       "Video",      "Speed", "Average", "Algorithm results",
        "Model parameters", "Comparison", "About"};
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

  void progressWindowHasTenBarsInTwoBoxes() {
    QVERIFY(!Progress->isVisible());
    QCOMPARE(Progress->windowTitle(), QString("ProgressForm"));
    QVERIFY(Progress->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(Progress->size(), QSize(289, 209));
    QCOMPARE(Child<QGroupBox>(Progress.get(), "GB_FirstChannel")->title(),
             QString("First channel"));
    QCOMPARE(Child<QGroupBox>(Progress.get(), "GB_SecondChannel")->geometry(),
             QRect(151, 0, 138, 209));
    QCOMPARE(Bar("pb1ch_speed")->geometry(), QRect(65, 21, 17, 156));
    QCOMPARE(Bar("pb2ch_diam")->geometry(), QRect(110, 21, 17, 156));
    QCOMPARE(Bar("pb2ch_emul")->parentWidget()->objectName(), QString("GB_SecondChannel"));
    QCOMPARE(Bar("pb1ch_train"), Progress->Bar(stRecognize, 0));
    QCOMPARE(Bar("pb1ch_avg")->Position(), 50);  // the design-time position until first shown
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
  }

  void generationJoinsBothChannelsAndShowsTheModel() {
    Factory.Gate.Set(false);
    Click("MakeBtn");
    QVERIFY(Progress->isVisible());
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
    QCOMPARE(Factory.Created[stEmul].load(), 2);
    QCOMPARE(Tabs()->currentIndex(), 0);

    Factory.Gate.Set(true);
    QTRY_VERIFY(Idle());
    QTRY_COMPARE(Tabs()->currentIndex(), 1);
    QVERIFY(Timer()->isActive());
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
  }

  void playbackMovesTheTrackBarWithoutItsChangeHandler() {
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
    QCOMPARE(qGray(Picture("ScreenImgLeft")->Picture().pixel(0, 0)), 30);
    QCOMPARE(qGray(Picture("ScreenImgRight")->Picture().pixel(0, 0)), 30);
    Bar->setValue(5);
    QCOMPARE(qGray(Picture("ScreenImgLeft")->Picture().pixel(0, 0)), 50);
    QCOMPARE(qGray(Picture("ScreenImgRight")->Picture().pixel(0, 0)), 30);
    Bar->setValue(6);  // the bar's maximum: nothing to draw
    QCOMPARE(qGray(Picture("ScreenImgLeft")->Picture().pixel(0, 0)), 50);
    Click("Button2");
    QVERIFY(Timer()->isActive());
  }

  void progressBarsMoveWhileHiddenAndResetOnShow() {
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
  }

  void recognitionRunsTheChainAndFillsTheResults() {
    Factory.Gate.Set(false);
    Click("Button1");
    QVERIFY(!Timer()->isActive());
    QVERIFY(Progress->isVisible());
    QCOMPARE(Bar("pb1ch_train")->Position(), 0);  // shown again: reset
    QCOMPARE(Bar("pb1ch_emul")->Position(), 0);
    QTRY_COMPARE(Bar("pb2ch_avg")->Position(), StandInPercent(stAvg, 1));
    Form->Button1Click();
    QCOMPARE(Status(),
             QString("Recognition refused: the workers of the previous run are still running"));
    QVERIFY(!Child<QPushButton>(Form.get(), "MakeBtn")->isEnabled());
    Progress->show();  // already visible: no reset
    QCOMPARE(Bar("pb2ch_avg")->Position(), StandInPercent(stAvg, 1));

    Factory.Gate.Set(true);
    QTRY_COMPARE(Status(), QString("Recognition done"));
    QTRY_VERIFY(Idle());
    QVERIFY(Timer()->isActive());
    for (int c = 0; c < 2; ++c)
      for (int s = stAvg; s <= stDiameter; ++s)
        QCOMPARE(Progress->Bar(s, c)->Position(), StandInPercent(static_cast<TStage>(s), c));
    QCOMPARE(qGray(Picture("ImageAVG0")->Picture().pixel(9, 239)), 200);
    QCOMPARE(qGray(Picture("ImageAVG1")->Picture().pixel(9, 0)), 0);
    TStringGrid* Speed0 = Grid("SG_Speed0");
    QCOMPARE(Speed0->RowCount(), kStandInFrames[0] + 1);
    QCOMPARE(Row(Speed0, 0), QStringList({"", ""}));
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
    // ideal wheels' columns in its frame.
    QCOMPARE(Child<QLabel>(Form.get(), "CompareSummary0")->text().section('\n', 0, 0),
             QString("Channel L: ideal axles 2, found 0, missed 0, phantom 1"));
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

  void aFailingStageTellsWhichChannelAndStage() {
    Factory.FailAt = std::make_pair(1, stRecognize);
    const int Diameters = Factory.Created[stDiameter];
    Click("Button1");
    QTRY_COMPARE(Status(),
                 QString("Channel R, stage \"TRAIN RECOGNIZE\" failed: stand-in failure"));
    QTRY_VERIFY(Idle());
    QCOMPARE(Factory.Created[stDiameter].load(), Diameters + 1);      // only the left channel
    QVERIFY(Child<QPushButton>(Form.get(), "Button1")->isEnabled());  // the user may try again
    QVERIFY(Child<QPushButton>(Form.get(), "MakeBtn")->isEnabled());
    // The comparison shows what the failed chain left, with its failure.
    QVERIFY(Child<QLabel>(Form.get(), "CompareSummary1")
                ->text()
                .endsWith("Channel R, stage \"TRAIN RECOGNIZE\" failed: stand-in failure"));
    Factory.FailAt.reset();

    // A worker that cannot be created fails its channel: the error is shown, the commands come
    // back.
    Factory.ThrowOnCreate = stSpeed;
    Click("Button1");
    QTRY_VERIFY(Status().endsWith("stage \"CALC SPEED\" failed: stand-in factory error"));
    QTRY_VERIFY(Idle());
    QTRY_VERIFY(Child<QPushButton>(Form.get(), "Button1")->isEnabled());
    Factory.ThrowOnCreate.reset();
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

  void closingWhileWorkersRunWaitsForThemWithoutStartingMore() {
    Factory.Gate.Set(false);
    Click("Button1");
    QTRY_COMPARE(Bar("pb1ch_avg")->Position(), StandInPercent(stAvg, 0));
    const int Speeds = Factory.Created[stSpeed];
    // The stopped stand-ins send once more and post their completion: the window must keep
    // handling events and must not start the next stage.
    QVERIFY(!Form->close());
    QTRY_VERIFY(!Form->isVisible());
    QVERIFY(!Progress->isVisible());
    QCOMPARE(Factory.Created[stSpeed].load(), Speeds);
    QVERIFY(Idle());
    QVERIFY(!Form->Controller().Task[0].Video);  // the video is cleared
    QVERIFY(!Child<QPushButton>(Form.get(), "MakeBtn")->isEnabled());
    Factory.Gate.Set(true);
  }

  void destroyingTheWindowStopsItsWorkersFirst() {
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
  QApplication App(argc, argv);
  orvo::TWindowsTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "test_windows.moc"
