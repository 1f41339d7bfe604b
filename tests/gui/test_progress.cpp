// The progress window with stand-in workers: its bars and their labels, where it is placed,
// its bars moving while hidden, a stage without a result marked amber and a failed bar's
// tooltip on hover.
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

class TProgressTest : public TStandInWindows {
  Q_OBJECT

 private slots:
  // Every test starts from windows just opened over stand-ins that have made nothing yet.
  void init() { OpenFresh(); }
  void cleanup() { CloseFresh(); }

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
        QVERIFY2(
            Under->geometry().top() > B->geometry().bottom(),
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

  void progressWindowIsPlacedOnScreenBesideThePictures_data() {
    QTest::addColumn<QRect>("Main");
    QTest::addColumn<QRect>("Picture");
    QTest::addColumn<QPoint>("Place");
    // Screen 1400 x 1000, progress window 300 x 200.
    QTest::newRow("room on the right")
        << QRect(0, 0, 900, 600) << QRect(10, 60, 800, 300) << QPoint(908, 0);
    QTest::newRow("room on the left only")
        << QRect(500, 100, 900, 600) << QRect(510, 160, 800, 300) << QPoint(192, 100);
    QTest::newRow("room below only")
        << QRect(0, 0, 1400, 700) << QRect(10, 60, 1300, 500) << QPoint(0, 708);
    // Maximised: a corner of the screen clear of the centred pictures.
    QTest::newRow("maximised") << QRect(0, 0, 1400, 1000) << QRect(60, 185, 1280, 480)
                               << QPoint(0, 800);
    // Nothing is clear of the pictures: the least covered, still wholly on screen.
    QTest::newRow("pictures everywhere")
        << QRect(0, 0, 1400, 1000) << QRect(0, 0, 1400, 900) << QPoint(0, 800);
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
};

}  // namespace orvo

int main(int argc, char** argv) {
  return orvo::RunWithStandIns<orvo::TProgressTest>(argc, argv);
}

#include "test_progress.moc"
