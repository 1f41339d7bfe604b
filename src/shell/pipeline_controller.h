// The controller of the workbench, free of any window toolkit: it owns the two task records,
// starts the generation and the recognition chain, sequences each channel's stages on their
// completion messages (with the two joins: end of generation, end of diameters), keeps the
// playback state and tells its view what to show. The Qt main window and the headless runner
// are two views of it; workers are made by a factory so tests can stand in for them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/files_worker.h"
#include "shell/frame_store.h"
#include "shell/grid_tables.h"
#include "shell/memory_admission.h"
#include "shell/stage_messages.h"
#include "shell/stage_worker.h"
#include "shell/task_results.h"

namespace orvo {

// The rail line and the nominal wheel diameter of every generated train.
constexpr int kRailLine = 50;
constexpr int kDiameter = 60;

enum TStage : int { stEmul = 0, stAvg = 1, stSpeed = 2, stRecognize = 3, stDiameter = 4 };

// Makes the running worker of a stage; nullptr when the stage is not built into this program.
class TStageWorkerFactory {
 public:
  virtual ~TStageWorkerFactory() = default;
  virtual std::unique_ptr<TStageWorker> CreateEmulator(PTaskResults Task, int Speed,
                                                       uint8_t Channel, int WagCount,
                                                       int TrainLength,
                                                       std::optional<uint32_t> Seed) = 0;
  virtual std::unique_ptr<TStageWorker> CreateAverage(PTaskResults Task) = 0;
  virtual std::unique_ptr<TStageWorker> CreateSpeed(PTaskResults Task) = 0;
  virtual std::unique_ptr<TStageWorker> CreateRecognition(PTaskResults Task) = 0;
  virtual std::unique_ptr<TStageWorker> CreateDiameter(PTaskResults Task) = 0;
  // Bytes of one channel's video for a train of this speed, wagon count and end speed (0: the
  // speed stays constant); 0 when unknown.
  virtual uint64_t VideoBytes(int Speed, int WagCount, int SpeedEnd) { return 0; }
  // The seed a generation uses for a channel that was given none.
  virtual uint32_t DefaultSeed() { return 0; }
  // Draws circle marks, as the diameter stage this factory makes records them, over a copy of
  // their frame's samples; nothing when that stage is not built.
  virtual void DrawCircleMarks(const std::vector<TCircleMark>& Marks, T320x240x16bit& Samples) {}
};

// A save or an opening of a train, run on the files worker.
enum class TFilesTask { ftNone, ftSave, ftOpen };

// What the controller asks its view to show. Every call comes on the controller's thread.
class TPipelineView {
 public:
  virtual ~TPipelineView() = default;
  virtual void ShowProgressWindow() {}
  virtual void SelectTab(int Index) {}
  virtual void ClearScreens() {}  // both video pictures: 320 x 240, black
  virtual void ShowFrame(int Channel, const TGreyBuffer& Picture) {}
  virtual void ShowAverageImage(int Channel, const TGreyBuffer& Picture) {}
  virtual void ShowIdealWheels(const TTextTable& Left, const TTextTable& Right) {}
  virtual void ShowResultWheels(const TTextTable& Left, const TTextTable& Right) {}
  virtual void ShowSpeedTable(int Channel, const TTextTable& Table) {}
  virtual void SetTrackBarMax(int Max) {}
  // Moves the track bar without running FilmPositionChange.
  virtual void SetTrackBarPosition(int Position) {}
  virtual void SetPlayback(bool On) {}
  virtual void ShowStatus(const std::string& Text) {}
  virtual void CommandsChanged(bool CanGenerate, bool CanRecognize) {}
  // Whether "Play", "Pause" and the track bar may be used now (a video exists, no worker lives).
  virtual void PlaybackAllowed(bool Allowed) {}
  // A stage of a channel starts (its worker is being made); StageEnded follows, also when it
  // cannot start.
  virtual void StageStarted(int Channel, TStage Stage) {}
  // A stage of a channel ended (or could not start) with this outcome; Text is the error of a
  // failure or the reason of a negative result. The controller's StageEnd holds the same.
  virtual void StageEnded(int Channel, TStage Stage, TStageOutcome Outcome,
                          const std::string& Text) {}
  // A save or an opening ended: done (an opened train is shown by then), or failed with Text,
  // the error the status line and the event log give in full.
  virtual void FilesEnded(TFilesTask Task, TStageOutcome Outcome, const std::string& Text) {}
};

// How a stage of a channel ended in the current run.
struct TStageEnd {
  bool Ended = false;  // its completion message arrived, or it could not be started
  TStageOutcome Outcome = soDone;
  std::string Text;     // error text of a failure, reason of a negative result
  double Seconds = -1;  // how long it ran; negative when it did not complete
};

// A train read from a folder instead of generated: both channels' videos and, when the folder
// describes the virtual train it was saved from, that train's ground truth.
struct TLoadedChannel {
  std::unique_ptr<TVideo> Video;
  std::vector<TWheelData> Ideal;
  TLongIntArray TrueTravel;
  std::vector<TInjectedFault> InjectedFaults;
};
struct TLoadedTrain {
  std::array<TLoadedChannel, 2> Channel;
  bool GroundTruth = false;  // false: a recording from elsewhere, nothing to compare with
  int Speed = 0;
  int Wagons = 0;
  std::array<uint32_t, 2> Seeds{};
  TSceneOptions Scene;
  int RailLine = 0;
  int Diameter = 0;
};

class TPipelineController;

// What the files worker runs: a save reads the controller's train (nothing changes it meanwhile),
// an opening reads a folder into a train of its own. Both report their progress.
using TSaveBody = std::function<void(const TFilesProgress& Progress)>;
using TLoadBody = std::function<TLoadedTrain(const TFilesProgress& Progress)>;

class TPipelineController {
 public:
  TPipelineController(TStageWorkerFactory& Factory, TPipelineView& View);
  // Stops and joins every worker, then clears the video. It never waits for a message to be
  // handled: a worker blocked in a progress send is released by its stop request.
  ~TPipelineController();

  // Buttons. Each returns false when refused (the reason is on the status line).
  bool MakeBtnClick(int Speed, int WagCount, std::optional<uint32_t> SeedLeft = std::nullopt,
                    std::optional<uint32_t> SeedRight = std::nullopt);
  bool Button1Click();  // "Recognition"
  // Forgets what a recognition chain left (every stage after generation, as "Recognition" does
  // before it starts): the train stands as generated or opened. Refused while workers run.
  bool ForgetRecognition();
  // "Open train...": the loaded train takes the place of a generated one, as if both emulators
  // had just ended. Refused while workers run; the current train is then left as it is.
  bool OpenTrain(TLoadedTrain Train);
  // "Save train..." and "Open train..." on the files worker, so that the view keeps turning;
  // Where is the folder, for the status line. Refused while any worker runs, the files worker
  // included. A save leaves the train as it is; an opening ends like OpenTrain when its folder
  // was read, and leaves the current train as it is when it was not. A stop request ends an
  // opening at its next frame; a save runs to its end (it is put in place whole or not at all).
  bool StartSave(const std::string& Where, TSaveBody Save);
  bool StartOpen(const std::string& Where, TLoadBody Load);
  // The files worker exists (from its start until its completion message is handled).
  bool FilesBusy() const { return FilesThrd != nullptr; }
  // Why a command that replaces or reads the task records is refused now: "<Command> refused:
  // ..." (a stage worker or the files worker lives); empty when it is not.
  std::string BusyRefusal(const char* Command) const;
  TFilesTask FilesTask() const { return FFilesTask; }
  void Button2Click();  // "Play"
  void Button3Click();  // "Pause"
  void TimerVideoTimer();
  void FilmPositionChange(int Position);
  bool ClearVideo();  // refused while workers run

  // Stage messages addressed to the main window (WM_STAGE_DONE, with the stage's outcome).
  void HandleMessage(unsigned Msg, PTrainMassageInfo Info);
  void OnStageDone(PTrainMassageInfo Info);

  // Closing: ask every worker to stop; once AllWorkersFinished, Shutdown joins and clears
  // (Shutdown asks them to stop as well, so it may also be called at once).
  // After a stop request no completion message starts a further stage until the next command,
  // and a stage whose worker was asked to stop ends stopped (logged with Reason, the event log's
  // word for why), not failed.
  void RequestStopAll(const std::string& Reason = "the run was asked to stop");
  // A stage worker exists (the files worker is FilesBusy).
  bool WorkersAlive() const;
  bool AllWorkersFinished() const;
  void Shutdown();

  // The camera and scene of the next generations (all off: the clean virtual train).
  void SetScene(const TSceneOptions& Scene) { FScene = Scene; }
  const TSceneOptions& Scene() const { return FScene; }
  // Where the memory admission of a generation reads the system's limits (tests stand in).
  void SetMemoryReaders(TMemoryReaders Readers) { FMemoryReaders = std::move(Readers); }

  // The chain ends after this stage (the runner's --until); the window runs all five.
  void SetLastStage(TStage Stage) { FLastStage = Stage; }
  TStage LastStage() const { return FLastStage; }
  // Channel c has ended its chain: the last stage completed, or a stage failed or was stopped.
  bool ChainEnded(int c) const;
  // How a stage of channel c ended in the current run (generation, then recognition chain).
  const TStageEnd& StageEnd(int c, TStage Stage) const { return FStageEnd[c][Stage]; }
  // The stage ended and measured what it should: outcome done.
  bool StageSucceeded(int c, TStage Stage) const {
    return FStageEnd[c][Stage].Ended && FStageEnd[c][Stage].Outcome == soDone;
  }
  // The stage ran to its end, done or with a negative result: its results are in the task.
  bool StageCompleted(int c, TStage Stage) const {
    const TStageEnd& E = FStageEnd[c][Stage];
    return E.Ended && (E.Outcome == soDone || E.Outcome == soNegative);
  }
  // The stage of channel c that a stop request ended, if any.
  std::optional<TStage> StoppedStage(int c) const;
  // Seconds a stage ran on a channel; negative when it did not complete.
  double StageSeconds(int c, TStage Stage) const { return FStageEnd[c][Stage].Seconds; }
  // The status-line text of the channel's failure ("Channel L, stage "..." failed: ..."), empty
  // while nothing failed; FailedStage names the stage, whose StageEnd holds the bare error text.
  const std::string& Failure(int c) const { return FFailure[c]; }
  std::optional<TStage> FailedStage(int c) const;
  // Every stage of channel c up to the last one ended with outcome done (and, from recognition
  // on, the train was accepted).
  bool ChannelSucceeded(int c) const;
  // What channel c came to, for the status line: "L 28 axles, 7 wagons", "R not recognised: no
  // accepted axle sequence (result 4)", "L failed in TRAIN RECOGNIZE: ...".
  std::string ChannelSummary(int c) const;
  // Both channels: "Recognition: <left>; <right>". Shown when both chains have ended, and kept on
  // the status line until the next command.
  std::string RecognitionSummary() const;
  // The ideal wheels as the emulator left them (the task's own list is emptied before recognition).
  const std::vector<TWheelData>& IdealWheels(int c) const { return FIdeal[c]; }
  bool Playback() const { return FPlayback; }
  // The speed and wagon count of the last generation that was started.
  int GeneratedSpeed() const { return FGeneratedSpeed; }
  int GeneratedWagons() const { return FGeneratedWagons; }
  // The seeds the last generation used, index = channel.
  const std::array<uint32_t, 2>& Seeds() const { return FSeeds; }
  // False for a recording opened without its virtual train's description.
  bool GroundTruth() const { return FGroundTruth; }
  // Generating, opening and saving replace or read the task records: refused while any worker
  // lives, the files worker included.
  bool CanGenerate() const;
  bool CanRecognize() const;
  // Playback and the track bar are refused while a stage worker lives: the emulators fill the
  // videos and the diameter workers record their marks, and the chain stops playback until it
  // has ended. A save or an opening leaves the frames shown as they are.
  bool CanPlay() const;
  // Frame Frame of channel c as it is shown and written "as shown": its samples mapped by
  // FrameToGrey, with the channel's circle marks of that frame drawn over a copy first while
  // the marks are shown. The buffer is the video's display buffer.
  const TGreyBuffer& RenderFrame(int c, int Frame);
  // The 16-bit samples RenderFrame maps: a copy of the frame with the same marks drawn over it,
  // for a view that maps the levels itself.
  void RenderSamples(int c, int Frame, T320x240x16bit& Samples);
  // Whether shown frames carry the circle marks ("Show circle marks", on by default); a change
  // redraws the current frame where playback is allowed.
  void SetShowMarks(bool Show);
  bool ShowMarks() const { return FShowMarks; }

  std::array<TTaskResults, 2> Task;
  int TrainLength = 0;
  int CurrentFrame = 0;

  // The worker references of both channels, index = channel.
  std::array<std::unique_ptr<TStageWorker>, 2> EmulThrd, AvgThrd, SpeedThrd, WheelsThrd, CircleThrd;
  // The worker of a save or an opening.
  std::unique_ptr<TStageWorker> FilesThrd;

 private:
  std::unique_ptr<TStageWorker>& WorkerRef(TStage Stage, int c);
  using TWorkerMaker = std::function<std::unique_ptr<TStageWorker>()>;
  // Makes and stores the stage's worker; a stage that is not built or cannot start fails the
  // channel.
  void StartStage(TStage Stage, int c, const TWorkerMaker& Make);
  void FinishStage(TStage Stage, int c);
  void FailChannel(int c, TStage Stage, const std::string& Text);
  // The stage's worker was asked to stop: the stage ends stopped with the stop's reason.
  void StopChannel(int c, TStage Stage);
  void ResetStages(int c, int From);
  // After the recognition chain: the summary once both chains have ended.
  void ShowSummaryWhenBothEnded();
  void SetPlayback(bool On);
  void ShowGeneratedTrain(const char* Status);
  void UpdateCommands();
  bool StartFiles(TFilesTask Task, const std::string& Where, TFilesWorker::TBody Body);
  void OnFilesDone(const TTrainMassageInfo& Info);
  int FramesOf(int c) const;
  void DrawChannel(int c, int Frame);
  // The channel's circle marks of the frame, while they are shown.
  std::vector<TCircleMark> MarksShownIn(int c, int Frame) const;

  TStageWorkerFactory& FFactory;
  TPipelineView& FView;
  TMemoryReaders FMemoryReaders = SystemMemoryReaders();
  TStage FLastStage = stDiameter;
  bool FPlayback = false;
  bool FShowMarks = true;
  int FGeneratedSpeed = 0;
  int FGeneratedWagons = 0;
  TSceneOptions FScene;
  std::array<uint32_t, 2> FSeeds{};
  bool FGroundTruth = true;
  bool FStopping = false;
  std::string FStopReason;
  bool FChainRunning = false;  // a recognition chain was started and its summary is not shown yet
  TFilesTask FFilesTask = TFilesTask::ftNone;
  std::string FFilesWhere;
  // The train an opening reads, written by the files worker, read after its completion message.
  std::unique_ptr<TLoadedTrain> FLoaded;
  std::array<std::vector<TWheelData>, 2> FIdeal;
  std::array<std::string, 2> FFailure;
  std::array<std::array<TStageEnd, 5>, 2> FStageEnd{};
  std::array<std::array<std::chrono::steady_clock::time_point, 5>, 2> FStageStart{};
};

// The least room of the memory limits (AvailableMemory), in bytes; 0 when unknown.
uint64_t AvailableMemoryBytes();

}  // namespace orvo
