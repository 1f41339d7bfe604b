// What the window tests over the real stage workers share: a short virtual train (2 wagons at
// 20 pixels per frame, a fixed seed), the real workers with a note of what the controller asked
// for, and for every test the main window and the progress window opened afresh over them, with
// the ways to drive them (a generation or a recognition waited for, a save or an opening waited
// for, the model grids checked).
#pragma once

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

#include "diameter/circle_workspace.h"
#include "emulator/virtual_train.h"
#include "evaluation/comparison.h"
#include "gui/alarms_page.h"
#include "gui/colour_bar.h"
#include "gui/histogram_view.h"
#include "gui/progress_form.h"
#include "gui/test_form.h"
#include "gui/thermal_view.h"
#include "gui_test_support.h"
#include "pipeline/alarm_report.h"
#include "pipeline/compare_report.h"
#include "pipeline/program_version.h"
#include "pipeline/run_report.h"
#include "pipeline/stage_factory.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"
#include "trainio/saved_train.h"

namespace orvo {

// The real chain under the sanitizers takes some seconds a stage.
inline constexpr int kChainTimeoutMs = 60000;
inline constexpr int kSpeed = 20;
inline constexpr int kWagons = 2;
inline constexpr int kAxlesPerWagon = 4;

// The left seed typed into the window (the right one left empty takes it too): the same train
// from run to run, and so the same screenshots.
inline constexpr uint32_t kTrainSeed = 271828;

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

inline QImage GreyPictureOf(const T320x240x16bit& Frame) {
  TGreyBuffer Buffer;
  FrameToGrey(Frame, Buffer);
  return GreyImage(Buffer);
}

inline QByteArray FrameBytes(const T320x240x16bit& Frame) {
  return QByteArray(reinterpret_cast<const char*>(Frame.data()),
                    static_cast<qsizetype>(sizeof Frame));
}

inline QString NotBuiltFailure(char Letter) {
  return QString(
             "Channel %1, stage \"TRAIN RECOGNIZE\" failed: stage \"TRAIN RECOGNIZE\" is "
             "not built yet")
      .arg(Letter);
}

inline QString FirstLine(const QString& Path) {
  QFile In(Path);
  if (!In.open(QIODevice::ReadOnly)) return "(missing)";
  return QString::fromUtf8(In.readLine());
}

// Whether a pixel near (x, y) of the grabbed control is drawn in the outline's green.
inline bool GreenNear(const QImage& Image, int x, int y) {
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      const QColor C = Image.pixelColor(std::clamp(x + dx, 0, Image.width() - 1),
                                        std::clamp(y + dy, 0, Image.height() - 1));
      if (C.green() > 150 && C.green() > C.red() + 80 && C.green() > C.blue() + 40) return true;
    }
  return false;
}

class TRealStagesWindows : public TFormFixture {
 protected:
  std::unique_ptr<TRecordingFactory> Factory;  // a fresh one for every test

  // For each test's init() and cleanup().
  void OpenFresh() {
    Factory = std::make_unique<TRecordingFactory>();
    OpenWindows(*Factory);
  }
  void CloseFresh() {
    CloseWindows();
    Factory.reset();
  }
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
};

}  // namespace orvo
