// A train of the Python module: its own controller, stage factory and message queue, driven on
// the calling thread exactly as the headless runner drives its one, so that a run of the module
// gives the runner's document for the same train. The train is generated or opened once and
// never replaced; its frames stay where they are for as long as the train lives.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "pipeline/run_options.h"
#include "pipeline/stage_factory.h"
#include "shell/message_queue.h"
#include "shell/pipeline_controller.h"
#include "trainio/json_document.h"

namespace orvo {

// Called about every 20 ms while stages run; true asks them to stop (an interrupt of the caller).
using TInterruptCheck = std::function<bool()>;

// Thrown when the stages were stopped because the interrupt check asked for it.
struct EModuleInterrupted : std::runtime_error {
  EModuleInterrupted() : std::runtime_error("interrupted") {}
};

class TModuleTrain {
 public:
  // The runner's generation for the parsed options (speed, wagons, seeds, camera, scene and
  // faults). Throws std::runtime_error with the runner's text when the train is refused or a
  // channel's generation fails.
  static std::unique_ptr<TModuleTrain> Generate(const TRunOptions& Options,
                                                const TInterruptCheck& Interrupted = {});
  // A train read from a folder or made from arrays; the controller takes its videos.
  static std::unique_ptr<TModuleTrain> Open(TLoadedTrain Train);
  ~TModuleTrain();

  // The chain up to Until with the runner's defaults and the given measurement method; the
  // runner's --json document of it (with the "comparison" member when Compare). Until stEmul
  // runs nothing and gives the train as generated or opened.
  TJson Run(TStage Until, TCircleMethod Method, bool Compare,
            const TInterruptCheck& Interrupted = {});

  // Read-only: the controller's train (no worker lives between the calls above).
  const TPipelineController& Controller() const { return *FController; }

 private:
  TModuleTrain();
  class TView : public TPipelineView {
   public:
    void ShowStatus(const std::string& Text) override { Status = Text; }
    std::string Status;
  };
  // Handles the stage messages on this thread until Done holds; on an interrupt asks every
  // worker to stop, waits for them and throws EModuleInterrupted.
  void PumpUntil(const std::function<bool()>& Done, const TInterruptCheck& Interrupted);

  TDefaultStageFactory FFactory;
  TView FView;
  std::unique_ptr<TMessageQueueWindow> FQueue;
  std::unique_ptr<TPipelineController> FController;
};

// One stage of the station after generation alone on a channel's task record, through the
// stage's own worker as the chain runs it, on what the record holds (the video; for the speed
// stage the average image and its per-frame errors; for recognition the speed results; for the
// diameter stage the average image, the wheels and the method): the worker's outcome and its
// text. Throws EModuleInterrupted as Run does.
TStageEnd RunStageAlone(TStage Stage, TTaskResults& Task, const TInterruptCheck& Interrupted = {});

// The stages post their messages to one program-wide main window: one train at a time runs.
// Held while a train's controller is used; take it without holding the interpreter's lock.
std::mutex& ModulePipelineLock();

}  // namespace orvo
