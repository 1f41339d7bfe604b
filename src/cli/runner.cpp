#include "cli/runner.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <fstream>

#include "cli/candidate_dump.h"
#include "cli/stop_signals.h"
#include "diagnostics/global_error_manager.h"
#include "pipeline/alarm_report.h"
#include "pipeline/compare_report.h"
#include "pipeline/run_report.h"
#include "emulator/emulator_thread.h"
#include "shell/file_access.h"
#include "shell/message_queue.h"
#include "shell/rounding.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// The runner shows nothing; it only needs the status line for its error output, and the end of
// each channel's speed stage for the candidate tables.
class TRunnerView : public TPipelineView {
 public:
  void ShowStatus(const std::string& Text) override { Status = Text; }
  void StageEnded(int Channel, TStage Stage, bool Succeeded) override {
    if (Succeeded && Stage == stSpeed && OnSpeedDone) OnSpeedDone(Channel);
  }
  std::string Status;
  std::function<void(int)> OnSpeedDone;
};

// Handles stage messages until Done() holds.
template <class F>
void PumpUntil(TMessageQueueWindow& Queue, F Done) {
  while (!Done()) Queue.ProcessMessages(std::chrono::milliseconds(20));
}

// Generation, then the recognition chain up to the requested stage; a stop signal ends the wait.
void RunStages(TPipelineController& C, TMessageQueueWindow& Queue, const TRunOptions& Options) {
  PumpUntil(Queue, [&] {
    return StopSignal() || ((C.StageSucceeded(0, stEmul) || !C.Failure(0).empty()) &&
                            (C.StageSucceeded(1, stEmul) || !C.Failure(1).empty()));
  });
  if (Options.Until > stEmul && !StopSignal() && C.CanRecognize() && C.Button1Click())
    PumpUntil(Queue, [&] { return StopSignal() || (C.ChainEnded(0) && C.ChainEnded(1)); });
}

void PrintSummary(const TPipelineController& C, std::ostream& Out) {
  for (int c = 0; c < 2; ++c) {
    const TTaskResults& T = C.Task[c];
    Out << Format("channel %d (%c): %d frames, average speed %.2f, maximum speed %.2f, %zu ideal "
                  "wheels, %d wheels\n",
                  c, c == 0 ? 'L' : 'R', T.FramesCount, T.AverageSpeed, T.MaximumSpeed,
                  C.IdealWheels(c).size(), T.Wheels ? T.Wheels->Count() : 0);
  }
}

}  // namespace

int RunPipeline(const TRunOptions& Options, TStageWorkerFactory& Factory, std::ostream& Out,
                std::ostream& Err) {
  TRunnerView View;
  TPipelineController* Controller = nullptr;
  TMessageQueueWindow Queue([&](unsigned Msg, PTrainMassageInfo Info) {
    if (Msg != WM_STAGE_PROGRESS && Controller) Controller->HandleMessage(Msg, std::move(Info));
  });
  SetProgressWindow(&Queue);
  SetMainWindow(&Queue);
  int Code = kExitOk;
  const auto Started = std::chrono::steady_clock::now();
  {
    TPipelineController C(Factory, View);
    Controller = &C;
    // The candidate tables are made on this thread while the channel's next stage has not yet
    // touched its video.
    std::array<std::string, 2> DumpFailure;
    if (!Options.DumpCandidatesDir.empty())
      View.OnSpeedDone = [&](int c) {
        try {
          WriteCandidateTable(Options.DumpCandidatesDir, C.Task[c], Options.Detection);
        } catch (const std::exception& E) {
          DumpFailure[c] = Format("Candidate table of channel %c not written: %s",
                                  c == 0 ? 'L' : 'R', E.what());
        }
      };
    C.SetLastStage(Options.Until);
    C.SetScene(Options.Scene);
    const uint32_t Left = Options.Seed ? *Options.Seed : TimeOfDaySeed();
    const uint32_t Right = Options.SeedRight ? *Options.SeedRight : Left;
    if (!C.MakeBtnClick(Options.Speed, Options.Wagons, Left, Right)) {
      Err << "orvo-run: " << View.Status << "\n";
      Code = kExitFailed;
    } else if (RunStages(C, Queue, Options); !StopSignal()) {
      for (int c = 0; c < 2; ++c)
        if (!C.StageSucceeded(c, Options.Until)) {
          Err << "orvo-run: "
              << (C.Failure(c).empty() ? Format("channel %d did not reach the last stage", c)
                                       : C.Failure(c))
              << "\n";
          Code = kExitFailed;
        }
      for (const std::string& Failure : DumpFailure)
        if (!Failure.empty()) {
          Err << "orvo-run: " << Failure << "\n";
          Code = kExitFailed;
        }
      PrintSummary(C, Out);
      try {
        TJson Comparison;
        std::optional<TRunComparison> Compared;
        if (Options.Compare || !Options.SummaryFile.empty()) Compared = CompareRun(C);
        const TRunAlarms Alarms = RunAlarms(C, Compared ? &*Compared : nullptr);
        if (Options.Until == stDiameter) Out << AlarmSummaryLine(Alarms) << "\n";
        if (Compared) {
          const TRunComparison& R = *Compared;
          if (Options.Compare) {
            Out << ComparisonTable(R);
            Comparison = ComparisonJson(R);
            AddAlarmScore(Comparison, Alarms);  // its last member: the alarms against the faults
          }
          if (!Options.SummaryFile.empty()) {
            const double Seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
            WriteFileAtomically(Options.SummaryFile,
                                SweepRow(Options.Speed, Options.Wagons, Left, R, Seconds) + "\n");
          }
        }
        if (!Options.JsonFile.empty()) {
          TJson Document = RunDocument(C, Comparison);
          AddAlarmMembers(Document, Alarms);
          WriteFileAtomically(Options.JsonFile, JsonText(Document) + "\n");
        }
        if (!Options.TablesDir.empty()) {
          WriteRunTables(Options.TablesDir, C);
          WriteAlarmTables(Options.TablesDir, Alarms);
        }
        if (!Options.FramesDir.empty()) WriteRunFrames(Options.FramesDir, Options.FrameStep, C);
        if (!Options.ImagesDir.empty()) WriteAverageImages(Options.ImagesDir, C);
      } catch (const std::exception& E) {
        Err << "orvo-run: " << E.what() << "\n";
        Code = kExitFailed;
      }
    }
    // A stop signal before the outputs leaves them all unwritten; one that comes while they are
    // written lets them finish (each file is renamed into place whole). Then the workers are
    // asked to stop and waited for.
    if (const int Signal = StopSignal()) {
      Code = StopExitCode(Signal);
      Err << "orvo-run: " << StopLogText(Signal) << "\n";
      GlobalLog(StopLogText(Signal), etWarning);
    }
    C.RequestStopAll();
    PumpUntil(Queue, [&] { return C.AllWorkersFinished(); });
    C.Shutdown();
    View.OnSpeedDone = nullptr;
    Controller = nullptr;
  }
  SetProgressWindow(nullptr);
  SetMainWindow(nullptr);
  return Code;
}

}  // namespace orvo
