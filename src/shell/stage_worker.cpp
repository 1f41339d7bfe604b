/*
 * Runs a stage body once on its own thread and turns an exception that escapes it into a
 * failed-stage message.
 */
#include "shell/stage_worker.h"

#include "shell/stage_messages.h"

namespace orvo {

TStageWorker::TStageWorker(PTaskResults ATask, std::string StageName)
    : Task(ATask), FStageName(std::move(StageName)) {}

TStageWorker::~TStageWorker() {
  WaitFor();
}

void TStageWorker::Start() {
  FThread = std::thread([this] { Run(); });
}

void TStageWorker::WaitFor() {
  // A thread cannot join itself, hence the id check; joinable() makes a call before Start, or a
  // repeated one, return at once.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TStageWorker::Run() {
  SetSenderStopToken(FStop.get_token());
  try {
    Execute();
  } catch (const std::exception& E) {
    ReportStageFailed(FStageName, E.what(), Task ? Task->ChannelNum : 0,
                      Task ? Task->TrainNumber : 0);
  } catch (...) {
    ReportStageFailed(FStageName, "unknown error", Task ? Task->ChannelNum : 0,
                      Task ? Task->TrainNumber : 0);
  }
  FFinished.store(true);
}

}  // namespace orvo
