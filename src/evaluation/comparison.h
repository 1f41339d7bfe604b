// Comparison of a channel's recognised wheels with the ideal wheels of the virtual train: the
// pairing, the per-pair errors, the misses and phantoms, and the channel's summary. Plain values
// in, plain values out; the controller's copy of the ideal wheels is the ground truth.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/measured.h"
#include "shell/pipeline_controller.h"
#include "shell/task_types.h"

namespace orvo {

constexpr double kMillimetresPerPixel = 15.5;

// What the comparison needs to know of the generated train and of the channel's run.
struct TCompareInput {
  std::vector<TWheelData> Ideal;       // as the emulator left them
  std::vector<TWheelData> Recognised;  // the channel's wheels after the last stage
  int Speed = 0;                       // generated speed, pixels per frame (train moves left)
  int WagCount = 0;                    // wagons generated
  int Diameter = 60;                   // nominal wheel diameter
  int FramesCount = 0;
  double AverageSpeed = 0;   // measured signed mean speed
  TLongIntArray TrueTravel;  // the painted train's column offset in every frame
  // What the run measured: a recognition that came to a result (accepted or not), a speed
  // stage that measured motion, a diameter stage that measured the diameters, rail levels and
  // temperatures of an accepted train. Quantities a run did not measure are never compared.
  bool RecognitionRan = false;
  bool SpeedMeasured = false;
  bool DiametersMeasured = false;
  int GeneratedWagonType = -1;  // catalogue index of the generated wagons' type; -1 unknown
  // How the precise measurement read each recognised wheel; empty for the ring search's wheels.
  std::vector<TMeasuredBy> Measured;
};

struct TWheelPair {
  int Recognised = -1;     // index into the recognised wheels
  int Ideal = -1;          // index into the ideal wheels
  double IdealColumn = 0;  // the ideal wheel's column in the recognised wheel's frame
  double dX = 0;
  int dD = 0;  // round(2R) - ideal diameter, pixels
  double dDmm = 0;
  // The ideal wheel's painted box (an odd diameter is painted one pixel wider or narrower than
  // tall) and the measured diameter 2R against it.
  int IdealWidth = 0, IdealHeight = 0;
  double dDWidth = 0, dDHeight = 0;
  bool Precise = false;                // measured by the precise method
  TMeasuredBy MeasuredBy = mbPrecise;  // how, when Precise
  double dWheelTemp = 0;
  double dBuksaTemp = 0;
  int dRail = 0;  // round(Y + R) - ideal round(Y + R)
  bool WagonAgrees = false;
  bool AxleAgrees = false;
  // dD, dDmm, dWheelTemp, dBuksaTemp and dRail hold measured values (the diameter stage ran);
  // otherwise they compare the nominal values recognition writes and mean nothing.
  bool Measured = true;
};

struct TChannelComparison {
  std::vector<TWheelPair> Pairs;  // in recognised order
  std::vector<int> Phantoms;      // recognised wheels without an ideal partner
  std::vector<int> Misses;        // ideal wheels that crossed the middle column, unpaired
  int IdealAxles = 0, FoundAxles = 0, MissedAxles = 0, PhantomAxles = 0;
  int WagonsGenerated = 0, WagonsCounted = 0;
  std::vector<std::string> CountedWagonTypes;  // catalogue name of each counted wagon's type
  std::vector<int> CountedWagonTypeIds;        // catalogue index of each counted wagon's type
  int GeneratedWagonType = -1;                 // as in the input
  std::string GeneratedWagonTypeName;          // its catalogue name, empty when unknown
  bool RecognitionRan = false, SpeedMeasured = false, DiametersMeasured = false;
  // One of the recognition's counts (found, missed or phantom axles, wagons counted) as a
  // figure: no value when recognition did not come to a result, where it would count axles and
  // wagons nobody looked for.
  TMeasured Recognition(int Count) const { return MeasuredIf(RecognitionRan, Count); }
  // The errors over the pairs, from the diameter stage's measurements: no value when the run
  // measured no diameters (a train not accepted, a diameter stage that did not run) or has no
  // pair to compare.
  TMeasured MeanAbsdD, MaxAbsdD;
  // The diameter against the painted width: signed mean, mean and largest |error|, and the
  // pairs within 0.3 px; the largest |error| against the painted height.
  TMeasured MeandDWidth, MeanAbsdDWidth, MaxAbsdDWidth, MaxAbsdDHeight;
  TMeasured DiameterWithinTarget;                // pairs with |dDWidth| <= 0.3
  TMeasured WheelTempWithinTarget;               // pairs with |dWheelTemp| <= 0.5
  TMeasured BuksaTempWithinTarget;               // pairs with |dBuksaTemp| <= 0.5
  int MeasuredFallback = 0, MeasuredFailed = 0;  // precise wheels read by the fallback / not read
  TMeasured MeandWheelTemp, MeandBuksaTemp;      // signed means
  TMeasured MeanAbsdWheelTemp, MaxAbsdWheelTemp;
  TMeasured MeanAbsdBuksaTemp, MaxAbsdBuksaTemp;
  // Signed, pixels per frame: the speed stage's mean (no value without motion measured) and the
  // true mean speed of the painted train.
  TMeasured AverageSpeed;
  double TrueSpeed = 0;
  // Every pair's wagon and axle numbers agree with the ideal wheel's.
  bool PairNumbersAgree() const;
  // Every counted wagon is of the generated type, and as many were counted as generated.
  bool WagonTypesAgree() const;
  // The recognition came to a result, every ideal axle was found, no phantom, every pair's
  // numbers agree and the counted wagon types equal the generated ones: no reason against it.
  bool FullyRecognised() const;
  // The criteria of FullyRecognised that failed, one text each in the order they are checked:
  // "recognition did not come to a result" (then alone: the others were not judged), "2 ideal
  // axles missed", "1 phantom axle", "3 pairs
  // with other wagon numbers, 1 pair with another axle number", "wagon types: counted Tank
  // wagon 4-axle × 1, generated Virtual 4-axle wagon × 1". Empty when fully recognised.
  std::vector<std::string> Reasons() const;
  // The reasons in one line, joined by "; "; empty when fully recognised.
  std::string ReasonsText() const;
};

// The true speed of the painted train, signed as its travel (negative toward lower columns),
// pixels per frame. Per frame: element k - 1 is the travel from frame k - 1 to frame k
// (k = 1 .. FramesCount - 1) as the emulator recorded it in TrueTravel, -Speed for the frames
// it recorded none. Mean: the true travel from the first to the last frame over the frames
// between, -Speed without a recorded travel.
std::vector<double> TrueSpeedPerFrame(const TLongIntArray& TrueTravel, int Speed, int FramesCount);
double TrueMeanSpeed(const TLongIntArray& TrueTravel, int Speed);

// The column of an ideal wheel in frame k: its track position plus the frame's offset, taken
// from the true travel where the emulator kept it (a changing speed), else -Speed * k.
double IdealColumnInFrame(const TWheelData& Ideal, int Speed, int Frame);
double IdealColumnInFrame(const TWheelData& Ideal, const TLongIntArray& TrueTravel, int Speed,
                          int Frame);

// Name of a catalogue type index; an empty text for an unknown index.
using TWagonTypeName = std::function<std::string(int WagType)>;

TChannelComparison CompareChannel(const TCompareInput& In, const TWagonTypeName& TypeName);

// The targets of a wheel measurement: diameter within 0.3 px of the painted width,
// temperatures within 0.5 level of the painted levels.
constexpr double kDiameterTarget = 0.3;
constexpr double kTemperatureTarget = 0.5;

// What channel c of the controller's last run measured: motion (its speed stage ended done),
// the diameters and temperatures of an accepted train (recognition accepted it and the diameter
// stage ended done), and a maximum speed (recognition accepted the train).
bool SpeedMeasured(const TPipelineController& Controller, int c);
bool DiametersMeasured(const TPipelineController& Controller, int c);
bool TrainAccepted(const TPipelineController& Controller, int c);

// Channel c of the controller's last run: its ideal copy, its wheels, the generated train.
// Precise: the precise measurement of the wheels (the diameter stage's second list when it ran
// both methods), else the wheel list as the last stage left it.
TCompareInput CompareInputOf(const TPipelineController& Controller, int c, bool Precise = false);

// Both channels recognised something, and the same number of axles and wagons.
bool ChannelsAgree(const TChannelComparison& Left, const TChannelComparison& Right);
// Neither channel recognised a single axle (the cross-check has nothing to compare).
bool NothingRecognised(const TChannelComparison& Left, const TChannelComparison& Right);

}  // namespace orvo
