// Stand-in stage workers for tests of the controller, the runner and the windows: the
// emulator fills a few small frames and one wheel, the other stages leave marks; a gate per
// channel and stage decides when each reports, and any stage can be made to fail.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/pipeline_controller.h"

namespace orvo {

// A gate a stand-in worker waits at before it reports, so a test decides the order of completion.
struct TGate {
  std::mutex M;
  std::condition_variable Cv;
  bool Open = true;
  void Wait() {
    std::unique_lock<std::mutex> G(M);
    Cv.wait(G, [&] { return Open; });
  }
  void Set(bool Value) {
    std::lock_guard<std::mutex> G(M);
    Open = Value;
    Cv.notify_all();
  }
};

// Stand-in for every stage: the emulator fills a few frames and wheels, the others leave marks.
class TStandInWorker final : public TStageWorker {
 public:
  TStandInWorker(PTaskResults Task, TStage Stage, int Frames, TGate& Gate, bool Fail,
                 std::vector<std::string>& Log, std::mutex& LogLock)
      : TStageWorker(Task, kStageNames[Stage]), FStage(Stage), FFrames(Frames), FGate(Gate),
        FFail(Fail), FLog(Log), FLogLock(LogLock) {
    Start();
  }
  ~TStandInWorker() override { WaitFor(); }

 private:
  void Execute() override {
    FGate.Wait();
    {
      std::lock_guard<std::mutex> G(FLogLock);
      FLog.push_back(std::string(1, char('0' + Task->ChannelNum)) + " " + StageName() +
                     (FStage == stRecognize
                          ? " wheels=" + std::to_string(Task->Wheels->Count())
                          : ""));
    }
    if (FFail) throw std::runtime_error("boom");
    if (FStage == stEmul) {
      Task->Video = std::make_unique<TVideo>();
      for (int i = 0; i < FFrames; ++i) {
        T320x240x16bit F{};
        F[0] = static_cast<uint16_t>(i);
        Task->Video->Add(F);
      }
      Task->FramesCount = FFrames;
      Task->Wheels = std::make_unique<TWheelList>();
      TWheelData W;
      W.X = 442.5;
      W.R = 30.5;
      W.Y = 159;
      W.car = 1;
      W.axel = 1;
      W.WheelTemp = 120.5;
      W.BuksaTemp = 131.5;
      Task->Wheels->Add(W);
    }
    if (FStage == stSpeed) Task->speed.assign(static_cast<size_t>(Task->FramesCount), 7);
    if (FStage == stDiameter) Task->Wheels->Add(TWheelData{});
    ReportStageDone(StageName(), "", Task->ChannelNum, Task->TrainNumber);
  }
  TStage FStage;
  int FFrames;
  TGate& FGate;
  bool FFail;
  std::vector<std::string>& FLog;
  std::mutex& FLogLock;
};

class TStandInFactory : public TStageWorkerFactory {
 public:
  std::unique_ptr<TStageWorker> Make(PTaskResults Task, TStage Stage) {
    const int c = Task->ChannelNum;
    if (Stage == NotBuilt) return nullptr;
    if (Stage == CannotStart) throw std::runtime_error("no thread left");
    return std::make_unique<TStandInWorker>(Task, Stage, Frames[c], Gates[c][Stage],
                                            FailAt[c] == Stage, Log, LogLock);
  }
  std::unique_ptr<TStageWorker> CreateEmulator(PTaskResults Task, int, uint8_t, int, int,
                                               std::optional<uint32_t>) override {
    return Make(Task, stEmul);
  }
  std::unique_ptr<TStageWorker> CreateAverage(PTaskResults T) override { return Make(T, stAvg); }
  std::unique_ptr<TStageWorker> CreateSpeed(PTaskResults T) override { return Make(T, stSpeed); }
  std::unique_ptr<TStageWorker> CreateRecognition(PTaskResults T) override {
    return Make(T, stRecognize);
  }
  std::unique_ptr<TStageWorker> CreateDiameter(PTaskResults T) override {
    return Make(T, stDiameter);
  }
  uint64_t VideoBytes(int, int) override { return Bytes; }

  int Frames[2] = {5, 3};
  int FailAt[2] = {-1, -1};
  int NotBuilt = -1;
  int CannotStart = -1;
  uint64_t Bytes = 0;
  TGate Gates[2][5];
  std::vector<std::string> Log;
  std::mutex LogLock;
};

}  // namespace orvo
