// The base of every stage worker: a thread object created running with its channel's task
// record, running its stage once, exposing a stop request, never freeing itself. Its owner
// frees it when the completion message arrives; freeing joins the thread. An exception that
// leaves the stage ends it with a completion message whose outcome is failed, with the error's
// text. While the body runs, the worker's stop request also releases its blocking sends.
#pragma once

#include <atomic>
#include <stop_token>
#include <string>
#include <thread>

#include "shell/task_results.h"

namespace orvo {

class TStageWorker {
 public:
  virtual ~TStageWorker();
  TStageWorker(const TStageWorker&) = delete;
  TStageWorker& operator=(const TStageWorker&) = delete;

  // Asks the stage to stop; stages that look at it stop before their next frame.
  void Terminate() { FStop.request_stop(); }
  bool Terminated() const { return FStop.stop_requested(); }
  std::stop_token StopToken() const { return FStop.get_token(); }
  // True once the stage body has returned (the thread is about to end).
  bool Finished() const { return FFinished.load(); }
  // Waits for the thread to return.
  void WaitFor();
  const std::string& StageName() const { return FStageName; }

  PTaskResults Task;

 protected:
  TStageWorker(PTaskResults ATask, std::string StageName);
  // Starts the thread; every concrete worker calls it as the last step of its constructor.
  // Concrete workers are final and call WaitFor() in their destructor, so that the thread
  // never outlives the object's members.
  void Start();
  // The stage body. Its last action is ReportStageDone with the stage name.
  virtual void Execute() = 0;

 private:
  void Run();
  std::string FStageName;
  std::atomic<bool> FFinished{false};
  std::stop_source FStop;
  std::thread FThread;
};

}  // namespace orvo
