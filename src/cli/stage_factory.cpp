/*
 * Answers each request for a stage worker with an empty pointer and the question about video size
 * with 0, whatever the arguments, so a caller must test the pointer before using it and no work is
 * started on the task it passes in.
 */
#include "cli/stage_factory.h"

namespace orvo {

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateEmulator(PTaskResults Task, int Speed,
                                                                   uint8_t Channel, int WagCount,
                                                                   int TrainLength,
                                                                   std::optional<uint32_t> Seed) {
  return nullptr;
}

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateAverage(PTaskResults Task) {
  return nullptr;
}

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateSpeed(PTaskResults Task) {
  return nullptr;
}

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateRecognition(PTaskResults Task) {
  return nullptr;
}

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateDiameter(PTaskResults Task) {
  return nullptr;
}

uint64_t TDefaultStageFactory::VideoBytes(int Speed, int WagCount) { return 0; }

}  // namespace orvo
