// The random generator of the virtual train: a 32-bit linear congruential generator whose state
// is set to the run's seed. Each run owns its own generator, so the two channels' generations
// share no state and the same seed always yields the same train.
#pragma once

#include <cstdint>

namespace orvo {

class TTrainRandom {
 public:
  explicit TTrainRandom(uint32_t Seed) : FState(Seed) {}

  // One draw 0..N-1: the state advances as s := s * 134775813 + 1 (mod 2^32), and the result
  // is (s * N) div 2^32 on the new state, as an unsigned 64-bit product.
  uint32_t Next(uint32_t N) {
    FState = FState * kMultiplier + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(FState) * N) >> 32);
  }
  uint32_t State() const { return FState; }

  static constexpr uint32_t kMultiplier = 0x08088405u;  // 134775813

 private:
  uint32_t FState;
};

}  // namespace orvo
