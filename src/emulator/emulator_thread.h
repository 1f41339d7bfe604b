// The emulator worker of one channel: generates the channel's virtual train straight into the
// task record (video, ideal wheels, wagon bodies), sets FramesCount, names the video and posts
// "EMUL". Once started it runs to the end. The controller creates it and frees it on the
// completion message; the task record is the controller's.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/stage_worker.h"

namespace orvo {

// round(t * 1,000,000), ties to even, t the time of day as a fraction of a day (0 <= t < 1):
// the seed changes every 86.4 ms.
uint32_t SeedFromDayFraction(double t);
// The seed of the current local time of day.
uint32_t TimeOfDaySeed();

class TEmulatorThread final : public TStageWorker {
 public:
  // Starts at once. Without a Seed the train's seed is taken from the time of day now, so two
  // workers created within the same 86.4 ms generate the same train.
  TEmulatorThread(PTaskResults Task, int Speed, uint8_t Channel, int WagCount, int TrainLength,
                  std::optional<uint32_t> Seed = std::nullopt);
  ~TEmulatorThread() override;

  // The seed this worker generates with (fixed at creation).
  uint32_t Seed() const { return FSeed; }
  // The generated train's end position; read it after the completion message.
  int TrainLength() const { return FTrainLength; }

 private:
  void Execute() override;

  int FSpeed;
  uint8_t FChannel;
  int FTrainLength;
  int FWagCount;
  uint32_t FSeed;
};

}  // namespace orvo
