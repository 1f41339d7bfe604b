// The main window over the real stage workers on other trains and their results: a grid row's
// wheel shown in its frame, a fault beyond the train, a second generation, a saved train opened
// again, a hot box raising its alarm, a braking train, a train not accepted and one not
// recognised. Under a virtual X display it also takes the README's pictures of the "Alarms" and
// "Generation" tabs when ORVO_SCREENSHOT_DIR is set.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "real_stages_main.h"
#include "real_stages_windows.h"

namespace orvo {

class TPipelineTrainsTest : public TRealStagesWindows {
  Q_OBJECT

 private slots:
  // Every test starts from windows just opened over workers that have made nothing yet.
  void init() { OpenFresh(); }
  void cleanup() { CloseFresh(); }

  // A row double-clicked shows its wheel in its frame, ringed; the recognised wheels outlined
  // over the frames follow the train with the measured travel, close to their ideal partners'
  // outlines in every frame, not only the one they were measured in.
  void aRowDoubleClickedLandsOnItsWheelAndTheOutlinesFollowTheTrain() {
    Generate(kSpeed, kWagons);
    Recognise();
    if (!Factory->RecognitionBuilt) QSKIP("the recognition stage is not built");
    const std::vector<TWheelData> Wheels = WheelsOf(Controller().Task[0].Wheels.get());
    QVERIFY(Wheels.size() >= 3);
    const TWheelData& W = Wheels[2];
    Tabs()->setCurrentIndex(4);
    Child<QTabWidget>(Form.get(), "ResultsPages")->setCurrentIndex(0);
    DoubleClickCell(Grid("SG_Wheels0"), 2, 1);
    QCOMPARE(Tabs()->currentIndex(), 1);
    QVERIFY(!Timer()->isActive());
    QCOMPARE(FilmPosition()->value(), W.Frame);
    QCOMPARE(Controller().CurrentFrame, W.Frame);
    QCOMPARE(Picture("ScreenImgLeft")->Outlines(okHighlight),
             std::vector<QRectF>{QRectF(W.X - W.R, W.Y - W.R, 2 * W.R, 2 * W.R)});
    // The outlines in the frames around it, against the ideal wheel it was paired with.
    const TRunComparison Run = CompareRun(Controller());
    const auto Pair = std::find_if(Run.Channel[0].Pairs.begin(), Run.Channel[0].Pairs.end(),
                                   [](const TWheelPair& P) { return P.Recognised == 2; });
    QVERIFY(Pair != Run.Channel[0].Pairs.end());
    const TWheelData& Ideal = Controller().IdealWheels(0)[size_t(Pair->Ideal)];
    Child<QCheckBox>(Form.get(), "CB_RecognisedWheels")->setChecked(true);
    int Compared = 0;
    for (int k = std::max(0, W.Frame - 3); k <= std::min(FramesOf(0) - 1, W.Frame + 3); ++k) {
      FilmPosition()->setValue(k);
      const double IdealX = IdealColumnInFrame(Ideal, Controller().Task[0].TrueTravel, kSpeed, k);
      const std::vector<QRectF> Outlined = Picture("ScreenImgLeft")->Outlines(okRecognised);
      const auto Near = std::find_if(Outlined.begin(), Outlined.end(), [&](const QRectF& O) {
        return std::fabs(O.center().x() - IdealX) <= 2 && std::fabs(O.center().y() - W.Y) < 0.01;
      });
      QVERIFY2(Near != Outlined.end() || IdealX + W.R < 0 || IdealX - W.R >= kFrameWidth,
               qPrintable(QString("frame %1, ideal column %2").arg(k).arg(IdealX)));
      Compared += Near != Outlined.end();
    }
    QVERIFY(Compared >= 3);
    // "Comparison": a pair's row shows its recognised wheel.
    Tabs()->setCurrentIndex(6);
    Child<QTabWidget>(Form.get(), "ComparisonPages")->setCurrentIndex(1);
    DoubleClickCell(Child<QTableWidget>(Form.get(), "SG_Compare1"), 0, 2);
    const TWheelData Right = WheelsOf(
        Controller().Task[1].Wheels.get())[size_t(Run.Channel[1].Pairs.front().Recognised)];
    QCOMPARE(Tabs()->currentIndex(), 1);
    QCOMPARE(FilmPosition()->value(), Right.Frame);
    QCOMPARE(Picture("ScreenImgRight")->Outlines(okHighlight),
             std::vector<QRectF>{
                 QRectF(Right.X - Right.R, Right.Y - Right.R, 2 * Right.R, 2 * Right.R)});
  }

  // A fault on an axle the train does not have: the generation is refused with the reason on
  // the status line, and no faults are shown.
  void aFaultBeyondTheTrainIsRefused() {
    Child<QSpinBox>(Form.get(), "JvSE_WagCount")->setValue(kWagons);
    Click("FaultAddBtn");
    auto* List = Child<QTableWidget>(Form.get(), "TW_Faults");
    static_cast<QSpinBox*>(List->cellWidget(0, 1))->setValue(kWagons * kAxlesPerWagon + 1);
    Click("MakeBtn");
    QTRY_VERIFY_WITH_TIMEOUT(!Controller().WorkersAlive(), kChainTimeoutMs);
    QVERIFY2(Status().contains("a fault on axle 9, but the train has 8 axles"),
             qPrintable(Status()));
    QVERIFY(!Controller().StageSucceeded(1, stEmul));
    QCOMPARE(Grid("SG_Faults")->RowCount(), 0);
    Click("FaultRemoveBtn");
  }

  void aSecondGenerationReplacesTheFirst() {
    Generate(kSpeed, kWagons);
    Recognise();
    const int FirstFrames = FramesOf(0);
    // The first train's ideal wheels outlined over its frame...
    Click("Button3");
    auto* Outlines = Child<QCheckBox>(Form.get(), "CB_IdealWheels");
    Outlines->setChecked(true);
    FilmPosition()->setValue(FrameWithAWheel());
    QVERIFY(!Picture("ScreenImgLeft")->Outlines().empty());
    // ...are gone the moment the next generation starts, with the frame counter.
    bool ClearedAtStart = false;
    const auto Watch =
        connect(Child<QPushButton>(Form.get(), "MakeBtn"), &QPushButton::clicked, this, [&] {
          ClearedAtStart = Picture("ScreenImgLeft")->Outlines().empty() &&
                           Picture("ScreenImgRight")->Outlines().empty() &&
                           Label("FrameCounter")->text() == "no video";
        });
    Generate(30, 1);
    disconnect(Watch);
    Outlines->setChecked(false);
    QVERIFY(ClearedAtStart);
    QCOMPARE(Status(), QString("Virtual train generated"));
    ModelGridsShowTheIdealWheels(1);
    QVERIFY(FramesOf(0) < FirstFrames);
    QCOMPARE(FilmPosition()->maximum(), FramesOf(0));
    QCOMPARE(int(Controller().Task[0].Wheels->Count()), kAxlesPerWagon);
    // What belonged to the first train is gone from the comparison and the charts.
    QVERIFY(Label("CompareSummary0")->text().startsWith("Nothing compared yet"));
    QCOMPARE(Child<QTableWidget>(Form.get(), "SG_Compare0")->rowCount(), 0);
    QVERIFY(!Child<QPushButton>(Form.get(), "ExportBtn")->isEnabled());
    QVERIFY(SeriesPoints(Form.get(), "Travel L").isEmpty());
    QVERIFY(Label("AlarmSummary")->text().startsWith("No alarms raised yet"));
    QCOMPARE(Child<QTableWidget>(Form.get(), "SG_Alarms")->rowCount(), 0);
    QVERIFY(Timer()->isActive());
    QTRY_VERIFY(FilmPosition()->value() > 0);
    QCOMPARE(Controller().CurrentFrame, FilmPosition()->value());
  }

  void aSavedTrainOpensInPlaceOfAGeneration() {
    Generate(kSpeed, kWagons);
    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());
    const QString Saved = Folder.filePath("train");
    const int Frames = FramesOf(0);
    const TTextTable Ideal = WheelGridTable(Controller().IdealWheels(1));
    const auto Seeds = Form->Seeds();
    QVERIFY(Form->SaveTrainTo(Saved));
    // The save runs on the files worker: every command that would replace or read the train is
    // off and refused, playback goes on and the window's loop keeps turning.
    QVERIFY(Controller().FilesBusy());
    QCOMPARE(Status(), "Saving the train to " + Saved);
    CommandsAre(false);
    QVERIFY(Timer()->isActive());
    QCOMPARE(Progress->FilesPercentText(), QString("0 %"));
    QVERIFY(!Form->OpenTrainFrom(Saved));
    QCOMPARE(Status(), QString("Opening refused: the train is being saved"));
    Form->MakeBtnClick();
    QCOMPARE(Status(), QString("Generation refused: the train is being saved"));
    int Ticks = 0, Bar = 0;
    WaitForFiles(Ticks, Bar);
    QVERIFY(Ticks > 0);
    QVERIFY(Bar > 0);  // the files bar is told of the files written
    QCOMPARE(Status(), "Train saved to " + Saved);
    QCOMPARE(Progress->FilesBar()->Position(), 100);
    QCOMPARE(Progress->FilesPercentText(), QString("100 %"));
    CommandsAre(true);
    QVERIFY(QFile::exists(Saved + "/train.json"));
    const QString Pages = Folder.filePath("pages");  // the same train as TIFF pages
    QVERIFY(Form->SaveTrainTo(Pages, TTrainFormat::tfTiff));
    WaitForFiles();
    QVERIFY(QFile::exists(Pages + "/R.tif"));
    // A folder that is no train: refused by name on the status line and the files bar, the
    // current train stays with its bars.
    Progress->Complete(stSpeed, 1);
    const QString Empty = Folder.filePath("empty");
    QVERIFY(QDir().mkpath(Empty));
    QVERIFY(Form->OpenTrainFrom(Empty));
    WaitForFiles();
    QVERIFY(Status().startsWith("Open failed: " + Empty));
    QVERIFY(Progress->FilesBar()->Failed());
    QCOMPARE(Progress->FilesBar()->toolTip(), Status());
    QCOMPARE(Progress->FilesPercentText(), QString("failed"));
    QCOMPARE(Progress->Bar(stSpeed, 1)->Position(), 100);
    QCOMPARE(FramesOf(0), Frames);
    // Opened, the train is shown as a generated one, and every stage's bar starts again.
    Tabs()->setCurrentIndex(0);
    QVERIFY(Form->OpenTrainFrom(Saved));
    QVERIFY(Controller().FilesBusy());
    CommandsAre(false);
    Ticks = 0, Bar = 0;
    WaitForFiles(Ticks, Bar);
    QVERIFY(Ticks > 0);
    QVERIFY(Bar > 0);  // and of the frames read
    QCOMPARE(Status(), QString("Train opened"));
    QCOMPARE(Tabs()->currentIndex(), 1);
    QCOMPARE(FramesOf(0), Frames);
    QCOMPARE(FilmPosition()->maximum(), Frames);
    QCOMPARE(WheelGridTable(Controller().IdealWheels(1)), Ideal);
    QCOMPARE(Form->Seeds(), Seeds);
    QVERIFY(Timer()->isActive());
    for (int c = 0; c < 2; ++c)
      for (int s = stEmul; s <= stDiameter; ++s) {
        QCOMPARE(Progress->Bar(s, c)->Position(), 0);
        QVERIFY(!Progress->Bar(s, c)->Failed());
      }
    QVERIFY(!Progress->FilesBar()->Failed());
    QCOMPARE(Progress->FilesBar()->Position(), 100);
    CommandsAre(true);
    const T320x240x16bit Last = *Controller().Task[1].Video->GetPFrame(Frames - 1);
    QVERIFY(Form->OpenTrainFrom(Pages));
    WaitForFiles();
    QCOMPARE(FramesOf(1), Frames);
    QVERIFY(*Controller().Task[1].Video->GetPFrame(Frames - 1) == Last);
    QCOMPARE(WheelGridTable(Controller().IdealWheels(1)), Ideal);
  }

  // A hot right box on axle 5 of the short train: the fault reaches the right task record and
  // the "Model parameters" tab; after the chain the "Alarms" tab shows it raised, coloured, with
  // its rule, and scored as detected.
  void aHotBoxIsInjectedAndRaisesItsAlarm() {
    Click("FaultAddBtn");
    auto* List = Child<QTableWidget>(Form.get(), "TW_Faults");
    static_cast<QComboBox*>(List->cellWidget(0, 0))->setCurrentIndex(1);  // R
    static_cast<QSpinBox*>(List->cellWidget(0, 1))->setValue(5);
    static_cast<QSpinBox*>(List->cellWidget(0, 3))->setValue(kHotBoxDelta);
    Generate(kSpeed, kWagons);
    const TInjectedFault Hot = {1, 5, fpBox, kHotBoxDelta};
    QVERIFY(Controller().Task[0].InjectedFaults.empty());
    QVERIFY(Controller().Task[1].InjectedFaults == std::vector<TInjectedFault>({Hot}));
    // The ideal data carries the fault: the right box of axle 5 is that much hotter than the
    // left one of the same train.
    QCOMPARE(Controller().IdealWheels(1)[4].BuksaTemp,
             Controller().IdealWheels(0)[4].BuksaTemp + kHotBoxDelta);
    QCOMPARE(Grid("SG_Faults")->Table(), FaultGridTable({Hot}));
    QCOMPARE(Row(Grid("SG_Faults"), 1),
             QStringList({"R", "5", "box", QString::number(kHotBoxDelta)}));

    Click("Button1");
    QTRY_VERIFY_WITH_TIMEOUT(ChainsEnded() && !Controller().WorkersAlive(), kChainTimeoutMs);
    if (!Factory->RecognitionBuilt) return;
    const TRunComparison Run = CompareRun(Controller());
    const TRunAlarms Alarms = RunAlarms(Controller(), &Run);
    QVERIFY(Alarms.Report && Alarms.Score);
    QCOMPARE(Label("AlarmSummary")->text(), QString::fromStdString(AlarmSummaryLine(Alarms)));
    QVERIFY(Label("AlarmSummary")->text().startsWith("alarms: 1 hot (wagon 2 axle 1, right box"));
    QCOMPARE(Label("AlarmScore")->text(), AlarmScoreText(*Alarms.Score));
    QCOMPARE(Alarms.Score->Side[1].Detected, 1);
    QCOMPARE(Alarms.Score->Total.Missed, 0);
    QCOMPARE(Alarms.Score->Total.False, 0);
    QCOMPARE(Label("AlarmRules")->text(), AlarmRulesText());
    auto* Table = Child<QTableWidget>(Form.get(), "SG_Alarms");
    const TTextTable Expected = AlarmGridTable(*Alarms.Report);
    QCOMPARE(Table->rowCount(), int(Expected.size()) - 1);
    QCOMPARE(Table->horizontalHeaderItem(8)->text(), QString("R alarm"));
    for (int r = 1; r < int(Expected.size()); ++r)
      for (int c = 0; c < int(Expected[r].size()); ++c)
        QCOMPARE(Table->item(r - 1, c)->text(), QString::fromStdString(Expected[r][c]));
    // Axle 5 (wagon 2, axle 1): the right box and the right alarm cell are hot and say why;
    // every other side's alarm cell is uncoloured.
    for (int r = 0; r < Table->rowCount(); ++r)
      for (int Column : {5, 8}) {
        QTableWidgetItem* Item = Table->item(r, Column);
        const bool Faulted = r == 4 && Column == 8;
        QCOMPARE(Item->data(Qt::UserRole).toInt(), int(Faulted ? alHot : alNone));
        QCOMPARE(Item->background().style(), Faulted ? Qt::SolidPattern : Qt::NoBrush);
      }
    QCOMPARE(Table->item(4, 6)->background().color(), AlarmLevelColour(alHot));
    QCOMPARE(Table->item(4, 8)->background().color(), AlarmLevelColour(alHot));
    QVERIFY(Table->item(4, 8)->text().startsWith("box hot ("));
    Tabs()->setCurrentIndex(7);
    TakeAlarmsScreenshot();
    // The real run's figures on every grid, whole at the first start's size of a 1400 x 1000
    // screen.
    Form->resize(Form->FirstStartSize(QRect(0, 0, 1400, 1000)));
    const QStringList Clipped = ClippedCellsOnEveryTab(Tabs());
    QVERIFY2(Clipped.isEmpty(), qPrintable(Clipped.join("; ")));
    // The hot box's row, double-clicked in its right-side cell: the right wheel of wagon 2,
    // axle 1, in its frame.
    Tabs()->setCurrentIndex(7);
    DoubleClickCell(Table, 4, 8);
    const std::vector<TWheelData> Right = WheelsOf(Controller().Task[1].Wheels.get());
    const auto HotWheel = std::find_if(
        Right.begin(), Right.end(), [](const TWheelData& W) { return W.car == 2 && W.axel == 1; });
    QVERIFY(HotWheel != Right.end());
    QCOMPARE(Tabs()->currentIndex(), 1);
    QCOMPARE(FilmPosition()->value(), HotWheel->Frame);
    QCOMPARE(Status(), QString("Channel R, wagon 2, wheel 1: frame %1").arg(HotWheel->Frame));
    QCOMPARE(Picture("ScreenImgRight")->Outlines(okHighlight).size(), size_t(1));
  }

  // A train braking from 20 to 10 pixels a frame: the speed chart's reference line is the true
  // travel from each frame to the next, and the Comparison's true speed and its error are the
  // true mean speed over the frames, not the start speed.
  void aBrakingTrainsTrueSpeedFollowsItsTrueTravel() {
    auto* SpeedEnd = Child<QSpinBox>(Form.get(), "SE_SpeedEnd");
    SpeedEnd->setValue(kSpeed / 2);
    Generate(kSpeed, kWagons);
    SpeedEnd->setValue(0);
    Click("Button1");
    QTRY_VERIFY_WITH_TIMEOUT(ChainsEnded() && !Controller().WorkersAlive(), kChainTimeoutMs);
    const TTaskResults& T = Controller().Task[0];
    QCOMPARE(int(T.TrueTravel.size()), T.FramesCount);
    const QList<QPointF> True = SeriesPoints(Form.get(), "True speed");
    QCOMPARE(True.size(), T.FramesCount - 1);
    for (int k = 1; k < T.FramesCount; ++k)
      QCOMPARE(True[k - 1], QPointF(k, T.TrueTravel[k] - T.TrueTravel[k - 1]));
    QCOMPARE(True.front().y(), -double(kSpeed));
    QVERIFY(True.back().y() > -double(kSpeed) * 0.6);  // braked to about half
    const TRunComparison Run = CompareRun(Controller());
    for (int c = 0; c < 2; ++c) {
      const TTaskResults& Channel = Controller().Task[c];
      const double Mean = double(Channel.TrueTravel.back()) / (Channel.FramesCount - 1);
      QCOMPARE(Run.Channel[c].TrueSpeed, Mean);
      QVERIFY(std::fabs(Mean + kSpeed) > 2);
      const QString Summary = Label(c == 0 ? "CompareSummary0" : "CompareSummary1")->text();
      QVERIFY2(Summary.contains(QString::fromStdString(Format("true speed %.2f", Mean))),
               qPrintable(Summary));
      if (const TMeasured& Measured = Run.Channel[c].AverageSpeed)
        QVERIFY(Summary.contains(QString::fromStdString(Format("(error %.2f)", *Measured - Mean))));
    }
  }

  // A train that neither channel accepts (speed 44, one wagon): the Comparison tab shows no
  // figure for the diameters, temperatures and speed it did not measure.
  void aTrainNotAcceptedShowsNoFigureOnTheComparisonTab() {
    Generate(44, 1);
    Click("Button1");
    QTRY_VERIFY_WITH_TIMEOUT(ChainsEnded() && !Controller().WorkersAlive(), kChainTimeoutMs);
    for (int c = 0; c < 2; ++c) {
      QVERIFY(Controller().Task[c].Recognition && !Controller().Task[c].Recognition->Accepted());
      const QStringList Summary =
          Label(c == 0 ? "CompareSummary0" : "CompareSummary1")->text().split('\n');
      QVERIFY2(Summary.contains("|dD| not measured"), qPrintable(Summary.join('\n')));
      QVERIFY(
          Summary.contains(QString::fromUtf8("|dТ wheel| not measured; |dТ box| not measured")));
      QVERIFY(Summary.contains("AverageSpeed not measured, true speed -44.00"));
      auto* Table = Child<QTableWidget>(Form.get(), c == 0 ? "SG_Compare0" : "SG_Compare1");
      for (int r = 0; r < Table->rowCount(); ++r)
        QCOMPARE(Table->item(r, 0)->text(), QString("missed"));
    }
  }

  // A one-wagon train at 44 pixels a frame is accepted on neither side: the Alarms tab says its
  // sides were not judged instead of "alarms: none", its fault counts as not judged, not as
  // missed, and the Comparison tab gives the reasons of its verdict.
  void aTrainNotRecognisedIsNotJudged() {
    Click("FaultAddBtn");  // a hot right box, on an axle the one wagon has
    auto* List = Child<QTableWidget>(Form.get(), "TW_Faults");
    QCOMPARE(List->rowCount(), 1);
    static_cast<QSpinBox*>(List->cellWidget(0, 1))->setValue(2);
    Generate(44, 1);
    Click("FaultRemoveBtn");
    Click("Button1");
    QTRY_VERIFY_WITH_TIMEOUT(ChainsEnded() && !Controller().WorkersAlive(), kChainTimeoutMs);
    if (!Factory->RecognitionBuilt) return;
    QCOMPARE(Label("AlarmSummary")->text(),
             QString("alarms: not judged on L, R (train not recognised)"));
    QCOMPARE(Label("AlarmScore")->text(),
             QString("Against the injected faults: L 0 faults: not judged (train not recognised); "
                     "R 1 fault: not judged (train not recognised); both sides 1 fault: not judged "
                     "(train not recognised)"));
    QCOMPARE(Child<QTableWidget>(Form.get(), "SG_Alarms")->rowCount(), 0);
    QCOMPARE(Label("CompareSummary1")->text().section('\n', 1, 1),
             QString::fromUtf8("Reasons: 4 ideal axles missed; wagon types: counted none, "
                               "generated Virtual 4-axle wagon × 1"));
  }

 private:
  static constexpr int kHotBoxDelta = 40;

  void TakeAlarmsScreenshot() {
    const QString Folder = QString::fromLocal8Bit(qgetenv("ORVO_SCREENSHOT_DIR"));
    if (Folder.isEmpty() || QGuiApplication::platformName() == "offscreen") return;
    const QSize Size = Form->size();
    Form->resize(1100, 520);
    QApplication::processEvents();
    QVERIFY(Form->grab().save(QDir(Folder).filePath("alarms-tab.png")));
    Tabs()->setCurrentIndex(0);
    QApplication::processEvents();
    QVERIFY(Form->grab().save(QDir(Folder).filePath("generation-tab.png")));
    Form->resize(Size);
  }
};

}  // namespace orvo

int main(int argc, char** argv) {
  return orvo::RunWithRealStages<orvo::TPipelineTrainsTest>(argc, argv);
}

#include "test_pipeline_trains.moc"
