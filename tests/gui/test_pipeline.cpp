// The main window driven through the real stage workers on a short virtual train (2 wagons at
// 20 pixels per frame): generation and its join, the model grids, playback of the real frames
// with the ideal wheels outlined, the recognition chain with the average images, the speed
// grids and charts, the comparison tab and the export, a second recognition, the pixel readout
// and the average image's window. Under a virtual X display it also takes the README's
// screenshots of the windows when ORVO_SCREENSHOT_DIR is set.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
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
#include "trainio/json_document.h"

namespace orvo {

class TPipelineTest : public TRealStagesWindows {
  Q_OBJECT

 private:
  void TakeScreenshots() {
    const QString Folder = QString::fromLocal8Bit(qgetenv("ORVO_SCREENSHOT_DIR"));
    if (Folder.isEmpty() || QGuiApplication::platformName() == "offscreen") return;
    QVERIFY(QDir().mkpath(Folder));
    const QSize Size = Form->size();
    // Room for both pictures at twice the camera's size.
    Form->resize(Form->SizeForZoom(2));
    Click("Button3");
    Tabs()->setCurrentIndex(1);
    FilmPosition()->setValue(FrameWithAWheel());
    QApplication::processEvents();
    QVERIFY(Form->grab().save(QDir(Folder).filePath("main-window.png")));
    QVERIFY(Progress->grab().save(QDir(Folder).filePath("progress-window.png")));
    // The thermal display: iron over the frame's 1 % to 99 %, a pixel read out; room for both
    // pictures at twice the camera's size beside their colour bars.
    auto* Map = Child<QComboBox>(Form.get(), "CB_ColourMap");
    auto* Mode = Child<QComboBox>(Form.get(), "CB_WindowMode");
    Map->setCurrentText("iron");
    Mode->setCurrentText("auto: frame shown");
    const int Bars = 2 * (Child<TColourBar>(Form.get(), "ColourBarLeft")->sizeHint().width() + 6);
    Form->resize(Form->SizeForZoom(2) + QSize(Bars, 0));
    HoverPixel(Picture("ScreenImgLeft"), 160, 150);
    QApplication::processEvents();
    QVERIFY(Form->grab().save(QDir(Folder).filePath("thermal-display.png")));
    // The left picture with its histogram, the window's high end dragged down to the wheels'
    // levels: a manual window.
    auto* Histogram = Child<THistogramView>(Form.get(), "HistogramLeft");
    const auto [Low, High] = Form->ShownWindow(0);
    const double Row = Histogram->height() / 3.0;
    Drag(Histogram, QPointF(Histogram->ColumnOfLevel(High), Row),
         QPointF(Histogram->ColumnOfLevel(Low + (High - Low) * 3 / 4), Row));
    HoverPixel(Picture("ScreenImgLeft"), 160, 150);
    QApplication::processEvents();
    const auto Place = [&](QWidget* W) { return QRect(W->mapTo(Form.get(), QPoint()), W->size()); };
    const QRect Column = Place(Picture("ScreenImgLeft")) | Place(Histogram) |
                         Place(Child<TColourBar>(Form.get(), "ColourBarLeft"));
    QVERIFY(Form->grab(Column.adjusted(-4, -4, 4, 4)).save(QDir(Folder).filePath("histogram.png")));
    Map->setCurrentText("grey");
    Mode->setCurrentText("low byte, as recorded");
    // The overlays, and a wheel chosen on "Algorithm results".
    Form->resize(Form->SizeForZoom(2));
    for (const char* Name : {"CB_IdealWheels", "CB_RecognisedWheels", "CB_WheelNumbers"})
      Child<QCheckBox>(Form.get(), Name)->setChecked(true);
    Tabs()->setCurrentIndex(4);
    Child<QTabWidget>(Form.get(), "ResultsPages")->setCurrentIndex(0);
    if (Grid("SG_Wheels0")->RowCount() > 3) DoubleClickCell(Grid("SG_Wheels0"), 2, 1);
    QApplication::processEvents();
    QVERIFY(Form->grab().save(QDir(Folder).filePath("wheel-overlays.png")));
    for (const char* Name : {"CB_IdealWheels", "CB_RecognisedWheels", "CB_WheelNumbers"})
      Child<QCheckBox>(Form.get(), Name)->setChecked(false);
    Form->resize(1100, 640);
    Tabs()->setCurrentIndex(2);
    QApplication::processEvents();
    QVERIFY(Form->grab().save(QDir(Folder).filePath("speed-chart.png")));
    Tabs()->setCurrentIndex(6);
    QApplication::processEvents();
    QVERIFY(Form->grab().save(QDir(Folder).filePath("comparison-tab.png")));
    Form->resize(Size);
    Click("Button2");
  }

 private slots:
  // Every test starts from windows just opened over workers that have made nothing yet.
  void init() { OpenFresh(); }
  void cleanup() { CloseFresh(); }

  void generationShowsTheVideoOnceBothChannelsHaveEnded() {
    // When the "Video" tab opens, both emulator workers must be done and freed.
    bool BothDoneWhenShown = false;
    const auto Watch = connect(Tabs(), &QTabWidget::currentChanged, this, [&](int Index) {
      if (Index == 1)
        BothDoneWhenShown = !Controller().EmulThrd[0] && !Controller().EmulThrd[1] &&
                            Controller().StageSucceeded(0, stEmul) &&
                            Controller().StageSucceeded(1, stEmul);
    });
    Generate(kSpeed, kWagons);
    disconnect(Watch);
    QVERIFY(BothDoneWhenShown);
    QCOMPARE(Status(), QString("Virtual train generated"));
    QVERIFY(Progress->isVisible());
    QVERIFY(Progress->Bar(stEmul, 0)->Position() > 0);
    QVERIFY(Progress->Bar(stEmul, 1)->Position() > 0);
    QCOMPARE(FilmPosition()->maximum(), FramesOf(0));
    QVERIFY(Timer()->isActive());
    QCOMPARE(Timer()->interval(), 33);
    ModelGridsShowTheIdealWheels(kWagons);
    // The seeds the window kept and shows are the ones the workers generated with.
    for (int c = 0; c < 2; ++c) {
      QCOMPARE(Form->Seeds()[c], kTrainSeed);
      QCOMPARE(Child<QLineEdit>(Form.get(), c ? "Edit_SeedRight" : "Edit_SeedLeft")->text(),
               QString::number(kTrainSeed));
      TVirtualTrain Train;
      GenerateVirtualTrain(
          {.WagCount = kWagons, .Seed = Form->Seeds()[c], .Speed = kSpeed, .Channel = uint8_t(c)},
          Train);
      QCOMPARE(WheelGridTable(WheelsOf(Train.Wheels.get())),
               WheelGridTable(Controller().IdealWheels(c)));
    }
  }

  void playbackShowsTheRealFrames() {
    Generate(kSpeed, kWagons);
    QSignalSpy Changes(FilmPosition(), &QSlider::valueChanged);
    const int Start = FilmPosition()->value();
    QTRY_VERIFY(FilmPosition()->value() != Start);
    QCOMPARE(Changes.count(), 0);  // playback moves the bar without its change handler
    Click("Button3");
    QVERIFY(!Timer()->isActive());
    const int Paused = FilmPosition()->value();
    QCOMPARE(Controller().CurrentFrame, Paused);
    QCOMPARE(Picture("ScreenImgLeft")->Picture(),
             GreyPictureOf(*Controller().Task[0].Video->GetPFrame(Paused)));
    QTest::qWait(150);
    QCOMPARE(FilmPosition()->value(), Paused);

    // A frame with a wheel in it, chosen on the bar: both channels show it.
    const int k = FrameWithAWheel();
    FilmPosition()->setValue(k);
    for (int c = 0; c < 2; ++c) {
      const QImage Shown = Picture(c == 0 ? "ScreenImgLeft" : "ScreenImgRight")->Picture();
      QCOMPARE(Shown, GreyPictureOf(*Controller().Task[c].Video->GetPFrame(k)));
    }
    std::set<int> Levels;
    const QImage Left = Picture("ScreenImgLeft")->Picture();
    for (int y = 0; y < Left.height(); y += 4)
      for (int x = 0; x < Left.width(); x += 4) Levels.insert(qGray(Left.pixel(x, y)));
    QVERIFY(Levels.size() > 2);

    Click("Button2");
    QVERIFY(Timer()->isActive());
    QTRY_VERIFY(FilmPosition()->value() != k);
  }

  void idealWheelsAreOutlinedOverThePictureOnly() {
    Generate(kSpeed, kWagons);
    Click("Button3");
    auto* Box = Child<QCheckBox>(Form.get(), "CB_IdealWheels");
    QCOMPARE(Box->text(), QString("Show ideal wheels"));
    QVERIFY(!Box->isChecked());
    QVERIFY(Picture("ScreenImgLeft")->Outlines().empty());
    const int k = FrameWithAWheel();
    FilmPosition()->setValue(k);
    Box->setChecked(true);
    const TWheelData& W = Controller().IdealWheels(0).front();
    const double Column = W.X - kSpeed * k;
    TPictureBox* Left = Picture("ScreenImgLeft");
    const std::vector<QRectF>& Outlines = Left->Outlines();
    QVERIFY(std::find(Outlines.begin(), Outlines.end(),
                      QRectF(Column - W.R, W.Y - W.R, 2 * W.R, 2 * W.R)) != Outlines.end());
    for (const QRectF& O : Outlines) QVERIFY(O.right() >= 0 && O.left() < kFrameWidth);
    // The picture is the frame as it is; the outline is only painted over it.
    QCOMPARE(Left->Picture(), GreyPictureOf(*Controller().Task[0].Video->GetPFrame(k)));
    const QImage Shown = Left->grab().toImage();
    const QRect Area = Left->PictureRect();
    const double Zoom = Area.width() / 320.0;
    const auto Shownx = [&](double x) { return Area.left() + int(x * Zoom); };
    const auto Showny = [&](double y) { return Area.top() + int(y * Zoom); };
    QVERIFY(GreenNear(Shown, Shownx(Column), Showny(W.Y - W.R)));
    QVERIFY(!GreenNear(Shown, Shownx(Column), Showny(W.Y)));
    // The next frame moves the outlines with the train.
    FilmPosition()->setValue(k + 1);
    const std::vector<QRectF> Moved = Left->Outlines();
    QVERIFY(std::find(Moved.begin(), Moved.end(),
                      QRectF(Column - kSpeed - W.R, W.Y - W.R, 2 * W.R, 2 * W.R)) != Moved.end());
    Box->setChecked(false);
    QVERIFY(Left->Outlines().empty());
    Click("Button2");
  }

  void recognitionRunsTheRealChain() {
    Generate(kSpeed, kWagons);
    KeepUnmarkedFrames();
    Click("Button1");
    QVERIFY(!Timer()->isActive());
    QCOMPARE(Factory->Averages.load(), 2);            // both channels' average-image workers
    QVERIFY(!Form->ExportResults(QDir::tempPath()));  // refused while the workers run
    QTRY_VERIFY_WITH_TIMEOUT(ChainsEnded(), kChainTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!Controller().WorkersAlive(), kChainTimeoutMs);

    for (int c = 0; c < 2; ++c) {
      const TTaskResults& T = Controller().Task[c];
      QVERIFY(Controller().StageSucceeded(c, stSpeed));
      // "Average": the channel's average image.
      QCOMPARE(Picture(c == 0 ? "ImageAVG0" : "ImageAVG1")->Picture(), GreyPictureOf(T.AVGImg));
      // "Speed": frame and travel of every frame, and the charts of both.
      TStringGrid* Speed = Grid(c == 0 ? "SG_Speed0" : "SG_Speed1");
      QCOMPARE(Speed->RowCount(), T.FramesCount + 1);
      QCOMPARE(Row(Speed, 0), QStringList({"Frame", "Travel, px"}));
      for (int i = 0; i < T.FramesCount; ++i)
        QCOMPARE(Row(Speed, i + 1), QStringList({QString::number(i), QString::number(T.speed[i])}));
      const QList<QPointF> Travel = SeriesPoints(Form.get(), c == 0 ? "Travel L" : "Travel R");
      const QList<QPointF> PerFrame = SeriesPoints(Form.get(), c == 0 ? "Speed L" : "Speed R");
      QCOMPARE(Travel.size(), T.FramesCount);
      QCOMPARE(PerFrame.size(), T.FramesCount - 1);
      for (int i = 1; i < T.FramesCount; ++i) {
        QCOMPARE(Travel[i], QPointF(i, T.speed[i]));
        QCOMPARE(PerFrame[i - 1], QPointF(i, T.speed[i] - T.speed[i - 1]));
      }
      // The true speed has the travel's sign: the train moves toward lower columns.
      const double End = Travel.back().x();
      QVERIFY(std::fabs(Travel.back().y() + kSpeed * End) < 0.05 * kSpeed * End);
      for (const QPointF& P : SeriesPoints(Form.get(), "True speed"))
        QCOMPARE(P.y(), -double(kSpeed));
      // The wheel list was emptied before the recognition worker was asked for.
      QCOMPARE(Factory->WheelsAtRecognition[c], 0);
    }
    QCOMPARE(Factory->Recognitions.load(), 2);
    // The model grids keep the ideal wheels.
    ModelGridsShowTheIdealWheels(kWagons);
    if (Factory->RecognitionBuilt)
      ResultsOfTheWholeChain();
    else
      ChainStopsWhereRecognitionIsMissing();
    ComparisonShowsWhatTheChainsLeft();
    TakeScreenshots();
    ExportWritesTheRunnersFiles();
  }

  // The same train recognised again gives the first run's results bit for bit (the frames
  // stay as generated), and a recognised train saves its generated frames.
  void aSecondRecognitionRunsAgain() {
    Generate(kSpeed, kWagons);
    KeepUnmarkedFrames();
    Recognise();
    const QString First = Label("CrossCheck")->text();
    const std::vector<TWheelData> FirstWheels[2] = {WheelsOf(Controller().Task[0].Wheels.get()),
                                                    WheelsOf(Controller().Task[1].Wheels.get())};
    const std::string FirstDocument = DocumentWithoutTimes();
    Click("Button1");
    QVERIFY(Label("CrossCheck")->text() == First);  // kept until the chains end again
    QTRY_VERIFY_WITH_TIMEOUT(ChainsEnded() && !Controller().WorkersAlive(), kChainTimeoutMs);
    QCOMPARE(Factory->Averages.load(), 4);
    QCOMPARE(Factory->Recognitions.load(), 4);
    if (Factory->RecognitionBuilt) {
      QCOMPARE(Status(), QString("Recognition: L 8 axles, 2 wagons; R 8 axles, 2 wagons"));
      QVERIFY(Timer()->isActive());
      for (int c = 0; c < 2; ++c) QVERIFY(Controller().StageSucceeded(c, stDiameter));
      for (int c = 0; c < 2; ++c)
        QVERIFY(WheelsOf(Controller().Task[c].Wheels.get()) == FirstWheels[c]);
      QCOMPARE(DocumentWithoutTimes(), FirstDocument);
    } else {
      QCOMPARE(QString::fromStdString(Controller().Failure(0)), NotBuiltFailure('L'));
    }
    QVERIFY(Child<QPushButton>(Form.get(), "ExportBtn")->isEnabled());
    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());
    const QString Saved = Folder.filePath("recognised");
    QVERIFY(Form->SaveTrainTo(Saved));
    WaitForFiles();
    QCOMPARE(Status(), "Train saved to " + Saved);
    const TLoadedTrain Train = LoadTrain(Saved.toStdString());
    QCOMPARE(Train.Channel[0].Video->Count(), FramesOf(0));
    for (int i = 0; i < FramesOf(0); ++i)
      QVERIFY(FrameBytes(*Train.Channel[0].Video->GetPFrame(i)) == Unmarked[size_t(i)]);
  }

  // The status line reads out the hovered pixel: the stored sample at picture row y is frame
  // row 239 - y, and its low byte is what the grey picture shows there; over a recognised
  // wheel its wheel and wagon numbers follow. Leaving the picture puts the status back.
  void pixelReadoutReadsTheStoredSamples() {
    Generate(kSpeed, kWagons);
    Recognise();
    const bool Playing = Timer()->isActive();
    Click("Button3");
    auto* Marks = Child<QCheckBox>(Form.get(), "CB_CircleMarks");
    Marks->setChecked(false);  // the picture is then the frame's samples as they are
    const std::vector<TWheelData> Wheels = WheelsOf(Controller().Task[0].Wheels.get());
    QCOMPARE(Wheels.empty(), !Factory->RecognitionBuilt);
    const int k = Wheels.empty() ? FrameWithAWheel() : Wheels.front().Frame;
    FilmPosition()->setValue(k);
    const QString Before = Status();
    struct TCase {
      int Channel, Column, Row;
    };
    std::vector<TCase> Cases = {{0, 0, 0}, {0, 319, 239}, {1, 160, 57}, {0, 7, 200}};
    if (!Wheels.empty()) Cases.push_back({0, int(Wheels.front().X), int(Wheels.front().Y)});
    bool Flipped = false;  // some case tells the rows bottom-up from top-down
    for (const TCase& C : Cases) {
      TPictureBox* Box = Picture(C.Channel == 0 ? "ScreenImgLeft" : "ScreenImgRight");
      const T320x240x16bit& Frame = *Controller().Task[C.Channel].Video->GetPFrame(k);
      const uint16_t Level = Frame[size_t((239 - C.Row) * kFrameWidth + C.Column)];
      Flipped |= Level != Frame[size_t(C.Row * kFrameWidth + C.Column)];
      QCOMPARE(qGray(Box->Picture().pixel(C.Column, C.Row)), Level & 0xFF);
      QString Expected = QString("%1 frame %2, column %3, row %4: level %5")
                             .arg(C.Channel == 0 ? 'L' : 'R')
                             .arg(k)
                             .arg(C.Column)
                             .arg(C.Row)
                             .arg(Level);
      if (!Wheels.empty() && C.Column == int(Wheels.front().X))
        Expected +=
            QString(" (wheel %1, wagon %2)").arg(Wheels.front().axel).arg(Wheels.front().car);
      HoverPixel(Box, C.Column, C.Row);
      QCOMPARE(Status(), Expected);
    }
    QVERIFY(Flipped);
    // The average image, read from the channel's record.
    HoverPixel(Picture("ImageAVG1"), 100, 20);
    QCOMPARE(Status(), QString("R average image, column 100, row 20: level %1")
                           .arg(Controller().Task[1].AVGImg[size_t(219 * kFrameWidth + 100)]));
    QEvent Leave(QEvent::Leave);
    QCoreApplication::sendEvent(Picture("ImageAVG1"), &Leave);
    QCOMPARE(Status(), Before);
    Marks->setChecked(true);
    if (Playing) Click("Button2");
  }

  // "auto: average image" windows the frames by the 1 % and 99 % of the channel's average
  // image, which takes its channel's map in its own window, with its colour bar; back at the
  // default both pictures are today's again.
  void theAverageImageWindowsTheFrames() {
    Generate(kSpeed, kWagons);
    Recognise();
    const bool Playing = Timer()->isActive();
    Click("Button3");
    FilmPosition()->setValue(FrameWithAWheel());  // a frame shown, whatever playback drew
    auto* Map = Child<QComboBox>(Form.get(), "CB_ColourMap");
    auto* Mode = Child<QComboBox>(Form.get(), "CB_WindowMode");
    Map->setCurrentText("inferno");
    Mode->setCurrentText("auto: average image");
    const std::array<QRgb, 256>& Inferno = ColourTable(cpInferno);
    for (int c = 0; c < 2; ++c) {
      const T320x240x16bit& Average = Controller().Task[c].AVGImg;
      const auto [Low, High] = PercentileWindow(Average);
      QVERIFY(High - Low > 1);
      QCOMPARE(Form->ShownWindow(c), std::make_pair(Low, High));
      const QImage Shown = Picture(c == 0 ? "ImageAVG0" : "ImageAVG1")->Picture();
      for (int y = 0; y < 240; y += 9)
        for (int x = 0; x < 320; x += 11)
          QCOMPARE(Shown.pixel(x, y),
                   Inferno[size_t(WindowIndex(Average[size_t((239 - y) * 320 + x)], Low, High))]);
      const auto* Bar = Child<TColourBar>(Form.get(), c == 0 ? "ColourBarAVG0" : "ColourBarAVG1");
      // The average image's histogram, its window marked; the frame's beside the frame.
      const auto* Histogram =
          Child<THistogramView>(Form.get(), c == 0 ? "HistogramAVG0" : "HistogramAVG1");
      QCOMPARE(Histogram->Histogram().First, LevelHistogram(Average).First);
      QVERIFY(Histogram->Histogram().Counts == LevelHistogram(Average).Counts);
      QCOMPARE(Histogram->Window(), std::optional(std::make_pair(Low, High)));
      const T320x240x16bit& Frame = *Controller().Task[c].Video->GetPFrame(FilmPosition()->value());
      const auto* FrameHistogram =
          Child<THistogramView>(Form.get(), c == 0 ? "HistogramLeft" : "HistogramRight");
      QVERIFY(FrameHistogram->Histogram().Counts == LevelHistogram(Frame).Counts);
      QCOMPARE(Bar->Labels().first(), QString::number(High));
      QCOMPARE(Bar->Labels().last(), QString::number(Low));
    }
    Map->setCurrentText("grey");
    Mode->setCurrentText("low byte, as recorded");
    for (int c = 0; c < 2; ++c) {
      QCOMPARE(Picture(c == 0 ? "ImageAVG0" : "ImageAVG1")->Picture(),
               GreyPictureOf(Controller().Task[c].AVGImg));
      QVERIFY(
          Child<TColourBar>(Form.get(), c == 0 ? "ColourBarAVG0" : "ColourBarAVG1")->isHidden());
    }
    if (Playing) Click("Button2");
  }

 private:
  void ChainStopsWhereRecognitionIsMissing() {
    for (int c = 0; c < 2; ++c) {
      QCOMPARE(QString::fromStdString(Controller().Failure(c)),
               NotBuiltFailure(c == 0 ? 'L' : 'R'));
      QCOMPARE(Controller().Task[c].Wheels->Count(), 0);
    }
    QVERIFY(Status() == NotBuiltFailure('L') || Status() == NotBuiltFailure('R'));
    QVERIFY(!Timer()->isActive());
    QCOMPARE(Grid("SG_Wheels0")->RowCount(), 0);
  }

  void ResultsOfTheWholeChain() {
    QCOMPARE(Status(), QString("Recognition: L 8 axles, 2 wagons; R 8 axles, 2 wagons"));
    QVERIFY(Timer()->isActive());  // playback restarted, now with the marks
    for (int c = 0; c < 2; ++c) {
      QVERIFY(Controller().StageSucceeded(c, stDiameter));
      QCOMPARE(Grid(c == 0 ? "SG_Wheels0" : "SG_Wheels1")->Table(),
               WheelGridTable(Controller().Task[c]));
    }
    // The frames are as generated; playback shows the diameter stage's marks over the frames
    // of the recognised wheels, and "Show circle marks" hides them.
    for (int i = 0; i < FramesOf(0); ++i)
      QVERIFY(FrameBytes(*Controller().Task[0].Video->GetPFrame(i)) == Unmarked[size_t(i)]);
    const std::vector<TWheelData> Wheels = WheelsOf(Controller().Task[0].Wheels.get());
    QVERIFY(!Wheels.empty());
    const int k = Wheels.front().Frame;
    QVERIFY(k >= 0 && k < FramesOf(0));
    auto* Marks = Child<QCheckBox>(Form.get(), "CB_CircleMarks");
    QCOMPARE(Marks->text(), QString("Show circle marks"));
    QVERIFY(Marks->isChecked());
    Click("Button3");
    FilmPosition()->setValue(k);
    const QImage Plain = GreyPictureOf(*Controller().Task[0].Video->GetPFrame(k));
    const QImage Shown = Picture("ScreenImgLeft")->Picture();
    QVERIFY(Shown != Plain);
    QCOMPARE(Shown, GreyImage(Controller().RenderFrame(0, k)));
    Marks->setChecked(false);
    QCOMPARE(Picture("ScreenImgLeft")->Picture(), Plain);
    Marks->setChecked(true);
    QCOMPARE(Picture("ScreenImgLeft")->Picture(), Shown);
    Click("Button2");
  }

  void ComparisonShowsWhatTheChainsLeft() {
    QCOMPARE(Tabs()->tabText(6), QString("Comparison"));
    QCOMPARE(Tabs()->tabText(7), QString("Alarms"));
    QCOMPARE(Tabs()->tabText(8), QString("About"));
    const TRunComparison Run = CompareRun(Controller());
    for (int c = 0; c < 2; ++c) {
      const TChannelComparison& C = Run.Channel[c];
      QCOMPARE(C.IdealAxles, kWagons * kAxlesPerWagon);
      const QStringList Summary =
          Label(c == 0 ? "CompareSummary0" : "CompareSummary1")->text().split('\n');
      // The header says what the channel came to, then the counts.
      const std::string Came = Controller().ChannelSummary(c).substr(1);
      QCOMPARE(Summary[0],
               QString("Channel %1:%2; %3")
                   .arg(c == 0 ? 'L' : 'R')
                   .arg(QString::fromStdString(Came))
                   .arg(C.FullyRecognised() ? "fully recognised" : "not fully recognised"));
      QCOMPARE(Summary[1], QString("Channel %1: ideal axles 8, found %2, missed %3, phantom %4")
                               .arg(c == 0 ? 'L' : 'R')
                               .arg(C.FoundAxles)
                               .arg(C.MissedAxles)
                               .arg(C.PhantomAxles));
      QVERIFY(
          Summary[2].startsWith(QString("Wagons generated 2, counted %1").arg(C.WagonsCounted)));
      for (const std::string& Name : C.CountedWagonTypes)
        QVERIFY(Summary[2].contains(QString::fromStdString(Name)));
      QVERIFY(Summary[5].contains("true speed -20"));
      if (!Controller().Failure(c).empty())
        QCOMPARE(Summary.back(), QString::fromStdString(Controller().Failure(c)));
      auto* Table = Child<QTableWidget>(Form.get(), c == 0 ? "SG_Compare0" : "SG_Compare1");
      QCOMPARE(Table->rowCount(), int(C.Pairs.size() + C.Phantoms.size() + C.Misses.size()));
      QVERIFY(Summary.contains(MostFailedErrorText(C)));
      // The row's grade marks its first cell; each error cell has the colour of its own grade,
      // so a row that is red for its temperatures shows its positions green.
      for (int r = 0; r < int(C.Pairs.size()); ++r) {
        const QColor FirstRow = Table->item(0, 0)->background().color();
        const TWheelPair& P = C.Pairs[r];
        QCOMPARE(Table->item(r, 0)->data(Qt::UserRole).toInt(), int(GradeOfPair(P)));
        QCOMPARE(Table->item(r, 1)->background().style(), Qt::NoBrush);  // "Frame"
        const std::pair<int, TPairError> Cells[] = {
            {6, peX}, {9, peD}, {10, peD}, {13, peRail}, {11, peWheelTemp}, {12, peBuksaTemp}};
        for (const auto& [Column, Error] : Cells) {
          QTableWidgetItem* Item = Table->item(r, Column);
          const bool Green = GradeOfError(P, Error) == pgWithin1;
          QCOMPARE(Item->toolTip().isEmpty(), Green);
          if (GradeOfError(P, Error) == GradeOfPair(C.Pairs[0]))
            QCOMPARE(Item->background().color(), FirstRow);
        }
      }
      for (int r = int(C.Pairs.size()); r < Table->rowCount(); ++r) {
        QCOMPARE(Table->item(r, 0)->data(Qt::UserRole).toInt(), int(pgOff));
        QVERIFY(Table->item(r, 0)->text() == "missed" || Table->item(r, 5)->text() == "phantom");
      }
    }
    QCOMPARE(Label("CrossCheck")->text(), CrossCheckText(Run.Channel[0], Run.Channel[1]));
    QCOMPARE(Label("Tolerances")->text(), ToleranceText());
    QVERIFY(Child<QPushButton>(Form.get(), "ExportBtn")->isEnabled());
  }

  void ExportWritesTheRunnersFiles() {
    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());
    const QString Dir = Folder.filePath("export");
    QVERIFY(Form->ExportResults(Dir));
    QCOMPARE(Status(), "Results exported to " + Dir);
    const QString WheelHeader =
        QString::fromUtf8("№\tFrame\t№ wheel\t№ wag\tX\tD\tТ wheel\tТ box\tRail\r\n");
    for (const char* N : {"0", "1"}) {
      QCOMPARE(FirstLine(Dir + "/ideal" + N + ".tsv"), WheelHeader);
      QCOMPARE(FirstLine(Dir + "/wheels" + N + ".tsv"), WheelHeader);
      QCOMPARE(FirstLine(Dir + "/speed" + N + ".tsv"), QString("Frame\tTravel, px\r\n"));
    }
    QFile Json(Dir + "/run.json");
    QVERIFY(Json.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Json.readAll());
    // The runner's document: its format and the program's version first.
    QVERIFY(Text.startsWith(
        QString("{\"format\":\"orvo-run/1\",\"version\":\"%1\",\"speed\":20,\"wagons\":2,"
                "\"channels\":[{\"channel\":0,\"letter\":\"L\",\"seed\":%2,")
            .arg(ProgramVersion())
            .arg(Form->Seeds()[0])));
    QVERIFY(Text.contains(QString("\"letter\":\"R\",\"seed\":%1,").arg(Form->Seeds()[1])));
    QVERIFY(Text.contains("\"comparison\":{\"channels\":["));
    QVERIFY(Text.endsWith("}\n"));
    // The alarms as the runner writes them: faults.tsv always, alarms.tsv and the comparison's
    // score once both sides measured their wheels; the window's limits are the defaults.
    const TRunComparison Run = CompareRun(Controller());
    const TRunAlarms Alarms = RunAlarms(Controller(), &Run);
    QVERIFY(Text.endsWith(QString::fromStdString(
        ",\"faults\":" + JsonText(FaultsJson(Alarms.Faults)) + ",\"alarms\":" +
        JsonText(AlarmsJson(Alarms)) + ",\"alarms_judged\":[\"L\",\"R\"],\"alarm_limits\":" +
        JsonText(AlarmLimitsJson(TAlarmSettings{})) + "}\n")));
    QCOMPARE(Text.contains(",\"alarms\":{\"faults\":"), Alarms.Score.has_value());
    QCOMPARE(FirstLine(Dir + "/faults.tsv"), QString("Side\tAxle\tPart\tDelta\r\n"));
    QStringList Files = {"faults.tsv", "ideal0.tsv", "ideal1.tsv",  "run.json",
                         "speed0.tsv", "speed1.tsv", "wheels0.tsv", "wheels1.tsv"};
    if (Alarms.Report) {
      Files.prepend("alarms.tsv");
      QFile Table(Dir + "/alarms.tsv");
      QVERIFY(Table.open(QIODevice::ReadOnly));
      QCOMPARE(Table.readAll().toStdString(), TableToTsv(AlarmGridTable(*Alarms.Report)));
    }
    QCOMPARE(QDir(Dir).entryList(QDir::Files), Files);
    if (Factory->RecognitionBuilt) ExportIsTheRunnersFiles(Dir, Files, Folder);
  }

  // orvo-run on the same train (its seeds, speed and wagons, the window's default scene,
  // method and limits) with --compare and --tables writes the exported files: the tables byte
  // for byte, the document member for member and in the same order, only the stages' times
  // differing.
  void ExportIsTheRunnersFiles(const QString& Dir, const QStringList& Files,
                               const QTemporaryDir& Folder) {
    const QString RunnerDir = Folder.filePath("runner");
    QVERIFY(QDir().mkpath(RunnerDir));  // the document's folder stands before the run
    QProcess Runner;
    Runner.start(
        QCoreApplication::applicationDirPath() + "/orvo-run",
        {"--speed", QString::number(kSpeed), "--wagons", QString::number(kWagons), "--seed",
         QString::number(Form->Seeds()[0]), "--seed-right", QString::number(Form->Seeds()[1]),
         "--compare", "--quiet", "--tables", RunnerDir, "--json", RunnerDir + "/run.json"});
    QVERIFY(Runner.waitForFinished(kChainTimeoutMs));
    QCOMPARE(Runner.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QDir(RunnerDir).entryList(QDir::Files), Files);
    const auto Bytes = [](const QString& Name) {
      QFile File(Name);
      return File.open(QIODevice::ReadOnly) ? File.readAll().toStdString() : std::string("missing");
    };
    for (const QString& Name : Files)
      if (Name != "run.json") QCOMPARE(Bytes(RunnerDir + "/" + Name), Bytes(Dir + "/" + Name));
    const auto WithoutTimes = [](TJson Document) {
      for (TJson& Channel : Document["channels"])
        for (auto& [Stage, End] : Channel["stages"].items()) End.erase("seconds");
      return JsonText(Document);
    };
    QCOMPARE(WithoutTimes(ParseJson(Bytes(RunnerDir + "/run.json"), "the runner's run.json")),
             WithoutTimes(ParseJson(Bytes(Dir + "/run.json"), "the exported run.json")));
  }
};

}  // namespace orvo

int main(int argc, char** argv) {
  return orvo::RunWithRealStages<orvo::TPipelineTest>(argc, argv);
}

#include "test_pipeline.moc"
