#include "cli/runner.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "cli/candidate_dump.h"
#include "cli/run_progress.h"
#include "diagnostics/global_error_manager.h"
#include "emulator/emulator_thread.h"
#include "emulator/virtual_train.h"
#include "pipeline/alarm_report.h"
#include "pipeline/compare_report.h"
#include "pipeline/external_run.h"
#include "pipeline/run_outputs.h"
#include "pipeline/run_report.h"
#include "pipeline/scored_results.h"
#include "pipeline/sweep_rows.h"
#include "shell/file_access.h"
#include "shell/message_queue.h"
#include "shell/rounding.h"
#include "shell/stop_signals.h"
#include "shell/text_format.h"
#include "trainio/saved_train.h"

namespace orvo {

namespace {

// The runner shows no window; it needs the status line for its error output, the end of each
// channel's speed stage for the candidate tables, and the stages' starts and ends for its stage
// lines on a terminal.
class TRunnerView : public TPipelineView {
 public:
  void ShowStatus(const std::string& Text) override { Status = Text; }
  void StageStarted(int Channel, TStage Stage) override {
    if (Progress) Progress->StageStarted(Channel, Stage);
  }
  void StageEnded(int Channel, TStage Stage, TStageOutcome Outcome, const std::string&) override {
    if (Progress) Progress->StageEnded(Channel, Stage, Outcome);
    if ((Outcome == soDone || Outcome == soNegative) && Stage == stSpeed && OnSpeedDone)
      OnSpeedDone(Channel);
  }
  std::string Status;
  std::function<void(int)> OnSpeedDone;
  TRunProgress* Progress = nullptr;
};

// Handles stage messages until Done() holds, redrawing the stage lines when there are any.
template <class F>
void PumpUntil(TMessageQueueWindow& Queue, F Done, TRunProgress* Progress = nullptr) {
  while (!Done()) {
    Queue.ProcessMessages(std::chrono::milliseconds(20));
    if (Progress) Progress->Update();
  }
}

// Checks before any work that every output can be written where the options put it: the
// --json and --summary files and the folders' files are files, FIFOs, devices or new names
// (CheckOutputFile), each folder is a folder or can be made, and --frames holds no frame of
// another run for Frames (when known). False with the refusal on Err.
bool OutputsWritable(const TRunOptions& O, const std::optional<std::array<int, 2>>& Frames,
                     std::ostream& Err) {
  const auto InFolder = [](const std::string& Dir, const std::vector<std::string>& Names) {
    if (Dir.empty()) return;
    CheckOutputFolder(Dir);
    std::error_code Ec;
    if (std::filesystem::is_directory(Dir, Ec))
      for (const std::string& Name : Names) CheckOutputFile(std::filesystem::path(Dir) / Name);
  };
  try {
    for (const std::string* File : {&O.JsonFile, &O.SummaryFile})
      if (!File->empty()) CheckOutputFile(*File);
    if (!O.SummaryFile.empty()) SummaryFileText(O.SummaryFile, "");  // a table to add rows to
    std::vector<std::string> Tables = RunTableFileNames();
    Tables.insert(Tables.end(), std::begin(kAlarmTableFiles), std::end(kAlarmTableFiles));
    InFolder(O.TablesDir, Tables);
    InFolder(O.ImagesDir, {std::begin(kAverageImageFiles), std::end(kAverageImageFiles)});
    InFolder(O.DumpCandidatesDir, {CandidateTableFileName("", 0), CandidateTableFileName("", 1)});
    InFolder(O.SaveTrainDir, {});
    InFolder(O.FramesDir, {});
    if (!O.FramesDir.empty() && Frames) CheckFramesFolder(O.FramesDir, *Frames, O.FrameStep);
    return true;
  } catch (const std::exception& E) {
    GlobalLog(E.what(), etError);
    Err << "orvo-run: " << E.what() << "\n";
    return false;
  }
}

// The frames the generator paints for the options' train, per channel; none when it would
// refuse the train.
std::optional<std::array<int, 2>> GeneratedFrames(const TRunOptions& O) {
  try {
    const int Frames = VirtualTrainFrameCount(dRight2Left, O.Wagons, O.Speed, O.Scene.SpeedEnd);
    return std::array<int, 2>{Frames, Frames};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Reads the folder's train and hands it to the controller; false with the reason on Err, also
// when --frames holds frames of another run than this train's.
bool OpenTrain(TPipelineController& C, const TRunOptions& Options, TRunnerView& View,
               std::ostream& Err) {
  try {
    if (C.OpenTrain(LoadTrain(Options.LoadTrainDir))) {
      std::array<int, 2> Frames{};
      for (int c = 0; c < 2; ++c) Frames[c] = C.Task[c].Video ? C.Task[c].Video->Count() : 0;
      return OutputsWritable(Options, Frames, Err);
    }
    Err << "orvo-run: " << View.Status << "\n";
  } catch (const std::exception& E) {
    GlobalLog(E.what(), etError);
    Err << "orvo-run: " << E.what() << "\n";
  }
  return false;
}

// An error out of the message loop ends the run here (false, the error on Err); the controller
// still stops and joins every worker when it goes.
// The stage lines, when shown, are taken away before it returns.
bool RunStages(TPipelineController& C, TMessageQueueWindow& Queue, const TRunOptions& Options,
               std::ostream& Err, std::string& SaveFailure, TRunProgress* Progress) {
  try {
    PumpUntil(
        Queue,
        [&] {
          return StopSignal() || ((C.StageCompleted(0, stEmul) || !C.Failure(0).empty()) &&
                                  (C.StageCompleted(1, stEmul) || !C.Failure(1).empty()));
        },
        Progress);
    // Saved once generated, before the chain starts on the frames.
    if (!Options.SaveTrainDir.empty() && C.StageSucceeded(0, stEmul) && C.StageSucceeded(1, stEmul))
      try {
        SaveTrain(Options.SaveTrainDir, C, Options.TrainFormat);
      } catch (const std::exception& E) {
        SaveFailure = E.what();
        GlobalLog(SaveFailure, etError);
      }
    if (Options.Until > stEmul && !StopSignal() && C.CanRecognize() && C.Button1Click())
      PumpUntil(
          Queue, [&] { return StopSignal() || (C.ChainEnded(0) && C.ChainEnded(1)); }, Progress);
    if (Progress) Progress->Clear();
    return true;
  } catch (const std::exception& E) {
    if (Progress) Progress->Clear();
    Err << "orvo-run: " << E.what() << "\n";
    return false;
  }
}

char Letter(int c) {
  return c == 0 ? 'L' : 'R';
}

int WagonsOf(const std::vector<TWheelData>& Wheels) {
  std::set<int> Cars;
  for (const TWheelData& W : Wheels)
    if (W.car > 0) Cars.insert(W.car);
  return static_cast<int>(Cars.size());
}

// How a stage of the channel ended, in a word or with its reason.
std::string StageText(const TPipelineController& C, int c, TStage s) {
  const TStageEnd& E = C.StageEnd(c, s);
  if (!E.Ended) return "not run";
  if (E.Outcome == soFailed) return "failed";
  if (E.Outcome == soStopped) return "stopped";
  if (E.Outcome == soNegative) return E.Text;
  return "done";
}

// The camera, the faults' size and the alarms' score of this run for its sweep row.
TSweepExtras SweepExtras(const TSceneOptions& S, const TRunAlarms& Alarms) {
  TSweepExtras X;
  X.Noise = S.Noise, X.Blur = S.Blur, X.Smear = S.Smear;
  std::set<int> Sizes;
  for (const TInjectedFault& F : S.Faults) Sizes.insert(F.Delta);
  if (S.FaultRate > 0) {
    if (S.FaultDeltaMin == S.FaultDeltaMax)
      Sizes.insert(S.FaultDeltaMin);
    else
      Sizes.insert(-1);
  }
  if (Sizes.size() == 1 && *Sizes.begin() >= 0)
    X.FaultDelta = std::to_string(*Sizes.begin());
  else if (!Sizes.empty())
    X.FaultDelta = S.FaultRate > 0 && S.Faults.empty()
                       ? Format("%d:%d", S.FaultDeltaMin, S.FaultDeltaMax)
                       : std::string("mixed");
  if (Alarms.Score) {
    X.AlarmsRaised = true;
    X.Faults = Alarms.Score->Total.Faults, X.Detected = Alarms.Score->Total.Detected;
    X.Missed = Alarms.Score->Total.Missed, X.FalseAlarms = Alarms.Score->Total.False;
    X.NotJudged = Alarms.Score->Total.NotJudged;
  }
  return X;
}

// "seeds: L 123456, R 123456", the seeds that repeat the run (from the clock too); a recording
// has none.
std::string SeedsLine(const TPipelineController& C, const TRunOptions& Options,
                      const std::array<uint32_t, 2>& Generated) {
  if (Options.LoadTrainDir.empty()) return Format("seeds: L %u, R %u", Generated[0], Generated[1]);
  if (!C.GroundTruth()) return "seeds: none (a recording)";
  return Format("seeds: L %u, R %u", C.Seeds()[0], C.Seeds()[1]);
}

void PrintSummary(const TPipelineController& C, std::ostream& Out) {
  for (int c = 0; c < 2; ++c) {
    const TTaskResults& T = C.Task[c];
    std::string Line = Format("channel %d (%c): ", c, Letter(c));
    Line += C.StageCompleted(c, stEmul)
                ? Format("%d frames, ideal %zu wheels in %d wagons", T.FramesCount,
                         C.IdealWheels(c).size(), WagonsOf(C.IdealWheels(c)))
                : "generation " + StageText(C, c, stEmul);
    // A speed stage that measured no motion has no average speed: "not measured".
    Line +=
        "; average speed " + (C.StageCompleted(c, stSpeed)
                                  ? MeasuredText(MeasuredIf(SpeedMeasured(C, c), T.AverageSpeed))
                                  : StageText(C, c, stSpeed));
    if (!C.StageCompleted(c, stRecognize))
      Line += "; recognised: " + StageText(C, c, stRecognize);
    else if (T.Recognition && !T.Recognition->Accepted())
      Line += Format("; recognised: nothing (result %d)", T.Recognition->Result);
    else
      Line += Format("; recognised %d wheels in %d wagons, maximum speed %.2f",
                     T.Wheels ? T.Wheels->Count() : 0,
                     T.Recognition ? T.Recognition->Wagons : WagonsOf(WheelsOf(T.Wheels.get())),
                     T.MaximumSpeed);
    Out << Line << "\n  stages:";
    for (int s = 0; s < 5; ++s)
      Out << (s ? ", " : " ") << kStageNames[s] << " " << StageText(C, c, static_cast<TStage>(s));
    Out << "\n";
  }
}

// The one stderr line of a channel whose run is not a success, empty when it is: the failed
// stage with its error, or what came out negative (no motion, a train not accepted).
std::string ChannelProblem(const TPipelineController& C, int c, TStage Until) {
  if (const std::optional<TStage> Failed = C.FailedStage(c))
    return Format("channel %c, %s: %s", Letter(c), kStageNames[*Failed],
                  C.StageEnd(c, *Failed).Text.c_str());
  std::vector<std::string> Parts;
  for (int s = 0; s <= Until; ++s) {
    const TStageEnd& E = C.StageEnd(c, static_cast<TStage>(s));
    if (!E.Ended) {
      Parts.push_back(Format("%s did not run", kStageNames[s]));
      break;
    }
    if (E.Outcome != soNegative) continue;
    const TTaskResults& T = C.Task[c];
    if (s == stRecognize)
      Parts.push_back(
          Format("train not recognised (result %d)", T.Recognition ? T.Recognition->Result : 4));
    else
      Parts.push_back(E.Text);
  }
  if (Parts.empty()) return "";
  std::string Line = Format("channel %c: ", Letter(c));
  for (size_t i = 0; i < Parts.size(); ++i) Line += (i ? "; " : "") + Parts[i];
  return Line;
}

// Per channel: result code, wheels, wagons and the chosen detection settings, the values of the
// JSON's "recognition" member.
void PrintRecognitionResult(const TPipelineController& C, std::ostream& Out) {
  for (int c = 0; c < 2; ++c) {
    const std::optional<TRecognitionOutcome>& R = C.Task[c].Recognition;
    if (!R) {
      Out << Format("result %c: recognition not run\n", Letter(c));
      continue;
    }
    Out << Format(
        "result %c: result %d, wheels %d, wagons %d, lines %d, mode %s, width %s, "
        "correlation %s\n",
        Letter(c), R->Result, R->Axles, R->Wagons, R->Lines, SummationModeName(R->Mode),
        JsonText(JsonNumber(R->Width)).c_str(), JsonText(JsonNumber(R->Correlation)).c_str());
  }
}

// --strict: the stderr line of each channel that is not fully recognised, with its reasons
// ("orvo-run: channel R: not fully recognised: wagon types: counted …"), or that a train without
// ground truth has no verdict. True when both channels are fully recognised.
bool StrictVerdict(const TPipelineController& C, const TRunComparison& R, std::ostream& Err) {
  if (!C.GroundTruth()) {
    Err << "orvo-run: --strict: no verdict without ground truth (a recording)\n";
    return false;
  }
  bool Full = true;
  for (int c = 0; c < 2; ++c) {
    const std::string Reasons = R.Channel[c].ReasonsText();
    if (Reasons.empty()) continue;
    Err << "orvo-run: channel " << Letter(c) << ": not fully recognised: " << Reasons << "\n";
    Full = false;
  }
  return Full;
}

// What the run's outputs score: the station's chain in the controller, or the results read by
// --score, whose channels stand for the chain's (the chain does not run then).
struct TScoring {
  const TPipelineController& C;
  const TRunOptions& O;
  std::optional<TScoredResults> Scored;
  TIdealTrain Ideal;
  TRunComparison Compare() const {
    return Scored ? CompareScored(Ideal, *Scored) : CompareRun(C, O.CircleMethod);
  }
  TRunAlarms Alarms(const TRunComparison* R, const TAlarmSettings& Settings) const {
    return Scored ? ScoredAlarms(Ideal, *Scored, R, Settings) : RunAlarms(C, R, Settings);
  }
};

// Reads the --score file for the opened train; false with the refusal on Err.
bool ReadResults(TScoring& S, std::ostream& Err) {
  try {
    S.Scored = ReadScoredResults(S.O.ScoreFile);
    S.Ideal = IdealTrainOf(S.C);
    return true;
  } catch (const std::exception& E) {
    GlobalLog(E.what(), etError);
    Err << "orvo-run: " << E.what() << "\n";
    return false;
  }
}

// The one stderr line of a scored channel that did not come to every result the chain's would,
// empty when it did: no motion measured, no wheels found, wheels without diameters and
// temperatures.
std::string ScoredProblem(const TScoredChannel& R, int c) {
  std::vector<std::string> Parts;
  if (!R.AverageSpeed) Parts.push_back("no motion measured");
  if (R.Wheels.empty())
    Parts.push_back("no wheels found");
  else if (!R.Measured)
    Parts.push_back("wheels not measured (a wheel without Y, R, WheelTemp or BuksaTemp)");
  std::string Line;
  for (size_t i = 0; i < Parts.size(); ++i) Line += (i ? "; " : "") + Parts[i];
  return Line.empty() ? Line : Format("channel %c: ", Letter(c)) + Line;
}

void PrintScoredSummary(const TPipelineController& C, const TScoredResults& R,
                        const std::string& File, std::ostream& Out) {
  for (int c = 0; c < 2; ++c) {
    const TScoredChannel& S = R.Channel[c];
    Out << Format("channel %d (%c): %d frames, ideal %zu wheels in %d wagons; average speed ", c,
                  Letter(c), C.Task[c].FramesCount, C.IdealWheels(c).size(),
                  WagonsOf(C.IdealWheels(c)))
        << MeasuredText(S.AverageSpeed)
        << Format("; scored %zu wheels in %d wagons%s\n", S.Wheels.size(), WagonsOf(S.Wheels),
                  S.Measured || S.Wheels.empty() ? "" : ", not measured");
  }
  Out << "  scored: " << PrintableName(File) << "\n";
}

// --external: the command run on the train once the chain has ended. Its output goes to Err, each
// line marked, and a status other than ok is an error line of its own.
TExternalRun RunExternalCommand(const TPipelineController& C, const TRunOptions& O,
                                std::ostream& Err) {
  const TExternalRun Run = RunExternal(C, O.External, ExternalTimeoutSeconds(C, O.ExternalTimeout),
                                       O.Alarms, [] { return StopSignal() != 0; });
  for (const std::string& Line : ExternalOutputLines(Run.Output)) Err << Line << "\n";
  if (!Run.Ok()) {
    Err << "orvo-run: external: " << Run.Status << "\n";
    GlobalLog("External algorithm: " + Run.Status, etWarning);
  }
  return Run;
}

// The external algorithm's part of a sweep row, its alarms judged at the row's scale of the
// alarm limits.
void AddExternalExtras(TSweepExtras& X, const TExternalRun& Run, const TPipelineController& C,
                       const TRunOptions& O) {
  X.ExternalStatus = StatusReason(Run.Status);
  X.ExternalSeconds = Run.Seconds;
  if (!Run.Score) return;
  X.External = &Run.Score->Comparison;
  const TRunAlarms Alarms = O.AlarmScales.empty()
                                ? Run.Score->Alarms
                                : ScoredAlarms(IdealTrainOf(C), *Run.Results, X.External,
                                               ScaledAlarmSettings(O.Alarms, X.AlarmScale));
  if (const std::optional<TAlarmEvaluation>& S = Alarms.Score) {
    X.ExternalAlarmsRaised = true;
    X.ExtDetected = S->Total.Detected, X.ExtMissed = S->Total.Missed;
    X.ExtFalseAlarms = S->Total.False, X.ExtNotJudged = S->Total.NotJudged;
  }
}

}  // namespace

int RunPipeline(const TRunOptions& Options, TStageWorkerFactory& Factory, std::ostream& Out,
                std::ostream& Err, const TRunDisplay& Display) {
  TRunnerView View;
  TPipelineController* Controller = nullptr;
  TMessageQueueWindow Queue([&](unsigned Msg, PTrainMassageInfo Info) {
    if (Msg != WM_STAGE_PROGRESS && Controller) Controller->HandleMessage(Msg, std::move(Info));
  });
  // The runner has no progress window: without stage lines the stages' progress reports go
  // nowhere, with them they are recorded as they come; either way they return at once instead
  // of waiting, report after report, for this thread to handle them.
  std::optional<TRunProgress> Progress;
  if (Display.Terminal) Progress.emplace(*Display.Terminal, Display.Columns);
  View.Progress = Progress ? &*Progress : nullptr;
  SetProgressWindow(View.Progress);
  SetMainWindow(&Queue);
  int Code = kExitOk;
  const auto Started = std::chrono::steady_clock::now();
  {
    TPipelineController C(Factory, View);
    Controller = &C;
    TScoring Scoring{C, Options, std::nullopt, {}};
    // The candidate tables are made on this thread while the channel's next stage has not yet
    // touched its video.
    std::array<std::string, 2> DumpFailure;
    std::array<bool, 2> Dumped = {false, false};
    std::string SaveFailure;
    if (!Options.DumpCandidatesDir.empty())
      View.OnSpeedDone = [&](int c) {
        Dumped[c] = true;
        try {
          WriteCandidateTable(Options.DumpCandidatesDir, C.Task[c], Options.Detection);
        } catch (const std::exception& E) {
          DumpFailure[c] =
              Format("Candidate table of channel %c not written: %s", c == 0 ? 'L' : 'R', E.what());
        }
      };
    C.SetLastStage(Options.Until);
    for (int c = 0; c < 2; ++c) C.Task[c].CircleMethod = Options.CircleMethod;
    C.SetScene(Options.Scene);
    const uint32_t Left = Options.Seed ? *Options.Seed : TimeOfDaySeed();
    const uint32_t Right = Options.SeedRight ? *Options.SeedRight : Left;
    bool WritingOutputs = false;  // a stop signal from then on lets the outputs finish
    // A train refused for memory fails both channels' EMUL stage: the run goes on to its report,
    // one line per channel and the document. Any other refusal has nothing to report.
    if (!OutputsWritable(
            Options, Options.LoadTrainDir.empty() ? GeneratedFrames(Options) : std::nullopt, Err)) {
      Code = kExitFailed;  // refused before any work
    } else if (!Options.LoadTrainDir.empty() && !OpenTrain(C, Options, View, Err)) {
      Code = kExitFailed;  // the folder's fault is on Err
    } else if (Options.LoadTrainDir.empty() &&
               !C.MakeBtnClick(Options.Speed, Options.Wagons, Left, Right) && !C.FailedStage(0) &&
               !C.FailedStage(1)) {
      Err << "orvo-run: " << View.Status << "\n";
      Code = kExitFailed;
    } else if (Options.ScoreFile.empty() &&
               !RunStages(C, Queue, Options, Err, SaveFailure, View.Progress)) {
      Code = kExitFailed;
    } else if (!Options.ScoreFile.empty() && !ReadResults(Scoring, Err)) {
      Code = kExitFailed;
    } else if (!StopSignal()) {
      WritingOutputs = true;
      if (!SaveFailure.empty()) {
        Err << "orvo-run: " << SaveFailure << "\n";
        Code = kExitFailed;
      }
      // Exit 0 only when every requested stage came to its result on both channels.
      for (int c = 0; c < 2; ++c)
        if (const std::string Problem = Scoring.Scored
                                            ? ScoredProblem(Scoring.Scored->Channel[c], c)
                                            : ChannelProblem(C, c, Options.Until);
            !Problem.empty()) {
          Err << "orvo-run: " << Problem << "\n";
          Code = kExitFailed;
        }
      // A channel whose speed stage came to no result made no candidate table; an earlier run's
      // table for it would stand in the folder as this run's.
      for (int c = 0; c < 2; ++c) {
        if (Options.DumpCandidatesDir.empty() || Dumped[c]) continue;
        try {
          RemoveEarlierOutput(CandidateTableFileName(Options.DumpCandidatesDir, c));
        } catch (const std::exception& E) {
          DumpFailure[c] = E.what();
        }
      }
      for (const std::string& Failure : DumpFailure)
        if (!Failure.empty()) {
          Err << "orvo-run: " << Failure << "\n";
          Code = kExitFailed;
        }
      Out << SeedsLine(C, Options, {Left, Right}) << "\n";
      if (Scoring.Scored)
        PrintScoredSummary(C, *Scoring.Scored, Options.ScoreFile, Out);
      else
        PrintSummary(C, Out);
      if (Options.Result) PrintRecognitionResult(C, Out);
      try {
        TJson Comparison;
        std::optional<TRunComparison> Compared;
        if (Options.Compare || !Options.SummaryFile.empty() || Options.Strict)
          Compared = Scoring.Compare();
        if (Options.Strict && !StrictVerdict(C, *Compared, Err)) Code = kExitFailed;
        const TRunAlarms Alarms = Scoring.Alarms(Compared ? &*Compared : nullptr, Options.Alarms);
        if (Options.Until == stDiameter) Out << AlarmSummaryLine(Alarms) << "\n";
        std::optional<TExternalRun> External;
        if (!Options.External.empty()) {
          External = RunExternalCommand(C, Options, Err);
          Out << "external: " << External->Status
              << (External->Seconds ? Format(" in %.2f s", *External->Seconds) : std::string())
              << "\n";
          if (External->Score)
            Out << "external " << AlarmSummaryLine(External->Score->Alarms) << "\n";
          if (Options.Strict && !External->Ok()) {
            Err << "orvo-run: --strict: the external status is not ok\n";
            Code = kExitFailed;
          }
        }
        const TRunComparison* ExternalComparison =
            External && External->Score ? &External->Score->Comparison : nullptr;
        if (Compared) {
          const TRunComparison& R = *Compared;
          if (Options.Compare) {
            Out << (C.GroundTruth() ? ComparisonTable(R, ExternalComparison)
                                    : "comparison: no ground truth\n");
            Comparison = ComparisonMemberJson(C.GroundTruth(), R, Alarms);
          }
          // A sweep row compares with the ideal train: a recording has none to compare with.
          if (!Options.SummaryFile.empty() && !C.GroundTruth()) {
            Err << "orvo-run: --summary: no sweep row without ground truth (a recording)\n";
            Code = kExitFailed;
          } else if (!Options.SummaryFile.empty()) {
            const double Seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
            // An opened train is described by its train.json, not by the options.
            const bool Opened = !Options.LoadTrainDir.empty();
            // A scored channel that did not come to every result counts as not recognised.
            bool ScoredOk = true;
            if (Scoring.Scored)
              for (int c = 0; c < 2; ++c)
                ScoredOk = ScoredOk && ScoredProblem(Scoring.Scored->Channel[c], c).empty();
            const std::string Status = !Scoring.Scored ? SweepRunStatus(C)
                                       : ScoredOk      ? kStatusOk
                                                       : kStatusNotRecognised;
            // One row a scale of the alarm limits, each judged on this train's wheels.
            std::string Rows;
            for (const double Scale :
                 Options.AlarmScales.empty() ? std::vector<double>{1} : Options.AlarmScales) {
              TSweepExtras X =
                  SweepExtras(Opened ? C.Task[0].Scene : Options.Scene,
                              Options.AlarmScales.empty()
                                  ? Alarms
                                  : Scoring.Alarms(&R, ScaledAlarmSettings(Options.Alarms, Scale)));
              X.AlarmScale = Scale;
              if (External) AddExternalExtras(X, *External, C, Options);
              Rows += SweepRow(Opened ? C.GeneratedSpeed() : Options.Speed,
                               Opened ? C.GeneratedWagons() : Options.Wagons,
                               Opened ? C.Seeds()[0] : Left, R, Seconds, Status, X) +
                      "\n";
            }
            WriteFileAtomically(Options.SummaryFile, SummaryFileText(Options.SummaryFile, Rows));
          }
        }
        TRunOutputs Outputs{.TablesDir = Options.TablesDir,
                            .JsonFile = Options.JsonFile,
                            .Scored = Scoring.Scored ? &*Scoring.Scored : nullptr,
                            .ScoreFile = Options.ScoreFile,
                            .Comparison = Comparison};
        if (External) Outputs.Extra["external"] = ExternalJson(*External);
        WriteRunOutputs(C, Alarms, Outputs);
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
      Err << "orvo-run: " << StopLogText(Signal, WritingOutputs) << "\n";
      GlobalLog(StopLogText(Signal, WritingOutputs), etWarning);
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
