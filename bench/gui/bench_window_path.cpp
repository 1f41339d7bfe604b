// The window's path through the default train (speed 7, 7 wagons, seed 5) beside the headless
// runner's: from "Generate virtual train" pressed to the video shown, and from "Recognition"
// pressed to the filled grids, each in the window (its progress window shown, as the program
// shows it) and as orvo-run drives the same controller (its own message queue, no progress
// window). Every iteration runs the window's stages and then the runner's, so that both meet
// the machine as it is; the benchmark's time is the window's, runner_ms the runner's, and
// ratio the window's over the runner's (target_ratio: at most 1.3). Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "diameter/circle_workspace.h"
#include "gui/progress_form.h"
#include "gui/test_form.h"
#include "pipeline/stage_factory.h"
#include "shell/message_queue.h"
#include "shell/pipeline_controller.h"
#include "shell/stage_messages.h"
#include "shell/working_folders.h"

namespace orvo {
namespace {

using TClock = std::chrono::steady_clock;

constexpr int kSpeed = 7, kWagons = 7;
constexpr uint32_t kSeed = 5;
constexpr double kTargetRatio = 1.3;

double SecondsSince(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

QApplication& Application() {
  static int Argc = 1;
  static char Name[] = "bench_window_path";
  static char* Argv[] = {Name, nullptr};
  static QTemporaryDir* Settings = nullptr;
  static QApplication* App = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The window keeps its settings in a folder of this program's own, never the user's.
    QCoreApplication::setOrganizationName("ORVO");
    QCoreApplication::setApplicationName("orvo-workbench-bench");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    Settings = new QTemporaryDir(QDir::tempPath() + "/orvo-bench-settings-XXXXXX");
    if (!Settings->isValid()) qFatal("cannot make a settings folder");
    for (const QSettings::Format Format : {QSettings::NativeFormat, QSettings::IniFormat})
      for (const QSettings::Scope Scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(Format, Scope, Settings->path());
    auto* A = new QApplication(Argc, Argv);
    InitWorkingFolders();  // as the program starts: the wagon catalogue beside it
    StartCircleWorkspace();
    return A;
  }();
  return *App;
}

template <typename T>
T* Child(QWidget* Parent, const char* Name) {
  T* W = Parent->findChild<T*>(Name);
  if (!W) qFatal("no control named %s", Name);
  return W;
}

// The main window and its progress window, as the program shows them.
class TWindow {
 public:
  TWindow() {
    Form = std::make_unique<TTestForm>(Factory);
    Progress = std::make_unique<TProgressForm>();
    Form->SetProgressForm(Progress.get());
    Form->show();
    QApplication::processEvents();
    Child<QSpinBox>(Form.get(), "JvSE_Speed")->setValue(kSpeed);
    Child<QSpinBox>(Form.get(), "JvSE_WagCount")->setValue(kWagons);
    Child<QLineEdit>(Form.get(), "Edit_SeedLeft")->setText(QString::number(kSeed));
    Child<QLineEdit>(Form.get(), "Edit_SeedRight")->clear();
  }

  // The window takes the stage messages again (it does so whenever it is shown), after the
  // runner's queue had them.
  void TakeMessages() {
    Form->hide();
    Form->show();
    QApplication::processEvents();
  }

  // Presses the button and handles the window's events until Done holds, then the events that
  // are left (the pictures and grids painted); the seconds that took.
  template <class F>
  double Press(const char* Button, F Done) {
    const auto Start = TClock::now();
    Child<QPushButton>(Form.get(), Button)->click();
    while (!Done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    return SecondsSince(Start);
  }

  double Generate() {
    Child<QTabWidget>(Form.get(), "PageControl1")->setCurrentIndex(0);
    QTabWidget* Tabs = Child<QTabWidget>(Form.get(), "PageControl1");
    return Press("MakeBtn", [&] {
      return Tabs->currentIndex() == 1 && !Controller().WorkersAlive() &&
             Controller().StageSucceeded(0, stEmul) && Controller().StageSucceeded(1, stEmul);
    });
  }

  double Recognise() {
    return Press("Button1", [&] {
      return Controller().ChainEnded(0) && Controller().ChainEnded(1) &&
             !Controller().WorkersAlive();
    });
  }

  TPipelineController& Controller() { return Form->Controller(); }

 private:
  TDefaultStageFactory Factory;
  std::unique_ptr<TProgressForm> Progress;
  std::unique_ptr<TTestForm> Form;  // goes first, while its progress window is there
};

// The runner's way through the same stages: the controller over a view that shows nothing, its
// stage messages handled from a queue on this thread as orvo-run handles them.
class TRunnerPath {
 public:
  TRunnerPath()
      : Queue([this](unsigned Msg, PTrainMassageInfo Info) {
          if (Msg != WM_STAGE_PROGRESS) C.HandleMessage(Msg, std::move(Info));
        }),
        C(Factory, View) {
    SetProgressWindow(nullptr);
    SetMainWindow(&Queue);
  }
  ~TRunnerPath() {
    while (C.WorkersAlive()) Queue.ProcessMessages(std::chrono::milliseconds(20));
    SetMainWindow(nullptr);
  }

  double Generate() {
    const auto Start = TClock::now();
    if (!C.MakeBtnClick(kSpeed, kWagons, kSeed, kSeed)) qFatal("the runner's train is refused");
    Pump([&] { return C.StageCompleted(0, stEmul) && C.StageCompleted(1, stEmul); });
    return SecondsSince(Start);
  }

  const TPipelineController& Controller() const { return C; }

  double Recognise() {
    const auto Start = TClock::now();
    if (!C.Button1Click()) qFatal("the runner's recognition is refused");
    Pump([&] { return C.ChainEnded(0) && C.ChainEnded(1); });
    return SecondsSince(Start);
  }

 private:
  template <class F>
  void Pump(F Done) {
    while (!Done()) Queue.ProcessMessages(std::chrono::milliseconds(20));
  }

  TDefaultStageFactory Factory;
  TPipelineView View;
  TMessageQueueWindow Queue;
  TPipelineController C;
};

// Whether both channels went through every stage with its result.
bool ChainSucceeded(const TPipelineController& C) {
  for (int c = 0; c < 2; ++c)
    for (const TStage Stage : {stEmul, stAvg, stSpeed, stRecognize, stDiameter})
      if (!C.StageSucceeded(c, Stage)) return false;
  return true;
}

// Per iteration the window's stages (WindowStages, its seconds), then the runner's in a fresh
// controller (RunnerStages), then the window takes the messages again. Negative seconds: the
// stages did not all end with their results.
template <class TWindowStages, class TRunnerStages>
void RunBeside(benchmark::State& State, TWindowStages WindowStages, TRunnerStages RunnerStages) {
  Application();
  TWindow Window;
  double WindowSeconds = 0, RunnerSeconds = 0;
  for (auto _ : State) {
    const double W = WindowStages(Window);
    double R;
    {
      TRunnerPath Runner;
      R = RunnerStages(Runner);
    }
    if (W < 0 || R < 0) return State.SkipWithError("a stage ended without its result");
    Window.TakeMessages();
    State.SetIterationTime(W);
    WindowSeconds += W;
    RunnerSeconds += R;
  }
  State.counters["runner_ms"] = RunnerSeconds / static_cast<double>(State.iterations()) * 1e3;
  State.counters["ratio"] = WindowSeconds / RunnerSeconds;
  State.counters["target_ratio"] = kTargetRatio;
}

// From "Generate virtual train" pressed to the video shown.
void BM_WindowGenerateToVideoShown(benchmark::State& State) {
  RunBeside(
      State, [](TWindow& W) { return W.Generate(); }, [](TRunnerPath& R) { return R.Generate(); });
}
BENCHMARK(BM_WindowGenerateToVideoShown)->Unit(benchmark::kMillisecond)->UseManualTime();

// From "Recognition" pressed to the filled grids (every stage after generation, both channels).
void BM_WindowRecognitionToGrids(benchmark::State& State) {
  RunBeside(
      State,
      [](TWindow& W) {
        W.Generate();
        const double Seconds = W.Recognise();
        return ChainSucceeded(W.Controller()) ? Seconds : -1;
      },
      [](TRunnerPath& R) {
        R.Generate();
        const double Seconds = R.Recognise();
        return ChainSucceeded(R.Controller()) ? Seconds : -1;
      });
}
BENCHMARK(BM_WindowRecognitionToGrids)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace orvo
