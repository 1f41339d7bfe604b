/*
 * Binds the pipeline's abstract stage requests to concrete worker classes and free functions. Each
 * Create call builds a new worker on the given task results and passes its ownership to the caller
 * as a TStageWorker; the factory keeps no pointer to it. The recognition switches are the state
 * this class adds, and they count for a worker only when set before CreateRecognition is called.
 */
#include "pipeline/stage_factory.h"

#include <stdexcept>

#include "diameter/circle_workspace.h"
#include "diameter/train_circle_find.h"
#include "diameter/wheel_sampling.h"
#include "emulator/emulator_thread.h"
#include "emulator/virtual_train.h"
#include "recognition/train_recognize.h"
#include "speed/avg_img_construct.h"
#include "speed/train_speed_calc.h"

namespace orvo {

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateEmulator(PTaskResults Task, int Speed,
                                                                   uint8_t Channel, int WagCount,
                                                                   int TrainLength,
                                                                   std::optional<uint32_t> Seed) {
  return std::make_unique<TEmulatorThread>(Task, Speed, Channel, WagCount, TrainLength, Seed);
}

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateAverage(PTaskResults Task) {
  return std::make_unique<TAVGImgConstruct>(Task);
}

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateSpeed(PTaskResults Task) {
  return std::make_unique<TTrainSpeedCalc>(Task);
}

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateRecognition(PTaskResults Task) {
  return std::make_unique<TTrainRecognize>(Task, RecognitionDebug, RecognitionLogging);
}

std::unique_ptr<TStageWorker> TDefaultStageFactory::CreateDiameter(PTaskResults Task) {
  return std::make_unique<TTrainCircleFind>(Task);
}

// Returns 0 when the train's parameters are refused, so that a size query does not fail; other
// exceptions pass through.
uint64_t TDefaultStageFactory::VideoBytes(int Speed, int WagCount, int SpeedEnd) {
  try {
    return VirtualTrainVideoBytes(Speed, WagCount, SpeedEnd);
  } catch (const std::invalid_argument&) {
    return 0;  // the generation itself refuses such a train, with its reason
  }
}

uint32_t TDefaultStageFactory::DefaultSeed() {
  return TimeOfDaySeed();
}

void TDefaultStageFactory::DrawCircleMarks(const std::vector<TCircleMark>& Marks,
                                           T320x240x16bit& Samples) {
  // The orvo:: is needed: inside the class the unqualified name finds this two-argument member,
  // which hides the free function.
  orvo::DrawCircleMarks(CircleWorkspace()->Outline, Marks, Samples);
}

}  // namespace orvo
