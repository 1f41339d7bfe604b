// The parameter record of one train-recognition run on one channel, with its built-in defaults.
// The driver creates it for every run; every step of the run reads it and the matching rewrites
// the wheel-line span, lines count, frame range, current method and placement mode in it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/center_wheel_in.h"
#include "wagons/counting_parameters.h"

namespace orvo {

// Entries of the method list that SetDefaultMethods fills.
constexpr int kMethodCount = 19;

struct TSubGeneralParameters {
  uint8_t stroka = 0;      // the task's rail line (used in a debug file name)
  uint8_t scount = 0;      // base lines count: min(Round(MinDiameter x 0.10909), 10)
  uint16_t left = 0;       // first column of the wheel-line span
  uint16_t right = 0;      // last column of the wheel-line span
  int32_t start = 0;       // first frame analysed
  int32_t stop = 0;        // last frame analysed
  bool logging = false;    // save the run log with the inter-axle report
  bool fulldebug = false;  // write the per-frame candidate tables
  int8_t Direction = 0;    // +1 when the train's average speed is positive, otherwise -1
  double CmInPixel = 0;    // centimetres per pixel: 93 / MinDiameter
};

// One detection method.
struct TParameters {
  uint8_t method = 0;      // 8: three-frame motion analysis; anything else: single-frame profile
  double const1 = 0;       // amplitude factor of the noise test
  double const2 = 0;       // minimum travel of the wheel centre over one run, pixels
  double const3 = 0;       // not read
  double signalwidth = 0;  // allowed part of the span width
};

using TSLMethodParametersArray = std::vector<TParameters>;
using TFirstMethodParameters = std::array<TParameters, 2>;

struct TPreprocessingParameters {
  bool DoChangesRegistration = false;
};

struct TGeneralParameters {
  TCenterWheelIn Center;
  TSubGeneralParameters General;
  TSLMethodParametersArray Methods;  // the refinement's method list (slot 0: first-pass slot)
  TFirstMethodParameters FirstMethod{};
  TWagRecognizeParameters WagRecognizeParameters;
  TPreprocessingParameters PreprocessingParameters;
  uint8_t CurrentMethod = 0;  // index into Methods of the method in use
  int32_t TrainNumber = 0;
  uint8_t Channel = 0;
  std::string AVIFileName;  // base of the debug file names
  uint8_t LinesCount = 0;   // wheel-line rows summed into the signal
};

// Wheel size, default span (factor 1.3), base lines count, then SetDefaultMethods.
void InitGeneralParameters(uint8_t Line, int16_t Diameter, TGeneralParameters& P);
// Scale, first-pass methods and the 19-entry method list. With MinDiameter 0 the scale cannot be
// formed: the list keeps 19 zeroed entries and everything else keeps its value.
void SetDefaultMethods(TGeneralParameters& P);
// MaxDiameter, the span 160 -/+ Round(MinDiameter x Factor) and scount for a width factor.
void SetWheelLineWidth(TGeneralParameters& P, double Factor);

// The detection method in use; a CurrentMethod outside the list is an error.
const TParameters& CurrentMethodParameters(const TGeneralParameters& P);
// The values the wagon counting reads.
TCountingParameters CountingParameters(const TGeneralParameters& P);

}  // namespace orvo
