/*
 * Drives the pipeline controller, or one stage worker by itself, on the calling thread. Workers
 * post their messages to the main window, which is this code's queue for the length of a call; the
 * caller pumps that queue until a condition holds or the interrupt check asks for a stop. Each
 * entry point takes the pipeline lock first and installs its queue second, since the main window
 * is one for the whole process. Failures leave as exceptions with the controller's or the stage's
 * text.
 */
#include "python/module_train.h"

#include <chrono>
#include <optional>
#include <stdexcept>

#include "diameter/circle_workspace.h"
#include "emulator/emulator_thread.h"
#include "pipeline/alarm_report.h"
#include "pipeline/compare_report.h"
#include "pipeline/program_version.h"
#include "pipeline/run_report.h"
#include "shell/stage_messages.h"

namespace orvo {

namespace {

// The controller's messages go to this train's queue while it is used.
class TMainWindowScope {
 public:
  explicit TMainWindowScope(TMessageWindow& Queue) {
    SetProgressWindow(nullptr);  // no progress is shown: the stages' reports return at once
    SetMainWindow(&Queue);
  }
  // Runs before the pipeline lock is released, because every user declares the scope after its
  // lock guard. In the other order this could clear the window that the next holder has just set.
  ~TMainWindowScope() { SetMainWindow(nullptr); }
};

}  // namespace

std::mutex& ModulePipelineLock() {
  static std::mutex Lock;
  return Lock;
}

TModuleTrain::TModuleTrain() {
  // The handler tests FController because the queue exists before the controller does. It captures
  // this, so a train must stay at one address; Generate and Open therefore hand it out by pointer.
  FQueue = std::make_unique<TMessageQueueWindow>([this](unsigned Msg, PTrainMassageInfo Info) {
    if (Msg != WM_STAGE_PROGRESS && FController) FController->HandleMessage(Msg, std::move(Info));
  });
  FController = std::make_unique<TPipelineController>(FFactory, FView);
}

TModuleTrain::~TModuleTrain() {
  // No worker outlives a call; the controller joins any that would.
  FController.reset();
  FQueue.reset();
}

void TModuleTrain::PumpUntil(const std::function<bool()>& Done,
                             const TInterruptCheck& Interrupted) {
  TPipelineController& C = *FController;
  // Done is tested before the first wait, so a condition that already holds returns without
  // handling a message. An empty Interrupted makes the wait one that cannot be broken off.
  while (!Done()) {
    FQueue->ProcessMessages(std::chrono::milliseconds(20));
    if (Interrupted && Interrupted()) {
      // The workers end at their stop requests; their completion messages join them. The
      // train keeps its frames (Shutdown would free them).
      C.RequestStopAll();
      while (!C.AllWorkersFinished()) FQueue->ProcessMessages(std::chrono::milliseconds(20));
      // Handles what was still queued when the last worker finished, so that the next call's pump
      // starts without messages of the stopped run.
      while (FQueue->ProcessMessages() > 0) {
      }
      throw EModuleInterrupted();
    }
  }
}

std::unique_ptr<TModuleTrain> TModuleTrain::Generate(const TRunOptions& Options,
                                                     const TInterruptCheck& Interrupted) {
  std::unique_ptr<TModuleTrain> Train(new TModuleTrain());
  TPipelineController& C = *Train->FController;
  const std::lock_guard<std::mutex> Guard(ModulePipelineLock());
  const TMainWindowScope Scope(*Train->FQueue);
  C.SetScene(Options.Scene);
  // The runner's seeds: the time of day without --seed, the left seed without --seed-right.
  const uint32_t Left = Options.Seed ? *Options.Seed : TimeOfDaySeed();
  const uint32_t Right = Options.SeedRight ? *Options.SeedRight : Left;
  if (!C.MakeBtnClick(Options.Speed, Options.Wagons, Left, Right))
    throw std::runtime_error(Train->FView.Status);
  // A failed channel counts as ended, so one failure neither hangs the wait nor cuts the other
  // channel short.
  Train->PumpUntil(
      [&] {
        return (C.StageCompleted(0, stEmul) || !C.Failure(0).empty()) &&
               (C.StageCompleted(1, stEmul) || !C.Failure(1).empty());
      },
      Interrupted);
  Train->PumpUntil([&] { return C.AllWorkersFinished(); }, {});
  for (int c = 0; c < 2; ++c)
    if (!C.StageSucceeded(c, stEmul)) throw std::runtime_error(C.Failure(c));
  return Train;
}

std::unique_ptr<TModuleTrain> TModuleTrain::Open(TLoadedTrain Loaded) {
  std::unique_ptr<TModuleTrain> Train(new TModuleTrain());
  const std::lock_guard<std::mutex> Guard(ModulePipelineLock());
  const TMainWindowScope Scope(*Train->FQueue);
  if (!Train->FController->OpenTrain(std::move(Loaded)))
    throw std::runtime_error(Train->FView.Status);
  return Train;
}

TJson TModuleTrain::Run(TStage Until, TCircleMethod Method, bool Compare,
                        const TInterruptCheck& Interrupted) {
  TPipelineController& C = *FController;
  const std::lock_guard<std::mutex> Guard(ModulePipelineLock());
  const TMainWindowScope Scope(*FQueue);
  if (Until >= stDiameter) BuildCircleWorkspace();  // once for the process, kept to its end
  C.SetLastStage(Until);
  for (int c = 0; c < 2; ++c) C.Task[c].CircleMethod = Method;
  if (Until == stEmul) {
    C.ForgetRecognition();
  } else {
    if (!C.Button1Click()) throw std::runtime_error(FView.Status);
    PumpUntil([&] { return C.ChainEnded(0) && C.ChainEnded(1); }, Interrupted);
    PumpUntil([&] { return C.AllWorkersFinished(); }, {});
  }
  std::optional<TRunComparison> Compared;
  if (Compare) Compared = CompareRun(C, Method);
  // The comparison feeds the alarms and both feed the document, hence this order. Without Compare
  // the alarms get a null pointer.
  const TRunAlarms Alarms = RunAlarms(C, Compared ? &*Compared : nullptr);
  TJson Document = RunDocument(
      C, Compared ? ComparisonMemberJson(C.GroundTruth(), *Compared, Alarms) : TJson(nullptr));
  AddAlarmMembers(Document, Alarms);
  return VersionedRunDocument(Document);
}

TStageEnd RunStageAlone(TStage Stage, TTaskResults& Task, const TInterruptCheck& Interrupted) {
  const std::lock_guard<std::mutex> Guard(ModulePipelineLock());
  std::optional<TStageEnd> End;
  TMessageQueueWindow Queue([&](unsigned Msg, PTrainMassageInfo Info) {
    if (Msg == WM_STAGE_DONE)
      End = TStageEnd{true, Info->Outcome,
                      Info->Outcome == soDone ? std::string() : Info->LogMessage, -1.0};
  });
  const TMainWindowScope Scope(Queue);
  TDefaultStageFactory Factory;
  // Declared after Task's queue, scope and factory, so the worker is destroyed before any of them
  // on every way out.
  std::unique_ptr<TStageWorker> Worker;
  if (Stage == stDiameter) BuildCircleWorkspace();  // once for the process, kept to its end
  if (Stage == stAvg)
    Worker = Factory.CreateAverage(&Task);
  else if (Stage == stSpeed)
    Worker = Factory.CreateSpeed(&Task);
  else if (Stage == stRecognize)
    Worker = Factory.CreateRecognition(&Task);
  else if (Stage == stDiameter)
    Worker = Factory.CreateDiameter(&Task);
  else
    throw std::logic_error("RunStageAlone: no generation alone");
  // End is filled by the queue's handler above, on this thread, when ProcessMessages delivers
  // WM_STAGE_DONE; other messages are dropped.
  while (!End) {
    Queue.ProcessMessages(std::chrono::milliseconds(20));
    if (Interrupted && Interrupted()) {
      Worker->Terminate();
      while (!Worker->Finished()) Queue.ProcessMessages(std::chrono::milliseconds(20));
      Worker->WaitFor();
      throw EModuleInterrupted();
    }
  }
  Worker->WaitFor();
  return *End;
}

}  // namespace orvo
