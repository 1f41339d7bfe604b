// The camera and scene options of a virtual train: what a real thermal camera beside the track
// adds to the clean painted train (sensor noise, a fixed pattern, optical blur, the sensor's lag,
// uneven heat in wheels and boxes, a rail in front of the flanges, a train that speeds up or
// brakes), and hot axle boxes and wheels injected as faults. Every option is off at its
// default; with all off the generator paints the faithful train bit for bit. A plain record: the
// controller copies it into both task records before a generation and the emulator reads it
// there. kSceneOptionTable below is the one description of its options that the runner's
// command line, the window's groups, the Python module and both JSON documents read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// A fault injected into the virtual train: an overheated axle box (a seized bearing) or wheel
// (a dragging brake) of one axle on one side, Delta levels above what it would be painted with.
enum TFaultPart : int32_t { fpBox = 0, fpWheel = 1 };
struct TInjectedFault {
  int32_t Side = 0;       // channel: 0 left ('L'), 1 right ('R')
  int32_t TrainAxle = 1;  // counted from 1 along the train
  TFaultPart Part = fpBox;
  int32_t Delta = 0;  // levels
  bool operator==(const TInjectedFault&) const = default;
};

struct TSceneOptions {
  double Noise = 0;         // temporal sensor noise: Gaussian sigma, levels, per pixel and frame
  double FixedPattern = 0;  // fixed-pattern noise: per-pixel offset, sigma in levels, whole video
  double Blur = 0;          // optical blur: Gaussian point spread, sigma in pixels
  double Smear = 0;         // sensor lag: exponential time constant tau, frames
  double UnevenHeat = 0;    // tread hotter than the hub by this many levels; box hot spot as much
  int32_t RailRows = 0;     // a rail band over frame rows RailLine + 1 .. RailLine + RailRows
  int32_t RailLevel = 0;    // its level
  int32_t SpeedEnd = 0;     // speed at the end of the passage, pixels per frame; 0 = constant
  // Faults: the ones asked for by side and axle, and random ones: each box and each wheel of
  // every axle on each side is hot with probability FaultRate, by FaultDeltaMin..FaultDeltaMax
  // levels, drawn from the train's seed.
  std::vector<TInjectedFault> Faults;
  double FaultRate = 0;
  int32_t FaultDeltaMin = 0, FaultDeltaMax = 0;

  // True when the generator paints exactly the clean train (SpeedEnd equal to the start speed
  // also keeps the constant speed; the emulator checks that itself).
  bool AllOff() const { return PaintsPlain() && SpeedEnd == 0; }
  bool InjectsFaults() const { return !Faults.empty() || FaultRate > 0; }
  bool PaintsPlain() const {  // nothing but the clean frame's own pixels, perhaps moved otherwise
    return Noise == 0 && FixedPattern == 0 && Blur == 0 && Smear == 0 && UnevenHeat == 0 &&
           RailRows == 0 && !InjectsFaults();
  }
  bool operator==(const TSceneOptions&) const = default;
};

// The limits of an injected fault: an axle of a train of at most 60 wagons of four axles, and a
// delta within a sample's range.
constexpr int32_t kMaxFaultAxle = 240;
constexpr int32_t kMaxFaultDelta = 65535;
// The size range of the random faults when a rate is given without one.
constexpr int32_t kFaultRateDeltaMin = 20, kFaultRateDeltaMax = 60;
// The runner's options that each add one fault to Faults; repeatable.
constexpr const char* kHotBoxFlag = "--hot-box";
constexpr const char* kHotWheelFlag = "--hot-wheel";

// One scalar option of the scene and its faults: the record's field, the runner's option (two
// fields share one option written A:B: the first field's FlagPart is 0, the second's 1), the key
// in a saved train's train.json "scene" and in the run document's "scene" (where a pair of fields
// may be one list of two, in the same order), the window's caption, and its limits. A command line
// asks for Min..Max; a document or the window may also hold the Default, which means "off"
// (SpeedEnd 0: a constant speed; FaultDeltaMin/Max 0: no random faults).
struct TSceneOptionRow {
  const char* Field;
  double TSceneOptions::*Number;    // a number field, or
  int32_t TSceneOptions::*Integer;  // an integer field
  const char* Flag;                 // "--noise"
  const char* Meta;                 // the value's name in --help: "S", "ROWS"
  int FlagPart;                     // -1: the whole value; 0, 1: before, after the ':'
  const char* TrainKey;             // "Noise"
  const char* RunKey;               // "noise"
  int RunPart;                      // -1: a member of its own; 0, 1: an item of the list
  const char* Caption;              // "Sensor noise, sigma:"
  double Min, Max, Default;

  bool IsInteger() const { return Integer != nullptr; }
  double Get(const TSceneOptions& O) const { return Integer ? O.*Integer : O.*Number; }
  // Sets the field (an integer row's value already whole).
  void Set(TSceneOptions& O, double Value) const {
    if (Integer)
      O.*Integer = static_cast<int32_t>(Value);
    else
      O.*Number = Value;
  }
  // The smallest value a document or the window may hold: the default ("off") or Min.
  double Lowest() const { return Default < Min ? Default : Min; }
};

inline constexpr TSceneOptionRow kSceneOptionTable[] = {
    {"Noise", &TSceneOptions::Noise, nullptr, "--noise", "S", -1, "Noise", "noise", -1,
     "Sensor noise, sigma:", 0, 65535, 0},
    {"FixedPattern", &TSceneOptions::FixedPattern, nullptr, "--fixed-pattern", "S", -1,
     "FixedPattern", "fixed_pattern", -1, "Fixed pattern, sigma:", 0, 65535, 0},
    {"Blur", &TSceneOptions::Blur, nullptr, "--blur", "S", -1, "Blur", "blur", -1,
     "Optical blur, sigma:", 0, 20, 0},
    {"Smear", &TSceneOptions::Smear, nullptr, "--smear", "T", -1, "Smear", "smear", -1,
     "Sensor lag, tau:", 0, 1000, 0},
    {"UnevenHeat", &TSceneOptions::UnevenHeat, nullptr, "--uneven-heat", "D", -1, "UnevenHeat",
     "uneven_heat", -1, "Uneven heat:", 0, 65535, 0},
    {"RailRows", nullptr, &TSceneOptions::RailRows, "--rail", "ROWS", 0, "RailRows", "rail_rows",
     -1, "Rail rows:", 0, 120, 0},
    {"RailLevel", nullptr, &TSceneOptions::RailLevel, "--rail", "LEVEL", 1, "RailLevel",
     "rail_level", -1, "Rail level:", 0, 65535, 0},
    {"SpeedEnd", nullptr, &TSceneOptions::SpeedEnd, "--speed-end", "V", -1, "SpeedEnd", "speed_end",
     -1, "End speed, pixel per frame:", 1, 60, 0},
    {"FaultRate", &TSceneOptions::FaultRate, nullptr, "--fault-rate", "P", -1, "FaultRate",
     "fault_rate", -1, "Random fault rate:", 0, 1, 0},
    {"FaultDeltaMin", nullptr, &TSceneOptions::FaultDeltaMin, "--fault-delta", "MIN", 0,
     "FaultDeltaMin", "fault_delta", 0, "Random fault size:", 1, kMaxFaultDelta, 0},
    {"FaultDeltaMax", nullptr, &TSceneOptions::FaultDeltaMax, "--fault-delta", "MAX", 1,
     "FaultDeltaMax", "fault_delta", 1, "Random fault size:", 1, kMaxFaultDelta, 0},
};

// The row of a field ("Noise"); throws std::logic_error for a field the table does not hold.
inline const TSceneOptionRow& SceneOptionRow(std::string_view Field) {
  for (const TSceneOptionRow& Row : kSceneOptionTable)
    if (Field == Row.Field) return Row;
  throw std::logic_error("no scene option " + std::string(Field));
}

}  // namespace orvo
