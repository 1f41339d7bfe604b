/*
 * Runs one channel's train generation on its own thread. The constructor fixes the seed and starts
 * the thread; Execute turns the settings into a request, generates into the shared task record and
 * reports last. The record must outlive the worker.
 */
#include "emulator/emulator_thread.h"

#include <chrono>
#include <ctime>

#include "emulator/virtual_train.h"
#include "shell/rounding.h"
#include "shell/stage_messages.h"
#include "shell/working_folders.h"

namespace orvo {

uint32_t SeedFromDayFraction(double t) {
  return static_cast<uint32_t>(RoundToInt(t * 1000000.0));
}

uint32_t TimeOfDaySeed() {
  using namespace std::chrono;
  const auto Now = system_clock::now();
  const std::time_t Whole = system_clock::to_time_t(Now);
  std::tm Local{};
  localtime_r(&Whole, &Local);
  const auto SinceWhole = Now - system_clock::from_time_t(Whole);
  // Adds back the fraction of a second that tm lacks: 12:00:00.5 gives 43200.5, hence seed 500006.
  const double SecondOfDay = (Local.tm_hour * 60.0 + Local.tm_min) * 60.0 + Local.tm_sec +
                             duration<double>(SinceWhole).count();
  return SeedFromDayFraction(SecondOfDay / 86400.0);
}

TEmulatorThread::TEmulatorThread(PTaskResults Task, int Speed, uint8_t Channel, int WagCount,
                                 int TrainLength, std::optional<uint32_t> Seed)
    : TStageWorker(Task, kStageEmul),
      FSpeed(Speed),
      FChannel(Channel),
      FTrainLength(TrainLength),
      FWagCount(WagCount),
      FSeed(Seed ? *Seed : TimeOfDaySeed()) {
  // Started last, since Execute reads the fields set above.
  Start();
}

TEmulatorThread::~TEmulatorThread() {
  // Joins while the members Execute uses still exist.
  WaitFor();
}

void TEmulatorThread::Execute() {
  TVirtualTrainRequest Request;
  Request.WagCount = FWagCount;
  Request.Diameter = Task->Diameter;
  Request.RailLine = Task->RailLine;
  Request.Seed = FSeed;
  Request.Speed = FSpeed;
  Request.Channel = FChannel;
  Request.Scene = Task->Scene;
  FTrainLength = GenerateVirtualTrain(Request, *Task);
  // Read only now, because generation replaces the Video object.
  Task->FramesCount = Task->Video->Count();
  Task->Video->FileName = VideoFileName(FChannel);
  // Posted after every result is stored, as the receiver may read them at once.
  ReportStageDone(kStageEmul, "Stop EMIL", FChannel, Task->TrainNumber);
}

}  // namespace orvo
