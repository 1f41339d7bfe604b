/*
 * Plays the pipeline's stages with worker threads whose results are small and fixed. Make builds a
 * worker, which starts itself, reports progress, passes the shared gate and then the one of its
 * channel and stage, and logs itself with the factory. It then ends as stopped, failed, negative
 * or filled. The task record links the stages: speed needs the frame count, recognition the wheel
 * list and diameter the video, which the emulator stage sets. Workers keep a reference to the
 * factory, so it must outlive them.
 */
#include "support/stand_in_stages.h"

#include <cmath>
#include <stdexcept>

namespace orvo {

namespace {

// A frame of the stand-in video: a bright bottom line (frame row 0), two wheel discs moving
// to the right, and the frame's index times 10 in the top-left picture pixel.
void PaintStandInFrame(T320x240x16bit& F, int Index) {
  F.fill(0);
  for (int x = 0; x < kFrameWidth; ++x) F[x] = 255;
  // For index 5 the centres are columns 130 and 260. Rows start at 1 and the discs span rows 51 to
  // 111, so the bottom line stays whole.
  for (int Cx : {70 + 12 * Index, 200 + 12 * Index})
    for (int Row = 1; Row < kFrameHeight; ++Row)
      for (int x = 0; x < kFrameWidth; ++x) {
        const double D = std::hypot(x - Cx, Row - 81);
        if (D <= 30) F[Row * kFrameWidth + x] = D > 25 ? 230 : 150;
      }
  // Row 0 is the bottom of the picture, so its top-left pixel starts the last row; frame 3 gets 30
  // there.
  F[(kFrameHeight - 1) * kFrameWidth] = static_cast<uint16_t>(StandInFrameMark(Index));
}

void Report(TStage Stage, uint8_t Channel, int Percent) {
  const auto P = static_cast<uint8_t>(Percent);
  switch (Stage) {
    case stEmul:
      return ReportEmulProgress("Emule frame", Channel, P, 0);
    case stAvg:
      return ReportAvgProgress("", Channel, P, 0);
    case stSpeed:
      return ReportSpeedProgress("Speed frame", Channel, P, 0);
    case stRecognize:
      return ReportRecognizeProgress("", Channel, P, 0);
    case stDiameter:
      return ReportDiameterProgress("", Channel, P, 0);
  }
}

class TStandInWorker final : public TStageWorker {
 public:
  TStandInWorker(PTaskResults ATask, TStage Stage, TStandInFactory& Factory, bool Fail,
                 bool Negative)
      : TStageWorker(ATask, kStageNames[Stage]),
        FStage(Stage),
        FFactory(Factory),
        FFail(Fail),
        FNegative(Negative) {
    // Started last, once the fields that Execute reads are set.
    Start();
  }
  // Waits here because Execute uses this class's fields, which are gone by the time the base
  // destructor runs.
  ~TStandInWorker() override { WaitFor(); }

 private:
  void Execute() override {
    const uint8_t c = Task->ChannelNum;
    Report(FStage, c, StandInPercent(FStage, c));
    FFactory.Gate.Wait(StopToken());
    FFactory.Hold[c][FStage].Wait(StopToken());
    FFactory.Record(std::to_string(c) + " " + StageName() +
                    (FStage == stRecognize && Task->Wheels
                         ? " wheels=" + std::to_string(Task->Wheels->Count())
                         : ""));
    if (Terminated()) {
      // A stopped stage still reports once more: the window must not be joining it meanwhile.
      Report(FStage, c, 100);
      ReportStageDone(StageName(), "stopped", c, Task->TrainNumber);
      return;
    }
    // Comes after the stop check and before the negative one: a stop wins over a set failure, and
    // a failure over a negative result.
    if (FFail) throw std::runtime_error("stand-in failure");
    if (FNegative) {
      ReportNegative();
      return;
    }
    // The record is filled before completion is posted, so whoever acts on that message finds the
    // results in place.
    Fill(c);
    ReportStageDone(StageName(), "", c, Task->TrainNumber);
  }

  void ReportNegative() {
    std::string Reason = "stand-in negative result";
    if (FStage == stSpeed) {
      // One zero per frame, the same length as a measured result.
      Task->speed.assign(static_cast<size_t>(Task->FramesCount), 0);
      Task->AverageSpeed = 0;
      Reason = kNoMotionText;
    } else if (FStage == stRecognize) {
      Task->Recognition = TRecognitionOutcome{.Result = 4, .Lines = 7, .Width = 1.2};
      Reason = NotRecognisedText(4);
    }
    ReportStageDone(StageName(), Reason, Task->ChannelNum, Task->TrainNumber, soNegative);
  }

  void Fill(int c) {
    switch (FStage) {
      case stEmul:
        Task->Video = std::make_unique<TVideo>();
        for (int i = 0; i < kStandInFrames[c]; ++i) {
          auto Frame = std::make_unique<T320x240x16bit>();
          PaintStandInFrame(*Frame, i);
          // The frame's ownership passes to the video with release().
          Task->Video->Add(Frame.release());
        }
        Task->FramesCount = kStandInFrames[c];
        Task->Wheels = std::make_unique<TWheelList>();
        Task->Wheels->Add(MakeWheelData(442.5, 159, 30.5, 0, 1, 0, 1, 0, 0, 0, 0, 131.5, 120.5, 0));
        Task->Wheels->Add(MakeWheelData(520, 160, 30, 0, 1, 0, 2, 0, 0, 0, 0, 110, 100, 0));
        break;
      case stAvg:
        Task->AVGImg.fill(0);
        for (int x = 0; x < kFrameWidth; ++x) Task->AVGImg[x] = 200;
        break;
      case stSpeed:
        // Every frame gets the same speed: 7 on channel 0, 8 on channel 1.
        Task->speed.assign(static_cast<size_t>(Task->FramesCount), 7 + c);
        break;
      case stRecognize:
        // Appends to the emulator's two wheels, so running recognition again without a new
        // emulation adds one more.
        Task->Wheels->Add(MakeWheelData(100.25, 150, 29, 0, 1, 0, 1, 3, 1, 5, 0, 95, 90, 0));
        Task->Recognition = TRecognitionOutcome{.Result = 0,
                                                .Axles = 1,
                                                .Wagons = 1,
                                                .Lines = 7,
                                                .Mode = 1,
                                                .Width = 1.08219,
                                                .Correlation = 0.75};
        break;
      case stDiameter:
        if (Task->Wheels->Count() > 0) {  // nothing to measure after a train not accepted
          TWheelData W = Task->Wheels->Get(0);
          W.R = 30.5;  // rail level 180.5 -> 180, diameter 61
          Task->Wheels->Put(0, W);
        }
        // As the real stage records its circles, so that playback during the stage would be a
        // data race.
        Task->CircleMarks.clear();
        for (int i = 0; i < Task->Video->Count(); ++i)
          Task->CircleMarks.push_back({i, kStandInMarkColumn, kStandInMarkRow, 30, false});
        break;
    }
  }

  TStage FStage;
  TStandInFactory& FFactory;
  bool FFail;
  bool FNegative;
};

}  // namespace

void TStandInGate::Set(bool Open) {
  std::lock_guard<std::mutex> Guard(FLock);
  FOpen = Open;
  FChanged.notify_all();
}

void TStandInGate::SetHeedsStop(bool Heeds) {
  std::lock_guard<std::mutex> Guard(FLock);
  FHeedsStop = Heeds;
  FChanged.notify_all();
}

// Whether a stop counts is decided once, on entry, so SetHeedsStop must be called before the stage
// arrives. The return does not tell an open gate from a stop; Execute asks Terminated() for that.
void TStandInGate::Wait(std::stop_token Stop) {
  std::unique_lock<std::mutex> Guard(FLock);
  if (FHeedsStop)
    FChanged.wait(Guard, Stop, [&] { return FOpen; });
  else
    FChanged.wait(Guard, [&] { return FOpen; });
}

// A stage set to throw or to be absent reaches neither OnCreate nor the count. FailAt and
// NegativeAt are read here, so later changes do not affect a worker already made.
std::unique_ptr<TStageWorker> TStandInFactory::Make(PTaskResults Task, TStage Stage) {
  if (ThrowOnCreate == Stage) throw std::runtime_error("stand-in factory error");
  if (NotBuilt == Stage) return nullptr;
  if (OnCreate) OnCreate(Stage, Task->ChannelNum);
  ++Created[Stage];
  const bool Fail = FailAt && FailAt->first == Task->ChannelNum && FailAt->second == Stage;
  const bool Negative =
      NegativeAt && NegativeAt->first == Task->ChannelNum && NegativeAt->second == Stage;
  return std::make_unique<TStandInWorker>(Task, Stage, *this, Fail, Negative);
}

std::vector<std::string> TStandInFactory::Log() const {
  std::lock_guard<std::mutex> Guard(FLogLock);
  return FLog;
}

void TStandInFactory::Record(const std::string& Line) {
  std::lock_guard<std::mutex> Guard(FLogLock);
  FLog.push_back(Line);
}

std::unique_ptr<TStageWorker> TStandInFactory::CreateEmulator(PTaskResults Task, int, uint8_t, int,
                                                              int, std::optional<uint32_t> Seed) {
  // Noted before Make, so the seed is kept even when no worker results; the mask keeps the index
  // at 0 or 1.
  SeedsGiven[Task->ChannelNum & 1] = Seed;
  return Make(Task, stEmul);
}
std::unique_ptr<TStageWorker> TStandInFactory::CreateAverage(PTaskResults Task) {
  return Make(Task, stAvg);
}
std::unique_ptr<TStageWorker> TStandInFactory::CreateSpeed(PTaskResults Task) {
  return Make(Task, stSpeed);
}
std::unique_ptr<TStageWorker> TStandInFactory::CreateRecognition(PTaskResults Task) {
  return Make(Task, stRecognize);
}
std::unique_ptr<TStageWorker> TStandInFactory::CreateDiameter(PTaskResults Task) {
  return Make(Task, stDiameter);
}

void TStandInFactory::DrawCircleMarks(const std::vector<TCircleMark>& Marks,
                                      T320x240x16bit& Samples) {
  for (const TCircleMark& M : Marks)
    Samples[static_cast<size_t>(M.Yc) * kFrameWidth + static_cast<size_t>(M.X)] = 255;
}

}  // namespace orvo
