// The main window driven through the real stage workers on a short virtual train (2 wagons at
// 20 pixels per frame): generation and its join, the model grids, playback of the real frames
// with the ideal wheels outlined, the recognition chain with the average images, the speed
// grids and charts, the comparison tab and the export, a second recognition and a second
// generation. Under a virtual X display it also takes the README's screenshots when
// ORVO_SCREENSHOT_DIR is set.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <set>

#include "pipeline/alarm_report.h"
#include "pipeline/compare_report.h"
#include "pipeline/program_version.h"
#include "pipeline/run_report.h"
#include "trainio/saved_train.h"
#include "pipeline/stage_factory.h"
#include "diameter/circle_workspace.h"
#include "evaluation/comparison.h"
#include "emulator/virtual_train.h"
#include "gui/alarms_page.h"
#include "gui/colour_bar.h"
#include "gui/histogram_view.h"
#include "gui/progress_form.h"
#include "gui/test_form.h"
#include "gui/thermal_view.h"
#include "gui_test_support.h"
#include "real_stages_main.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"

namespace orvo {

namespace {

// The real chain under the sanitizers takes some seconds a stage.
constexpr int kChainTimeoutMs = 60000;
constexpr int kSpeed = 20;
constexpr int kWagons = 2;
constexpr int kAxlesPerWagon = 4;

// The left seed typed into the window (the right one left empty takes it too): the same train
// from run to run, and so the same screenshots.
constexpr uint32_t kTrainSeed = 271828;

// The real workers, with a note of what the controller asked for.
class TRecordingFactory final : public TDefaultStageFactory {
 public:
  std::unique_ptr<TStageWorker> CreateAverage(PTaskResults Task) override {
    ++Averages;
    return TDefaultStageFactory::CreateAverage(Task);
  }
  std::unique_ptr<TStageWorker> CreateRecognition(PTaskResults Task) override {
    WheelsAtRecognition[Task->ChannelNum] = Task->Wheels ? Task->Wheels->Count() : -1;
    ++Recognitions;
    auto Worker = TDefaultStageFactory::CreateRecognition(Task);
    RecognitionBuilt = Worker != nullptr;
    return Worker;
  }

  std::atomic<int> Averages = 0, Recognitions = 0;
  std::array<int, 2> WheelsAtRecognition = {-1, -1};
  bool RecognitionBuilt = false;
};

QImage GreyPictureOf(const T320x240x16bit& Frame) {
  TGreyBuffer Buffer;
  FrameToGrey(Frame, Buffer);
  return GreyImage(Buffer);
}

QByteArray FrameBytes(const T320x240x16bit& Frame) {
  return QByteArray(reinterpret_cast<const char*>(Frame.data()),
                    static_cast<qsizetype>(sizeof Frame));
}

QString NotBuiltFailure(char Letter) {
  return QString(
             "Channel %1, stage \"TRAIN RECOGNIZE\" failed: stage \"TRAIN RECOGNIZE\" is "
             "not built yet")
      .arg(Letter);
}

QString FirstLine(const QString& Path) {
  QFile In(Path);
  if (!In.open(QIODevice::ReadOnly)) return "(missing)";
  return QString::fromUtf8(In.readLine());
}

// Whether a pixel near (x, y) of the grabbed control is drawn in the outline's green.
bool GreenNear(const QImage& Image, int x, int y) {
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      const QColor C = Image.pixelColor(std::clamp(x + dx, 0, Image.width() - 1),
                                        std::clamp(y + dy, 0, Image.height() - 1));
      if (C.green() > 150 && C.green() > C.red() + 80 && C.green() > C.blue() + 40) return true;
    }
  return false;
}

}  // namespace

class TPipelineTest : public TFormFixture {
  Q_OBJECT

 private:
  std::unique_ptr<TRecordingFactory> Factory;  // a fresh one for every test
  // Frames of the left video before recognition: the chain leaves them as they are.
  std::vector<QByteArray> Unmarked;

  TPipelineController& Controller() { return Form->Controller(); }
  // The run's document without the stages' times, which differ from run to run.
  std::string DocumentWithoutTimes() {
    TJson Document = RunDocument(Controller());
    for (TJson& Channel : Document["channels"]) Channel.erase("stages");
    return JsonText(Document);
  }
  QSlider* FilmPosition() { return Child<QSlider>(Form.get(), "FilmPosition"); }
  bool ChainsEnded() { return Controller().ChainEnded(0) && Controller().ChainEnded(1); }
  int FramesOf(int c) { return Controller().Task[c].Video->Count(); }
  // A frame of the left video with the first ideal wheel near the middle of the picture.
  int FrameWithAWheel() {
    const TWheelData& W = Controller().IdealWheels(0).front();
    return std::clamp(static_cast<int>((W.X - 160) / kSpeed), 0, FramesOf(0) - 1);
  }

  void Generate(int Speed, int Wagons) {
    Child<QSpinBox>(Form.get(), "JvSE_Speed")->setValue(Speed);
    Child<QSpinBox>(Form.get(), "JvSE_WagCount")->setValue(Wagons);
    Child<QLineEdit>(Form.get(), "Edit_SeedLeft")->setText(QString::number(kTrainSeed));
    Child<QLineEdit>(Form.get(), "Edit_SeedRight")->clear();
    Tabs()->setCurrentIndex(0);
    Click("MakeBtn");
    QTRY_VERIFY_WITH_TIMEOUT(Tabs()->currentIndex() == 1 && !Controller().WorkersAlive(),
                             kChainTimeoutMs);
  }

  // Runs the recognition chain on the train shown and waits until both chains have ended.
  void Recognise() {
    Click("Button1");
    QTRY_VERIFY_WITH_TIMEOUT(ChainsEnded() && !Controller().WorkersAlive(), kChainTimeoutMs);
  }
  // Keeps the left video's frames as generated, to compare with after a recognition.
  void KeepUnmarkedFrames() {
    Unmarked.clear();
    for (int i = 0; i < FramesOf(0); ++i)
      Unmarked.push_back(FrameBytes(*Controller().Task[0].Video->GetPFrame(i)));
  }

  // Waits for the save or the opening on the files worker to end. Its first progress report
  // short of 100 % is held on its way to the progress window until the window's event loop has
  // turned (a timer ticked; 10 s at most, so a save on the window's own thread fails instead of
  // hanging): TicksWhileBusy counts the ticks while the files worker lived, ReportsOnTheWay the
  // reports short of 100 %.
  void WaitForFiles(int& TicksWhileBusy, int& ReportsOnTheWay) {
    struct TSpy final : TMessageWindow {
      TMessageWindow* Window = nullptr;
      std::atomic<int> Reports{0};
      std::atomic<bool> Ticked{false};
      void SendMessage(unsigned Msg, PTrainMassageInfo Info, std::stop_token Stop) override {
        Window->SendMessage(Msg, std::move(Info), Stop);
      }
      void PostMessage(unsigned Msg, PTrainMassageInfo Info) override {
        if (Info->ModuleName == kTrainFiles && Info->PercentComplete > 0 &&
            Info->PercentComplete < 100 && Reports++ == 0)
          for (int i = 0; i < 10000 && !Ticked; ++i) QThread::msleep(1);
        Window->PostMessage(Msg, std::move(Info));
      }
    } Spy;
    Spy.Window = Progress->MessageWindow();
    SetProgressWindow(&Spy);
    QTimer Turning;
    Turning.setInterval(1);
    connect(&Turning, &QTimer::timeout, this, [&] {
      if (!Controller().FilesBusy()) return;
      ++TicksWhileBusy;
      Spy.Ticked = true;
    });
    Turning.start();
    QTRY_VERIFY_WITH_TIMEOUT(!Controller().FilesBusy(), kChainTimeoutMs);
    SetProgressWindow(Progress->MessageWindow());
    ReportsOnTheWay = Spy.Reports;
  }
  void WaitForFiles() {
    int Ticks = 0, Bar = 0;
    WaitForFiles(Ticks, Bar);
  }
  void CommandsAre(bool Enabled) {
    for (const char* Name : {"MakeBtn", "SaveTrainBtn", "OpenTrainBtn", "Button1"})
      QVERIFY2(Child<QPushButton>(Form.get(), Name)->isEnabled() == Enabled, Name);
  }

  void ModelGridsShowTheIdealWheels(int Wagons) {
    for (int c = 0; c < 2; ++c) {
      TStringGrid* G = Grid(c == 0 ? "SG_IdealWheels0" : "SG_IdealWheels1");
      const std::vector<TWheelData>& Ideal = Controller().IdealWheels(c);
      QCOMPARE(int(Ideal.size()), Wagons * kAxlesPerWagon);
      QCOMPARE(G->RowCount(), Wagons * kAxlesPerWagon + 1);
      for (int i = 0; i < int(Ideal.size()); ++i) {
        const QStringList Cells = Row(G, i + 1);
        const int Axle = Cells[2].toInt();
        QCOMPARE(Axle, Ideal[i].axel);
        // The odd axles' centres lie half a row lower: 189.5 goes to the even 190.
        QCOMPARE(Cells[8], QString(Axle % 2 ? "190" : "189"));
        // "D" is the drawn diameter, between the nominal 60 and 79.
        const int D = Cells[5].toInt();
        QCOMPARE(double(D), 2 * Ideal[i].R);
        QVERIFY(D >= 60 && D <= 79);
      }
    }
  }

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
  void init() {
    Factory = std::make_unique<TRecordingFactory>();
    OpenWindows(*Factory);
  }
  void cleanup() {
    CloseWindows();
    Factory.reset();
  }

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
      GenerateVirtualTrain({.WagCount = kWagons, .Seed = Form->Seeds()[c], .Speed = kSpeed,
                            .Channel = uint8_t(c)},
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
    QCOMPARE(Factory->Averages.load(), 2);             // both channels' average-image workers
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
    if (!Wheels.empty())
      Cases.push_back({0, int(Wheels.front().X), int(Wheels.front().Y)});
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
        Expected += QString(" (wheel %1, wagon %2)").arg(Wheels.front().axel).arg(Wheels.front().car);
      HoverPixel(Box, C.Column, C.Row);
      QCOMPARE(Status(), Expected);
    }
    QVERIFY(Flipped);
    // The average image, read from the channel's record.
    HoverPixel(Picture("ImageAVG1"), 100, 20);
    QCOMPARE(Status(),
             QString("R average image, column 100, row 20: level %1")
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
      QVERIFY(Child<TColourBar>(Form.get(), c == 0 ? "ColourBarAVG0" : "ColourBarAVG1")->isHidden());
    }
    if (Playing) Click("Button2");
  }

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
    const TWheelData Right =
        WheelsOf(Controller().Task[1].Wheels.get())[size_t(Run.Channel[1].Pairs.front().Recognised)];
    QCOMPARE(Tabs()->currentIndex(), 1);
    QCOMPARE(FilmPosition()->value(), Right.Frame);
    QCOMPARE(Picture("ScreenImgRight")->Outlines(okHighlight),
             std::vector<QRectF>{QRectF(Right.X - Right.R, Right.Y - Right.R, 2 * Right.R, 2 * Right.R)});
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
    QVERIFY2(Status().contains("a fault on axle 9, but the train has 8 axles"), qPrintable(Status()));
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
    const auto Watch = connect(Child<QPushButton>(Form.get(), "MakeBtn"), &QPushButton::clicked,
                               this, [&] {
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
    QCOMPARE(Row(Grid("SG_Faults"), 1), QStringList({"R", "5", "box", QString::number(kHotBoxDelta)}));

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
    // The hot box's row, double-clicked in its right-side cell: the right wheel of wagon 2,
    // axle 1, in its frame.
    Tabs()->setCurrentIndex(7);
    DoubleClickCell(Table, 4, 8);
    const std::vector<TWheelData> Right = WheelsOf(Controller().Task[1].Wheels.get());
    const auto HotWheel = std::find_if(Right.begin(), Right.end(),
                                       [](const TWheelData& W) { return W.car == 2 && W.axel == 1; });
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
        QVERIFY(Summary.contains(
            QString::fromStdString(Format("(error %.2f)", *Measured - Mean))));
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
      QVERIFY(Summary.contains(QString::fromUtf8("|dТ wheel| not measured; |dТ box| not measured")));
      QVERIFY(Summary.contains("AverageSpeed not measured, true speed -44.00"));
      auto* Table = Child<QTableWidget>(Form.get(), c == 0 ? "SG_Compare0" : "SG_Compare1");
      for (int r = 0; r < Table->rowCount(); ++r) QCOMPARE(Table->item(r, 0)->text(), QString("missed"));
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
      QCOMPARE(Summary[0], QString("Channel %1:%2; %3")
                               .arg(c == 0 ? 'L' : 'R')
                               .arg(QString::fromStdString(Came))
                               .arg(C.FullyRecognised() ? "fully recognised"
                                                        : "not fully recognised"));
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
        const std::pair<int, TPairError> Cells[] = {{6, peX},  {9, peD},        {10, peD},
                                                    {13, peRail}, {11, peWheelTemp},
                                                    {12, peBuksaTemp}};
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
    QVERIFY(Text.endsWith(QString::fromStdString(",\"faults\":" + JsonText(FaultsJson(Alarms.Faults)) +
                                                 ",\"alarms\":" + JsonText(AlarmsJson(Alarms)) +
                                                 ",\"alarms_judged\":[\"L\",\"R\"],\"alarm_limits\":" +
                                                 JsonText(AlarmLimitsJson(TAlarmSettings{})) + "}\n")));
    QCOMPARE(Text.contains(",\"alarms\":{\"faults\":"), Alarms.Score.has_value());
    QCOMPARE(FirstLine(Dir + "/faults.tsv"), QString("Side\tAxle\tPart\tDelta\r\n"));
    QStringList Files = {"faults.tsv", "ideal0.tsv", "ideal1.tsv", "run.json", "speed0.tsv",
                         "speed1.tsv", "wheels0.tsv", "wheels1.tsv"};
    if (Alarms.Report) {
      Files.prepend("alarms.tsv");
      QFile Table(Dir + "/alarms.tsv");
      QVERIFY(Table.open(QIODevice::ReadOnly));
      QCOMPARE(Table.readAll().toStdString(), TableToTsv(AlarmGridTable(*Alarms.Report)));
    }
    QCOMPARE(QDir(Dir).entryList(QDir::Files), Files);
  }
};

}  // namespace orvo

int main(int argc, char** argv) { return orvo::RunWithRealStages<orvo::TPipelineTest>(argc, argv); }

#include "test_pipeline.moc"
