// The "Speed" tab's chart update on the GUI thread: both channels' speed tables of a train of
// 1,000, 20,000 and 100,000 frames handed to the chart, which is then laid out and drawn once,
// as the window does when the speed stage ends. Long trains must cost about what short ones do
// (the lines are thinned for display, the frame axis keeps a few ticks). Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChartView>
#include <QPixmap>
#include <cstdlib>
#include <memory>

#include "evaluation/comparison.h"
#include "gui/speed_chart.h"
#include "gui/string_grid.h"
#include "shell/grid_tables.h"

namespace orvo {
namespace {

QApplication& Application() {
  static int Argc = 1;
  static char Name[] = "bench_gui";
  static char* Argv[] = {Name, nullptr};
  static QApplication* App = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(Argc, Argv);
  }();
  return *App;
}

// A train's travel per frame at 7 pixels a frame with some jitter, as the speed stage leaves it.
TLongIntArray TravelTable(int Frames) {
  TLongIntArray Table(static_cast<size_t>(Frames));
  for (int i = 0; i < Frames; ++i) Table[i] = -7 * i - (i * 37 % 11 == 0 ? 3 : 0);
  return Table;
}

// Hands both channels' tables of State.range(0) frames to a shown chart per iteration
// (alternating two lengths, so the lines and the axis ranges change every time), then Finish.
template <class F>
void RunChartUpdates(benchmark::State& State, F Finish) {
  Application();
  const int Frames = static_cast<int>(State.range(0));
  const TLongIntArray Table = TravelTable(Frames), Other = TravelTable(Frames - 1);
  const std::vector<double> TrueSpeed(static_cast<size_t>(Frames - 1), -7),
      OtherTrueSpeed(static_cast<size_t>(Frames - 2), -7);
  TSpeedChart Chart;
  Chart.resize(700, 600);
  Chart.show();
  QApplication::processEvents();
  bool Flip = false;
  for (auto _ : State) {
    Chart.SetChannel(0, Flip ? Other : Table, Flip ? OtherTrueSpeed : TrueSpeed);
    Chart.SetChannel(1, Flip ? Other : Table, Flip ? OtherTrueSpeed : TrueSpeed);
    Flip = !Flip;
    Finish(Chart);
  }
  State.counters["frames"] = Frames;
  State.SetItemsProcessed(State.iterations() * Frames * 2);
}

// The update, then the charts laid out and painted.
void BM_SpeedChartUpdate(benchmark::State& State) {
  RunChartUpdates(State, [](TSpeedChart& Chart) {
    QPixmap Drawn = Chart.grab();
    benchmark::DoNotOptimize(Drawn);
  });
}
BENCHMARK(BM_SpeedChartUpdate)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the window does on the GUI thread when a channel's speed stage ends, for the longest train
// it accepts (speed 1, 60 wagons: 73,780 frames): the speed grid's table built and shown, the
// chart updated, the pending layout and repaint handled.
void BM_SpeedTabOfTheLongestTrain(benchmark::State& State) {
  Application();
  constexpr int kFrames = 73780;
  TTaskResults Task;
  Task.FramesCount = kFrames;
  Task.speed = TravelTable(kFrames);
  TStringGrid Grid("SG_Speed0", 100);
  TSpeedChart Chart;
  Grid.resize(230, 600);
  Chart.resize(700, 600);
  Grid.show();
  Chart.show();
  QApplication::processEvents();
  for (auto _ : State) {
    Grid.SetTable(SpeedGridTable(Task));
    Chart.SetChannel(0, Task.speed, TrueSpeedPerFrame(Task.TrueTravel, 1, kFrames));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  State.counters["frames"] = kFrames;
}
BENCHMARK(BM_SpeedTabOfTheLongestTrain)->Unit(benchmark::kMillisecond);

// The update and the events it leaves pending (layout and the repaint of the shown widget).
void BM_SpeedChartSetChannel(benchmark::State& State) {
  RunChartUpdates(
      State, [](TSpeedChart&) { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}
BENCHMARK(BM_SpeedChartSetChannel)
    ->Arg(1000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvo
