/*
 * Runs two channels side by side through a chain of five stages, each stage on a worker of its
 * own, and saves or opens trains on one further worker. A command checks that nothing is running,
 * resets the stage records and starts the first stage for both channels; from then on OnStageDone
 * joins the worker that reported, records its outcome and starts the channel's next stage. The
 * workers get pointers to the Task records, so commands and playback are refused while a worker
 * slot is occupied. A failure or stop ends the chain of its own channel, and the summary waits
 * until both chains have ended.
 */
#include "shell/pipeline_controller.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "diagnostics/global_error_manager.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"

namespace orvo {

namespace {

constexpr int kTabGeneration = 0;
constexpr int kTabVideo = 1;

char ChannelLetterOf(int c) {
  return c == 0 ? 'L' : 'R';
}

}  // namespace

// Zero stands both for a room of zero bytes and for limits that could not be read; a caller that
// must tell them apart has to look at Known in AvailableMemory.
uint64_t AvailableMemoryBytes() {
  const TMemoryRoom Room = AvailableMemory();
  return Room.Known ? Room.Bytes : 0;
}

// The view is called from the constructor already, so it must be ready for calls before the
// controller is built.
TPipelineController::TPipelineController(TStageWorkerFactory& Factory, TPipelineView& View)
    : FFactory(Factory), FView(View) {
  FView.SelectTab(kTabGeneration);
  UpdateCommands();
}

// The view is still called from here, since Shutdown ends in ClearVideo, which switches playback
// off and updates the commands. The view must therefore outlive the controller.
TPipelineController::~TPipelineController() {
  RequestStopAll();
  Shutdown();
}

// Gives the slot itself, not the worker, so that StartStage can fill it and FinishStage can empty
// it. The diameter stage leaves the switch and takes the last return, so there is a slot to return
// on every path.
std::unique_ptr<TStageWorker>& TPipelineController::WorkerRef(TStage Stage, int c) {
  switch (Stage) {
    case stEmul:
      return EmulThrd[c];
    case stAvg:
      return AvgThrd[c];
    case stSpeed:
      return SpeedThrd[c];
    case stRecognize:
      return WheelsThrd[c];
    case stDiameter:
      break;
  }
  return CircleThrd[c];
}

// An occupied slot counts as alive even when its thread has run to the end, because the slot is
// emptied on this side, in FinishStage or Shutdown. Commands thus stay refused until the worker's
// last message has been handled and its results are recorded.
bool TPipelineController::WorkersAlive() const {
  for (int c = 0; c < 2; ++c)
    if (EmulThrd[c] || AvgThrd[c] || SpeedThrd[c] || WheelsThrd[c] || CircleThrd[c]) return true;
  return false;
}

// Asks the workers themselves, the files worker included. It can be true while WorkersAlive is
// true as well: the threads are through, but their messages still wait to be handled.
bool TPipelineController::AllWorkersFinished() const {
  if (FilesThrd && !FilesThrd->Finished()) return false;
  for (int c = 0; c < 2; ++c)
    for (const auto* Ref :
         {&EmulThrd[c], &AvgThrd[c], &SpeedThrd[c], &WheelsThrd[c], &CircleThrd[c]})
      if (*Ref && !(*Ref)->Finished()) return false;
  return true;
}

// Only asks the workers to stop and does not wait. The slots stay occupied until each worker's
// message is handled or Shutdown joins it.
void TPipelineController::RequestStopAll(const std::string& Reason) {
  // The first reason is kept until a new command clears FStopping: a stop followed by Shutdown
  // still reports the reason of the stop. The test has to come before the flag is set.
  if (!FStopping) FStopReason = Reason;
  FStopping = true;
  if (FilesThrd) FilesThrd->Terminate();
  for (int c = 0; c < 2; ++c)
    for (auto* Ref : {&EmulThrd[c], &AvgThrd[c], &SpeedThrd[c], &WheelsThrd[c], &CircleThrd[c]})
      if (*Ref) (*Ref)->Terminate();
}

void TPipelineController::Shutdown() {
  // A worker blocked in a blocking send to this thread gives up on its stop request, so the
  // joins below never wait for a message this thread would have to handle.
  RequestStopAll();
  for (int c = 0; c < 2; ++c)
    for (auto* Ref : {&EmulThrd[c], &AvgThrd[c], &SpeedThrd[c], &WheelsThrd[c], &CircleThrd[c]})
      if (*Ref) {
        (*Ref)->WaitFor();
        Ref->reset();
      }
  if (FilesThrd) {
    FilesThrd->WaitFor();
    FilesThrd.reset();
  }
  // An opening worker writes into this train through a plain pointer, so it may be freed only
  // after the join above.
  FLoaded.reset();
  FFilesTask = TFilesTask::ftNone;
  // ClearVideo refuses while a worker slot is occupied or the files are busy, so it has to come
  // last.
  ClearVideo();
}

bool TPipelineController::CanGenerate() const {
  return !WorkersAlive() && !FilesBusy();
}

// An opened train passes as well as a generated one, because OpenTrain records the generation
// stage as done for both channels.
bool TPipelineController::CanRecognize() const {
  return CanGenerate() && Task[0].Video && Task[1].Video && StageSucceeded(0, stEmul) &&
         StageSucceeded(1, stEmul);
}

// File work does not block playback: an opening fills a train of its own, away from the videos
// shown. The left channel's frame count decides; DrawChannel checks the range of each channel.
bool TPipelineController::CanPlay() const {
  return !WorkersAlive() && FramesOf(0) > 0;
}

// Empty when nothing is running. The callers ask after CanGenerate has said no, which means that
// one of the two cases applies.
std::string TPipelineController::BusyRefusal(const char* Command) const {
  if (WorkersAlive())
    return Format("%s refused: the workers of the previous run are still running", Command);
  if (FilesBusy())
    return Format(
        "%s refused: %s", Command,
        FFilesTask == TFilesTask::ftSave ? "the train is being saved" : "a train is being opened");
  return std::string();
}

void TPipelineController::UpdateCommands() {
  FView.CommandsChanged(CanGenerate(), CanRecognize());
  FView.PlaybackAllowed(CanPlay());
}

// A chain ends by a failure, by a stop or by completing the last stage asked for. A channel
// between two stages has not ended.
bool TPipelineController::ChainEnded(int c) const {
  return !FFailure[c].empty() || StoppedStage(c) || StageCompleted(c, FLastStage);
}

namespace {

// The search follows the order of the stages, so the earliest one with this outcome is returned.
// Stages that have not ended are skipped, whatever their outcome field holds.
std::optional<TStage> StageWith(const std::array<TStageEnd, 5>& Ends, TStageOutcome Outcome) {
  for (int s = 0; s < 5; ++s)
    if (Ends[s].Ended && Ends[s].Outcome == Outcome) return static_cast<TStage>(s);
  return std::nullopt;
}

}  // namespace

std::optional<TStage> TPipelineController::FailedStage(int c) const {
  return StageWith(FStageEnd[c], soFailed);
}

std::optional<TStage> TPipelineController::StoppedStage(int c) const {
  return StageWith(FStageEnd[c], soStopped);
}

// A recognition result is required only when the chain reaches that stage; with an earlier last
// stage the stages' own outcomes are enough.
bool TPipelineController::ChannelSucceeded(int c) const {
  for (int s = 0; s <= FLastStage; ++s)
    if (!StageSucceeded(c, static_cast<TStage>(s))) return false;
  return FLastStage < stRecognize || (Task[c].Recognition && Task[c].Recognition->Accepted());
}

// A failure or a stop is reported alone, ahead of any results. Otherwise the parts are joined: 24
// axles and 6 wagons give "L 24 axles, 6 wagons", and a negative speed result puts its reason and
// a comma before the axles.
std::string TPipelineController::ChannelSummary(int c) const {
  std::string Out(1, ChannelLetterOf(c));
  if (const std::optional<TStage> Failed = FailedStage(c))
    return Out +
           Format(" failed in %s: %s", kStageNames[*Failed], StageEnd(c, *Failed).Text.c_str());
  if (const std::optional<TStage> Stopped = StoppedStage(c))
    return Out +
           Format(" stopped in %s: %s", kStageNames[*Stopped], StageEnd(c, *Stopped).Text.c_str());
  std::vector<std::string> Parts;
  if (StageEnd(c, stSpeed).Ended && StageEnd(c, stSpeed).Outcome == soNegative)
    Parts.push_back(StageEnd(c, stSpeed).Text);
  const TStageEnd& Recognize = StageEnd(c, stRecognize);
  if (Recognize.Ended && Recognize.Outcome == soNegative) {
    Parts.push_back("not recognised: " + Recognize.Text);
  } else if (Recognize.Ended) {
    Parts.push_back(Task[c].Recognition ? Format("%d axles, %d wagons", Task[c].Recognition->Axles,
                                                 Task[c].Recognition->Wagons)
                                        : std::string("recognised"));
  } else {
    Parts.push_back(Format("not recognised: the chain ended after %s", kStageNames[FLastStage]));
  }
  for (size_t i = 0; i < Parts.size(); ++i) Out += (i ? ", " : " ") + Parts[i];
  return Out;
}

std::string TPipelineController::RecognitionSummary() const {
  return "Recognition: " + ChannelSummary(0) + "; " + ChannelSummary(1);
}

// Called after every stage end, but shows one summary per recognition run: the first channel to
// end finds the other unfinished, the second clears the flag and reports both. After a generation
// the flag is off and nothing is shown.
void TPipelineController::ShowSummaryWhenBothEnded() {
  if (!FChainRunning || !ChainEnded(0) || !ChainEnded(1)) return;
  FChainRunning = false;
  FView.ShowStatus(RecognitionSummary());
}

// Ends of stages before From are kept. Starting at stAvg leaves the generation recorded as done,
// which CanRecognize needs for another run on the same train.
void TPipelineController::ResetStages(int c, int From) {
  FFailure[c].clear();
  for (int s = From; s < 5; ++s) FStageEnd[c][s] = TStageEnd{};
  ClearStageResults(Task[c]);
}

void TPipelineController::SetPlayback(bool On) {
  FPlayback = On;
  FView.SetPlayback(On);
}

// True means that the command was accepted. A stage that could not be started is reported through
// FailChannel, and the result is still true.
bool TPipelineController::MakeBtnClick(int Speed, int WagCount, std::optional<uint32_t> SeedLeft,
                                       std::optional<uint32_t> SeedRight) {
  if (!CanGenerate()) {
    FView.ShowStatus(BusyRefusal("Generation"));
    return false;
  }
  const uint64_t PerChannel = FFactory.VideoBytes(Speed, WagCount, FScene.SpeedEnd);
  // The videos of the present train are freed when the generation starts: they come back.
  uint64_t ComingBack = 0;
  // Two videos of 1,000 frames give back 2 x 1,000 x 153,600 = 307,200,000 bytes. The cast comes
  // before the product because 20,000 frames already make 3,072,000,000 bytes, more than a signed
  // 32-bit number holds.
  for (int c = 0; c < 2; ++c) ComingBack += static_cast<uint64_t>(FramesOf(c)) * kFrameBytes;
  // The estimate is per channel while the check takes both together, hence the doubling. It runs
  // before the records are reset, so the present videos survive a refusal.
  if (const auto Refusal =
          MemoryRefusal(2 * PerChannel, ComingBack, AvailableMemory(FMemoryReaders))) {
    for (int c = 0; c < 2; ++c) FailChannel(c, stEmul, *Refusal);
    FView.ShowStatus(*Refusal);
    return false;
  }
  FStopping = false;
  FChainRunning = false;
  SetPlayback(false);
  FView.ShowProgressWindow();
  FView.ClearScreens();
  for (int c = 0; c < 2; ++c) {
    TTaskResults& T = Task[c];
    T.RailLine = kRailLine;
    T.Diameter = kDiameter;
    T.Scene = FScene;
    T.ChannelNum = static_cast<uint8_t>(c);
    T.ChannelLetter = static_cast<char16_t>(ChannelLetterOf(c));
    ResetStages(c, stEmul);
    FIdeal[c].clear();
  }
  CurrentFrame = 0;
  FGeneratedSpeed = Speed;
  FGeneratedWagons = WagCount;
  FGroundTruth = true;
  // A channel without a seed takes the factory's, the same for both channels.
  const std::optional<uint32_t> Given[2] = {SeedLeft, SeedRight};
  // One call ahead of the loop gives both channels the same value. With seeds 7 and none and a
  // default of 42 the channels get 7 and 42; when both are given the factory is not asked and the
  // 0 goes unused.
  const uint32_t Default = SeedLeft && SeedRight ? 0 : FFactory.DefaultSeed();
  for (int c = 0; c < 2; ++c) FSeeds[c] = Given[c].value_or(Default);
  FView.ShowStatus("Generating the virtual train");
  for (int c = 0; c < 2; ++c) {
    // The maker refers to the loop variable and the parameters by reference. That holds because
    // StartStage calls it before returning and does not keep it.
    StartStage(stEmul, c, [&] {
      return FFactory.CreateEmulator(&Task[c], Speed, static_cast<uint8_t>(c), WagCount,
                                     TrainLength, FSeeds[c]);
    });
  }
  UpdateCommands();
  return true;
}

// The end of generation: both trains are there.
void TPipelineController::ShowGeneratedTrain(const char* Status) {
  FView.SelectTab(kTabVideo);
  FView.ShowIdealWheels(WheelGridTable(Task[0]), WheelGridTable(Task[1]));
  FView.SetTrackBarMax(FramesOf(0));
  FView.ShowStatus(Status);
  SetPlayback(true);
}

// Puts a loaded train where a generated one would be, with the generation stage marked as done, so
// that recognition and playback treat both alike. Both channels must bring a video, since its name
// and count are used at once.
bool TPipelineController::OpenTrain(TLoadedTrain Train) {
  if (!CanGenerate()) {
    FView.ShowStatus(BusyRefusal("Opening"));
    return false;
  }
  FStopping = false;
  SetPlayback(false);
  FView.ClearScreens();
  for (int c = 0; c < 2; ++c) {
    TLoadedChannel& L = Train.Channel[c];
    TTaskResults& T = Task[c];
    ResetStages(c, stEmul);
    ClearTask(T);
    T.RailLine = Train.RailLine;
    T.Diameter = Train.Diameter;
    T.Scene = Train.Scene;
    T.ChannelNum = static_cast<uint8_t>(c);
    T.ChannelLetter = static_cast<char16_t>(ChannelLetterOf(c));
    T.Video = std::move(L.Video);
    T.Video->FileName = VideoFileName(c);
    T.FramesCount = T.Video->Count();
    T.Wheels = std::make_unique<TWheelList>();
    // The task's list gets copies, because the speed stage empties it later while FIdeal keeps the
    // ideal wheels. The copying must come before L.Ideal is moved away below.
    for (const TWheelData& W : L.Ideal) T.Wheels->Add(W);
    T.Constructive = std::make_unique<TConstructiveList>();
    T.TrueTravel = std::move(L.TrueTravel);
    T.InjectedFaults = std::move(L.InjectedFaults);
    FIdeal[c] = std::move(L.Ideal);
    FStageEnd[c][stEmul] = TStageEnd{true, soDone, std::string(), 0.0};
  }
  CurrentFrame = 0;
  FGeneratedSpeed = Train.Speed;
  FGeneratedWagons = Train.Wagons;
  FSeeds = Train.Seeds;
  FGroundTruth = Train.GroundTruth;
  // A loop of its own, so that the view hears of the first channel only when both channels and the
  // train's parameters are in place.
  for (int c = 0; c < 2; ++c) FView.StageEnded(c, stEmul, soDone, std::string());
  ShowGeneratedTrain(FGroundTruth ? "Train opened" : "Recording opened: no ground truth");
  UpdateCommands();
  return true;
}

// True means that the saving has started; its outcome reaches the view later through FilesEnded.
bool TPipelineController::StartSave(const std::string& Where, TSaveBody Save) {
  return StartFiles(TFilesTask::ftSave, Where,
                    [Save = std::move(Save)](const TFilesProgress& Progress) { Save(Progress); });
}

bool TPipelineController::StartOpen(const std::string& Where, TLoadBody Load) {
  if (!CanGenerate()) {  // the train of a running opening stays where its worker writes it
    FView.ShowStatus(BusyRefusal("Opening"));
    return false;
  }
  // The worker fills a train of its own; the task records are untouched until it has ended.
  FLoaded = std::make_unique<TLoadedTrain>();
  // The plain pointer stays valid while the worker runs: FLoaded is released after the join, and
  // no second opening can replace it while this one is busy. If Load throws, nothing has been
  // assigned to the train.
  return StartFiles(TFilesTask::ftOpen, Where,
                    [Load = std::move(Load), Into = FLoaded.get()](const TFilesProgress& Progress) {
                      *Into = Load(Progress);
                    });
}

bool TPipelineController::StartFiles(TFilesTask Kind, const std::string& Where,
                                     TFilesWorker::TBody Body) {
  const bool Saving = Kind == TFilesTask::ftSave;
  if (!CanGenerate()) {
    FView.ShowStatus(BusyRefusal(Saving ? "Saving" : "Opening"));
    return false;
  }
  FStopping = false;
  FFilesTask = Kind;
  FFilesWhere = Where;
  FView.ShowProgressWindow();
  FView.ShowStatus((Saving ? "Saving the train to " : "Opening the train in ") + Where);
  try {
    FilesThrd = std::make_unique<TFilesWorker>(std::move(Body), !Saving);
  } catch (const std::exception& E) {  // no thread could be started
    // Undoes what was set for the start, so that the controller does not stay busy with a worker
    // that does not exist.
    FFilesTask = TFilesTask::ftNone;
    FLoaded.reset();
    const std::string Error = std::string(Saving ? "Save failed: " : "Open failed: ") + E.what();
    FView.ShowStatus(Error);
    GlobalLog(Error, etError);
    FView.FilesEnded(Kind, soFailed, Error);
    UpdateCommands();
    return false;
  }
  UpdateCommands();
  return true;
}

void TPipelineController::OnFilesDone(const TTrainMassageInfo& Info) {
  // After Shutdown has joined the files worker, a message of it still in the queue has nothing
  // left to finish.
  if (!FilesThrd) return;
  // Must be read before the worker is freed below. A stop request counts only together with a
  // failed outcome: a save that completed in spite of it is reported as saved.
  const bool Stopped = FilesThrd->Terminated() && Info.Outcome == soFailed;
  FilesThrd->WaitFor();
  FilesThrd.reset();
  const TFilesTask Kind = FFilesTask;
  // Cleared before the branches, because OpenTrain below refuses to work while the files are busy.
  FFilesTask = TFilesTask::ftNone;
  // Taken into a local, so the loaded train is freed on every path, also when it is not put in
  // place.
  const std::unique_ptr<TLoadedTrain> Loaded = std::move(FLoaded);
  const bool Saving = Kind == TFilesTask::ftSave;
  if (Stopped) {  // an opening given up: the current train stays
    const std::string Text = "Open stopped: " + FStopReason;
    FView.ShowStatus(Text);
    GlobalLog(Text, etWarning);
    FView.FilesEnded(Kind, soStopped, Text);
  } else if (Info.Outcome == soFailed) {
    const std::string Error = (Saving ? "Save failed: " : "Open failed: ") + Info.LogMessage;
    FView.ShowStatus(Error);
    GlobalLog(Error, etError);
    FView.FilesEnded(Kind, soFailed, Error);
  } else if (Saving) {
    FView.ShowStatus("Train saved to " + FFilesWhere);
    FView.FilesEnded(Kind, soDone, std::string());
  } else if (!FStopping && Loaded && OpenTrain(std::move(*Loaded))) {
    FView.FilesEnded(Kind, soDone, std::string());
  }
  UpdateCommands();
}

bool TPipelineController::Button1Click() {
  if (!CanRecognize()) {
    FView.ShowStatus(!CanGenerate() ? BusyRefusal("Recognition")
                                    : "Recognition refused: generate a virtual train first");
    return false;
  }
  FStopping = false;
  FView.ShowProgressWindow();
  SetPlayback(false);
  // Nothing of an earlier recognition run (speed tables, average speed, outcome) survives.
  for (int c = 0; c < 2; ++c) ResetStages(c, stAvg);
  // Set before either stage starts, and after both channels are reset. A stage that cannot start
  // fails inside StartStage, and FailChannel asks for the summary at once: with the flag still off
  // it would be lost, and an old end of the right channel would bring it too early.
  FChainRunning = true;
  FView.ShowStatus("Recognition running");
  for (int c = 0; c < 2; ++c)
    StartStage(stAvg, c, [&] { return FFactory.CreateAverage(&Task[c]); });
  UpdateCommands();
  return true;
}

// Drops the results of recognition but keeps the videos and the generation's record, so
// Button1Click can run again on the same train.
bool TPipelineController::ForgetRecognition() {
  if (WorkersAlive()) return false;
  FChainRunning = false;
  for (int c = 0; c < 2; ++c) ResetStages(c, stAvg);
  UpdateCommands();
  return true;
}

// The view hears of the start before the worker is made, so a worker that cannot be made still
// gives the view a matching pair of start and end.
void TPipelineController::StartStage(TStage Stage, int c, const TWorkerMaker& Make) {
  FStageStart[c][Stage] = std::chrono::steady_clock::now();
  FView.StageStarted(c, Stage);
  std::unique_ptr<TStageWorker> Worker;
  try {
    Worker = Make();
  } catch (const std::exception& E) {  // e.g. no thread could be started
    FailChannel(c, Stage, E.what());
    return;
  }
  if (!Worker) {
    FailChannel(c, Stage, Format("stage \"%s\" is not built yet", kStageNames[Stage]));
    return;
  }
  // The worker may already be running, or even be through. Its message is handled on this thread
  // after this call has returned, so OnStageDone finds the slot filled.
  WorkerRef(Stage, c) = std::move(Worker);
}

// The message is sent by a thread that has yet to leave its function, so the worker is joined
// before it is freed. From here on this thread can read what the worker wrote into the task.
void TPipelineController::FinishStage(TStage Stage, int c) {
  auto& Ref = WorkerRef(Stage, c);
  if (Ref) {
    Ref->WaitFor();
    Ref.reset();
  }
}

// Also used where no worker ran: for a refused generation and a stage that could not start. The
// text in FFailure keeps this channel from continuing; the other channel goes on. The -1.0 stands
// in the place of a duration that was not measured.
void TPipelineController::FailChannel(int c, TStage Stage, const std::string& Text) {
  FStageEnd[c][Stage] = TStageEnd{true, soFailed, Text, -1.0};
  FFailure[c] = Format("Channel %c, stage \"%s\" failed: %s", ChannelLetterOf(c),
                       kStageNames[Stage], Text.c_str());
  FView.ShowStatus(FFailure[c]);
  GlobalLog(FFailure[c], etError);
  FView.StageEnded(c, Stage, soFailed, Text);
  ShowSummaryWhenBothEnded();
  UpdateCommands();
}

// Leaves FFailure empty, since a stop is not a failure; ChainEnded finds it through the stage's
// outcome. The reason goes to the log and the view, and reaches the status line through the
// summary when a recognition is running.
void TPipelineController::StopChannel(int c, TStage Stage) {
  FStageEnd[c][Stage] = TStageEnd{true, soStopped, FStopReason, -1.0};
  GlobalLog(Format("Channel %c, stage \"%s\" stopped: %s", ChannelLetterOf(c), kStageNames[Stage],
                   FStopReason.c_str()),
            etWarning);
  FView.StageEnded(c, Stage, soStopped, FStopReason);
  ShowSummaryWhenBothEnded();
  UpdateCommands();
}

void TPipelineController::HandleMessage(unsigned Msg, PTrainMassageInfo Info) {
  if (Msg == WM_STAGE_DONE) OnStageDone(std::move(Info));
}

void TPipelineController::OnStageDone(PTrainMassageInfo Info) {
  if (Info->ModuleName == kTrainFiles) {
    OnFilesDone(*Info);
    return;
  }
  const int c = Info->Channel;
  const int s = StageIndex(Info->ModuleName);
  if ((c != 0 && c != 1) || s < 0) return;  // the record is freed on return
  const TStage Stage = static_cast<TStage>(s);
  // Must be read before FinishStage frees the worker. A requested stop outweighs the outcome in
  // the message: a stage that completed all the same is recorded as stopped.
  const bool Stopped = WorkerRef(Stage, c) && WorkerRef(Stage, c)->Terminated();
  FinishStage(Stage, c);
  if (Stopped) {
    StopChannel(c, Stage);
    return;
  }
  if (Info->Outcome == soFailed) {
    FailChannel(c, Stage, Info->LogMessage);
    return;
  }
  // A negative result ends the stage in order (the chain goes on) and is kept with its reason.
  const bool Negative = Info->Outcome == soNegative;
  // The duration runs from StartStage to the handling of this message, so time the message spent
  // waiting is included.
  FStageEnd[c][Stage] = TStageEnd{
      true, Negative ? soNegative : soDone, Negative ? Info->LogMessage : std::string(),
      std::chrono::duration<double>(std::chrono::steady_clock::now() - FStageStart[c][Stage])
          .count()};
  if (Negative)
    GlobalLog(Format("Channel %c, stage \"%s\": %s", ChannelLetterOf(c), kStageNames[Stage],
                     Info->LogMessage.c_str()),
              etWarning);
  FView.StageEnded(c, Stage, FStageEnd[c][Stage].Outcome, FStageEnd[c][Stage].Text);
  // With stSpeed as the last stage, the average stage continues and the speed stage does not.
  // FStopping is read after the view was told, so a stop requested from there, when this slot is
  // already empty, still holds back the next stage.
  const bool Continue = Stage < FLastStage && FFailure[c].empty() && !FStopping;
  switch (Stage) {
    case stEmul:
      // Copied now, because the speed stage's end empties the task's list.
      FIdeal[c] = WheelsOf(Task[c].Wheels.get());
      // The channels end in either order, and the second one shows the train. If one failed or was
      // stopped, nothing is shown.
      if (!EmulThrd[0] && !EmulThrd[1] && StageSucceeded(0, stEmul) && StageSucceeded(1, stEmul))
        ShowGeneratedTrain("Virtual train generated");
      break;
    case stAvg: {
      TGreyBuffer Picture;
      FrameToGrey(Task[c].AVGImg, Picture);
      FView.ShowAverageImage(c, Picture);
    }
      if (Continue) StartStage(stSpeed, c, [&] { return FFactory.CreateSpeed(&Task[c]); });
      break;
    case stSpeed:
      FView.ShowSpeedTable(c, SpeedGridTable(Task[c]));
      // The ideal wheels leave the task's list whether or not recognition follows (they stay
      // in IdealWheels): after the speed stage the list holds only recognised wheels.
      if (Task[c].Wheels) Task[c].Wheels->SetCount(0);
      if (Continue)
        StartStage(stRecognize, c, [&] { return FFactory.CreateRecognition(&Task[c]); });
      break;
    case stRecognize:
      if (Continue) StartStage(stDiameter, c, [&] { return FFactory.CreateDiameter(&Task[c]); });
      break;
    case stDiameter:
      // As with generation, the second channel to end shows the tables, since they need the
      // results of both.
      if (!CircleThrd[0] && !CircleThrd[1] && StageCompleted(0, stDiameter) &&
          StageCompleted(1, stDiameter)) {
        FView.ShowResultWheels(WheelGridTable(Task[0]), WheelGridTable(Task[1]));
        SetPlayback(true);
      }
      break;
  }
  // If the next stage could not be started above, FailChannel may already have shown the summary;
  // the flag is then off and this call does nothing.
  ShowSummaryWhenBothEnded();
  UpdateCommands();
}

int TPipelineController::FramesOf(int c) const {
  return Task[c].Video ? Task[c].Video->Count() : 0;
}

// Frame is passed on as given; DrawChannel checks its range before calling. Without marks the
// frame is drawn directly, with no callback.
const TGreyBuffer& TPipelineController::RenderFrame(int c, int Frame) {
  if (!Task[c].Video)
    throw EListError(Format("Channel %c has no video to show", ChannelLetterOf(c)));
  TVideo& Video = *Task[c].Video;
  const std::vector<TCircleMark> Marks = MarksShownIn(c, Frame);
  if (Marks.empty()) return Video.DrawFrame(Frame);
  return Video.DrawFrame(
      Frame, [&](T320x240x16bit& Samples) { FFactory.DrawCircleMarks(Marks, Samples); });
}

// Empty when marks are switched off, so both callers skip the drawing without asking about the
// setting themselves.
std::vector<TCircleMark> TPipelineController::MarksShownIn(int c, int Frame) const {
  std::vector<TCircleMark> Marks;
  if (FShowMarks)
    for (const TCircleMark& M : Task[c].CircleMarks)
      if (M.Frame == Frame) Marks.push_back(M);
  return Marks;
}

void TPipelineController::RenderSamples(int c, int Frame, T320x240x16bit& Samples) {
  if (!Task[c].Video)
    throw EListError(Format("Channel %c has no video to show", ChannelLetterOf(c)));
  // Copied into the caller's buffer, so the marks drawn below do not change the stored frame.
  Task[c].Video->Get(Frame, Samples);
  const std::vector<TCircleMark> Marks = MarksShownIn(c, Frame);
  if (!Marks.empty()) FFactory.DrawCircleMarks(Marks, Samples);
}

// The setting is kept even when nothing can be drawn now, and takes effect with the next frame
// drawn.
void TPipelineController::SetShowMarks(bool Show) {
  FShowMarks = Show;
  if (!CanPlay()) return;
  DrawChannel(0, CurrentFrame);
  DrawChannel(1, CurrentFrame);
}

// The channels may differ in length: with 100 frames left and 98 right, frame 98 is sent for the
// left channel only.
void TPipelineController::DrawChannel(int c, int Frame) {
  if (Frame >= 0 && Frame < FramesOf(c)) FView.ShowFrame(c, RenderFrame(c, Frame));
}

void TPipelineController::Button2Click() {
  if (!CanPlay()) return;  // nothing to play yet, or a worker is using the frames
  SetPlayback(true);
}

void TPipelineController::Button3Click() {
  SetPlayback(false);
}

void TPipelineController::TimerVideoTimer() {
  if (!FPlayback || !CanPlay()) return;
  // Wraps to the start: of 100 frames, 98 is followed by 99 and 99 by 0. A position left beyond
  // the end also goes to 0.
  CurrentFrame = CurrentFrame < FramesOf(0) - 1 ? CurrentFrame + 1 : 0;
  DrawChannel(0, CurrentFrame);
  DrawChannel(1, CurrentFrame);
  FView.SetTrackBarPosition(CurrentFrame);
}

void TPipelineController::FilmPositionChange(int Position) {
  if (!CanPlay()) return;  // the videos are being filled or marked
  // Stored as given. A position past the last frame draws nothing, and the next timer step returns
  // to 0.
  CurrentFrame = Position;
  DrawChannel(0, CurrentFrame);
  DrawChannel(1, CurrentFrame);
}

// Refused while work is running, because the workers hold pointers to the records cleared here.
// The stage ends stay as they are; recognition is then refused because the videos are gone.
bool TPipelineController::ClearVideo() {
  if (WorkersAlive() || FilesBusy()) return false;
  SetPlayback(false);
  ClearTask(Task[0]);
  ClearTask(Task[1]);
  UpdateCommands();
  return true;
}

}  // namespace orvo
