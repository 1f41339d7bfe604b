// The memory floor of a whole run of the workbench on the default train, as a process: two
// threads (the two channels), each writing one video of the default train's size into fresh
// memory held the way the frame store holds it, then reading it four times (the average image's
// three passes and the speed stage's one). The whole-process benchmark times orvo-run against
// it; nothing here computes anything of the workbench.
#include <cstdint>
#include <cstdio>
#include <thread>

#include "emulator/virtual_train.h"
#include "shell/frame_store.h"

namespace {

constexpr int kReadPasses = 4;

uint64_t WriteAndRead(int Frames) {
  orvo::TVideo Video;
  Video.Reserve(Frames);
  for (int k = 0; k < Frames; ++k) Video.AddFrame()->fill(static_cast<uint16_t>(k));
  uint64_t Sum = 0;
  for (int Pass = 0; Pass < kReadPasses; ++Pass)
    for (int k = 0; k < Frames; ++k)
      for (const uint16_t v : *Video.GetPFrame(k)) Sum += v;
  return Sum;
}

}  // namespace

int main() {
  const int Frames = orvo::VirtualTrainFrameCount(orvo::dRight2Left, 7, 7);
  uint64_t Sums[2] = {};
  {
    std::jthread Left([&] { Sums[0] = WriteAndRead(Frames); });
    Sums[1] = WriteAndRead(Frames);
  }
  std::printf("%d frames a channel, check %llu\n", Frames,
              static_cast<unsigned long long>(Sums[0] + Sums[1]));
  return 0;
}
