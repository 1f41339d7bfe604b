// The frame store: a copy of a frame out of a TVideo (Get) against a plain memcpy of the same
// 153,600 bytes, and the grey rendering of a frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "shell/frame_store.h"

namespace orvo {
namespace {

TVideo& SampleVideo() {
  static TVideo* Video = [] {
    auto* V = new TVideo;
    auto F = std::make_unique<T320x240x16bit>();
    for (int f = 0; f < 64; ++f) {
      for (int i = 0; i < kFramePixels; ++i) (*F)[i] = static_cast<uint16_t>(i * 7 + f);
      V->Add(*F);
    }
    return V;
  }();
  return *Video;
}

void BM_VideoGet(benchmark::State& State) {
  TVideo& Video = SampleVideo();
  auto Out = std::make_unique<T320x240x16bit>();
  int i = 0;
  for (auto _ : State) {
    Video.Get(i++ & 63, *Out);
    benchmark::DoNotOptimize(Out->data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_VideoGet);

void BM_PlainMemcpy(benchmark::State& State) {
  TVideo& Video = SampleVideo();
  auto Out = std::make_unique<T320x240x16bit>();
  int i = 0;
  for (auto _ : State) {
    std::memcpy(Out->data(), Video.GetPFrame(i++ & 63)->data(), kFrameBytes);
    benchmark::DoNotOptimize(Out->data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_PlainMemcpy);

void BM_DrawFrame(benchmark::State& State) {
  TVideo& Video = SampleVideo();
  int i = 0;
  for (auto _ : State) benchmark::DoNotOptimize(Video.DrawFrame(i++ & 63).data());
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_DrawFrame);

}  // namespace
}  // namespace orvo
