// The main window's results with stand-in workers: the recognition chain filling the grids,
// the charts and the comparison, the comparison's grades and summary, what a failed stage left,
// and the speed charts of long trains.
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

class TResultsTest : public TStandInWindows {
  Q_OBJECT

 private slots:
  // Every test starts from windows just opened over stand-ins that have made nothing yet.
  void init() { OpenFresh(); }
  void cleanup() { CloseFresh(); }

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
    // A folder that cannot be written: the export says which and why, nothing else changes.
    QVERIFY(!Form->ExportResults("/proc/orvo-export"));
    QCOMPARE(Status(), QString("Export failed: Cannot write into folder /proc/orvo-export: "
                               "No such file or directory"));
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
    QCOMPARE(
        Status(),
        QString("Recognition: L 1 axles, 1 wagons; R failed in TRAIN RECOGNIZE: stand-in failure"));
    QCOMPARE(Factory->Created[stDiameter].load(), Diameters + 1);     // only the left channel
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
    for (int i = 0; i < 10000; ++i)
      Line.append(QPointF(i, i == 4321 ? 500 : i == 777 ? -300 : i % 5));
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
};

}  // namespace orvo

int main(int argc, char** argv) {
  return orvo::RunWithStandIns<orvo::TResultsTest>(argc, argv);
}

#include "test_results.moc"
