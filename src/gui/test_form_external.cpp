// The main window's external algorithm: the "External algorithm" field (a command with {train}
// and {out}, and its time limit) on the Generation tab, the run after each recognition on a
// worker thread of its own (the window stays responsive, "Stop" ends the command), its status,
// measures and alarms on the Comparison and Alarms tabs, its output in the event log. While it
// runs, nothing that would replace or change the train is started.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "diagnostics/global_error_manager.h"
#include "gui/alarms_page.h"
#include "gui/comparison_page.h"
#include "gui/external_sections.h"
#include "gui/test_form.h"
#include "gui/test_form_parts.h"

namespace orvo {

QLayout* TTestForm::MakeExternalRow(QWidget* Page) {
  auto* Row = new QHBoxLayout;
  Edit_External = new QLineEdit(Page);
  Edit_External->setObjectName("Edit_External");
  Edit_External->setPlaceholderText("a command with {train} and {out}");
  Edit_External->setToolTip(
      "A command of your own run after every recognition, through /bin/sh as orvo-run "
      "--external runs it: {train} becomes a folder holding the saved train, {out} the results "
      "file it is to write; what it writes is scored beside the chain");
  SE_ExternalTimeout = new QDoubleSpinBox(Page);
  SE_ExternalTimeout->setObjectName("SE_ExternalTimeout");
  SE_ExternalTimeout->setRange(0, 86400);
  SE_ExternalTimeout->setDecimals(0);
  SE_ExternalTimeout->setSuffix(" s");
  SE_ExternalTimeout->setSpecialValueText("from the train");
  SE_ExternalTimeout->setToolTip(
      "The command's time limit; \"from the train\": a minute and a "
      "tenth of a second a frame of the longer channel");
  StopExternalBtn = MakeButton("StopExternalBtn", "Stop", Page);
  StopExternalBtn->setToolTip("End the external algorithm's command now");
  StopExternalBtn->setEnabled(false);
  connect(StopExternalBtn, &QPushButton::clicked, this, &TTestForm::StopExternal);
  Row->addWidget(new QLabel("External algorithm:", Page));
  Row->addWidget(Edit_External, 1);
  Row->addWidget(new QLabel("Time limit:", Page));
  Row->addWidget(SE_ExternalTimeout);
  Row->addWidget(StopExternalBtn);
  return Row;
}

void TTestForm::AddExternalSections() {
  // Under each tab's own tables, hidden until an external algorithm runs.
  ExternalCompare = new TExternalComparison(Comparison);
  Comparison->layout()->addWidget(ExternalCompare);
  ExternalAlarms = new TExternalAlarms(Alarms);
  Alarms->layout()->addWidget(ExternalAlarms);
}

bool TTestForm::RefusedForExternal(const char* Command) {
  if (!FExternalRunning) return false;
  ShowStatus(std::string(Command) + " refused: the external algorithm is still running");
  return true;
}

void TTestForm::ClearExternal() {
  FExternal.reset();
  FExternalAsked = false;
  ExternalCompare->Clear();
  ExternalAlarms->Clear();
}

void TTestForm::AskForExternal() {
  ClearExternal();
  FExternalAsked = !Edit_External->text().trimmed().isEmpty();
}

void TTestForm::ExternalAfterChains() {
  if (!std::exchange(FExternalAsked, false) || FClosing) return;
  // Once the controller has shown what the chains came to.
  QMetaObject::invokeMethod(this, &TTestForm::StartExternal, Qt::QueuedConnection);
}

void TTestForm::StartExternal() {
  if (FClosing || FExternalRunning || FController->WorkersAlive()) return;
  const std::string Command = Edit_External->text().trimmed().toStdString();
  const double Timeout = ExternalTimeoutSeconds(*FController, SE_ExternalTimeout->value());
  FStatusBeforeExternal = FStatus;
  // As the runner refuses such a command: what it would write could not be found.
  if (Command.find("{out}") == std::string::npos) {
    TExternalRun Refused;
    Refused.Command = Command;
    Refused.Status = "failed: no {out} in the command: the file it writes its results to";
    return ExternalEnded(std::move(Refused));
  }
  FExternalRunning = true;
  CommandsChanged(FController->CanGenerate(), FController->CanRecognize());
  FExportAllowed = Comparison->ExportButton()->isEnabled();
  Comparison->ExportButton()->setEnabled(false);
  StopExternalBtn->setEnabled(true);
  ExternalCompare->ShowRunning(QString::fromStdString(Command));
  ExternalAlarms->ShowRunning(QString::fromStdString(Command));
  ShowStatus(FStatusBeforeExternal.toStdString() + "; External algorithm: running");
  GlobalLog("External algorithm started: " + Command);
  // The worker only reads the train, which no command changes until it has ended; its result
  // comes back as a queued call (dropped, should the window be gone by then).
  const TPipelineController& Train = *FController;
  FExternalWorker = std::jthread([this, &Train, Command, Timeout](std::stop_token Stop) {
    auto Run = std::make_shared<TExternalRun>(RunExternal(
        Train, Command, Timeout, TAlarmSettings{}, [Stop] { return Stop.stop_requested(); }));
    QMetaObject::invokeMethod(
        this, [this, Run] { ExternalEnded(std::move(*Run)); }, Qt::QueuedConnection);
  });
}

void TTestForm::StopExternal() {
  if (FExternalWorker.joinable()) FExternalWorker.request_stop();
}

void TTestForm::JoinExternal() {
  if (!FExternalWorker.joinable()) return;
  FExternalWorker.request_stop();
  FExternalWorker.join();
}

void TTestForm::ExternalEnded(TExternalRun Run) {
  if (FExternalWorker.joinable()) FExternalWorker.join();  // it has posted its last
  const bool Ran = std::exchange(FExternalRunning, false);
  StopExternalBtn->setEnabled(false);
  if (Ran) Comparison->ExportButton()->setEnabled(FExportAllowed);
  // What the command wrote, then its fate, as the runner puts them on stderr.
  std::vector<TLogEntry> Lines;
  for (std::string& Line : ExternalOutputLines(Run.Output))
    Lines.push_back({std::move(Line), etLog});
  Lines.push_back({"External algorithm: " + Run.Status, Run.Ok() ? etLog : etWarning});
  if (const auto Log = GlobalErrorManager()) Log->LogLines(std::move(Lines));
  FExternal = std::move(Run);
  if (FClosing) return;
  const TRunComparison BuiltIn = CompareRun(*FController, FController->Task[0].CircleMethod);
  ExternalCompare->ShowRun(*FExternal, FController->GroundTruth() ? &BuiltIn : nullptr);
  ExternalAlarms->ShowRun(*FExternal);
  ShowStatus(FStatusBeforeExternal.toStdString() + "; " +
             ExternalStatusText(*FExternal).toStdString());
  CommandsChanged(FController->CanGenerate(), FController->CanRecognize());
}

TJson TTestForm::ExternalMembers() const {
  TJson Members = TJson::object();
  if (FExternal) Members["external"] = ExternalJson(*FExternal);
  return Members;
}

}  // namespace orvo
