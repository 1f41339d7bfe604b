// The main window's result pages: "Speed" with its grids and chart, the wheel grids of
// "Algorithm results" and "Model parameters", "Comparison" and "Alarms".
#include "gui/test_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/alarms_page.h"
#include "pipeline/alarm_report.h"
#include "pipeline/compare_report.h"

namespace orvo {

namespace {

constexpr int kSpeedColumnWidth = 100;
constexpr int kWheelColumnWidth = 80;

}  // namespace

QWidget* TTestForm::MakeSpeedTab() {
  auto* Page = new QWidget;
  auto* Row = new QHBoxLayout(Page);
  SG_Speed0 = new TStringGrid("SG_Speed0", kSpeedColumnWidth, Page);
  SG_Speed1 = new TStringGrid("SG_Speed1", kSpeedColumnWidth, Page);
  for (int c = 0; c < 2; ++c) {
    TStringGrid* Grid = c == 0 ? SG_Speed0 : SG_Speed1;
    // The fixed column and one cell column, with room for the scroll bar.
    Grid->setFixedWidth(2 * kSpeedColumnWidth + Grid->verticalScrollBar()->sizeHint().width() +
                        2 * Grid->frameWidth());
    auto* Column = new QVBoxLayout;
    auto* Title = new QLabel(c == 0 ? "Channel L (left)" : "Channel R (right)", Page);
    Title->setObjectName(QString("LB_Speed%1").arg(c));
    Column->addWidget(Title);
    Column->addWidget(Grid, 1);
    Row->addLayout(Column);
  }
  SpeedChart = new TSpeedChart(Page);
  Row->addWidget(SpeedChart, 1);
  return Page;
}

QWidget* TTestForm::MakeWheelsTab(const QString& Name, TStringGrid*& Left, TStringGrid*& Right) {
  auto* Pages = new QTabWidget;
  Pages->setObjectName(Name);
  const QString Prefix = Name == "ResultsPages" ? "SG_Wheels" : "SG_IdealWheels";
  Left = new TStringGrid(Prefix + "0", kWheelColumnWidth);
  Right = new TStringGrid(Prefix + "1", kWheelColumnWidth);
  Pages->addTab(Left, "Left channel");
  Pages->addTab(Right, "Right channel");
  if (Name == "ModelPages") {
    SG_Faults = new TStringGrid("SG_Faults", kWheelColumnWidth);
    Pages->addTab(SG_Faults, "Injected faults");
  }
  return Pages;
}

void TTestForm::ShowIdealWheels(const TTextTable& Left, const TTextTable& Right) {
  SG_IdealWheels0->SetTable(Left);
  SG_IdealWheels1->SetTable(Right);
  // Shown once both emulators have ended: the faults they painted, left side first.
  std::vector<TInjectedFault> Faults;
  for (const TTaskResults& T : FController->Task)
    Faults.insert(Faults.end(), T.InjectedFaults.begin(), T.InjectedFaults.end());
  SG_Faults->SetTable(FaultGridTable(Faults));
}

void TTestForm::ShowResultWheels(const TTextTable& Left, const TTextTable& Right) {
  SG_Wheels0->SetTable(Left);
  SG_Wheels1->SetTable(Right);
  UpdateTrackMarks();
}

void TTestForm::ShowSpeedTable(int Channel, const TTextTable& Table) {
  (Channel == 0 ? SG_Speed0 : SG_Speed1)->SetTable(Table);
  // The true speed per frame of the painted train (negative: it moves toward lower columns); a
  // recording without its train's description has none.
  const TTaskResults& T = FController->Task[Channel];
  SpeedChart->SetChannel(
      Channel, T.speed,
      FController->GroundTruth()
          ? TrueSpeedPerFrame(T.TrueTravel, FController->GeneratedSpeed(), T.FramesCount)
          : std::vector<double>{});
}

void TTestForm::ShowComparison() {
  if (!FController->GroundTruth()) {  // a recording: nothing to compare with
    Comparison->Clear();
    ShowStatus("Recognition done: no ground truth to compare with");
    return;
  }
  const TCircleMethod Method = FController->Task[0].CircleMethod;
  const TRunComparison Run = CompareRun(*FController, Method);
  Comparison->PreciseSwitch()->setEnabled(Run.HavePrecise);
  const bool Precise =
      Method == cmPrecise || (Run.HavePrecise && Comparison->PreciseSwitch()->isChecked());
  std::array<TChannelReport, 2> Reports;
  for (int c = 0; c < 2; ++c)
    Reports[c] = {CompareInputOf(*FController, c, Precise),
                  Run.HavePrecise && Precise ? Run.Precise[c] : Run.Channel[c],
                  FController->Failure(c), FController->ChannelSummary(c)};
  Comparison->ShowComparison(Reports);
  ShowAlarms(Run);
}

void TTestForm::ShowAlarms(const TRunComparison& Run) {
  Alarms->ShowAlarms(RunAlarms(*FController, &Run));
}

}  // namespace orvo
