/*
 * Turns the runner's command line into a TRunOptions; a fault found here is thrown as
 * std::invalid_argument. ParseRunOptions builds a table of options whose closures write into the
 * options object, splits the arguments, lets CLI11 match them to options, and then runs the
 * closures in the order given, so the leftmost bad value is reported first. Rules that join
 * several options wait until every closure has run, because options may come in any order. They
 * sit in CheckCombinations and at the end of ParseRunOptions, where defaults are also filled in.
 */
#include "pipeline/run_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "pipeline/seed_list.h"
#include "shell/shell_words.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// An argument as a message quotes it: in double quotes, no byte of it acting on the terminal.
std::string Quoted(const std::string& Text) {
  return "\"" + PrintableName(Text) + "\"";
}

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, so " 7",
// "+7" and "7x" are refused. Min and Max are both allowed values.
long long ParseInteger(const std::string& Option, const std::string& Text, long long Min,
                       long long Max) {
  long long Value = 0;
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  // A number too large for long long comes back as an error code, so it is reported as not an
  // integer rather than as out of range. Ptr short of End means text is left over, as the x in
  // "12x".
  if (Text.empty() || Ec != std::errc() || Ptr != End)
    throw std::invalid_argument(Option + " needs an integer, got " + Quoted(Text));
  // Text can only be digits with an optional minus sign by now, so the message shows it without
  // Quoted.
  if (Value < Min || Value > Max)
    throw std::invalid_argument(Option + " must be in " + std::to_string(Min) + ".." +
                                std::to_string(Max) + ", got " + Text);
  return Value;
}

// The same whole-text rule as ParseInteger, for decimal numbers. from_chars ignores the locale, so
// the decimal mark is a point everywhere, and "1e2" is read as 100.
double ParseNumber(const std::string& Option, const std::string& Text, double Min, double Max) {
  double Value = 0;
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  // from_chars reads "inf" and "nan" as numbers. The isfinite test has to come before the range
  // test, because NaN compares false with both limits and would pass it.
  if (Text.empty() || Ec != std::errc() || Ptr != End || !std::isfinite(Value))
    throw std::invalid_argument(Option + " needs a number, got " + Quoted(Text));
  if (Value < Min || Value > Max)
    throw std::invalid_argument(Option + " must be in " + std::to_string(int(Min)) + ".." +
                                std::to_string(int(Max)) + ", got " + Text);
  return Value;
}

// A scene option of the table: its value, or its two values A:B, each within its row's limits.
void ParseSceneOption(const std::string& Option, const std::string& Text, TSceneOptions& Scene) {
  // A row with a FlagPart below 0 goes to slot 0, just like part 0. Slot 1 stays null unless the
  // flag takes a pair A:B, whose two rows share the flag's name.
  const TSceneOptionRow* Parts[2] = {nullptr, nullptr};
  for (const TSceneOptionRow& Row : kSceneOptionTable)
    if (Option == Row.Flag) Parts[std::max(Row.FlagPart, 0)] = &Row;
  // Integer rows go through ParseInteger, so "2.5" is refused for them instead of being rounded;
  // the result is then widened to double, the one type Set is given.
  const auto Parse = [&](const TSceneOptionRow& Row, const std::string& Value) {
    Row.Set(Scene, Row.IsInteger() ? double(ParseInteger(Option, Value, Row.Min, Row.Max))
                                   : ParseNumber(Option, Value, Row.Min, Row.Max));
  };
  // Parts[0] is used without a null test, so Option must be a flag of kSceneOptionTable.
  // RunOptionList keeps to this by taking the flags it passes from that table.
  if (!Parts[1]) return Parse(*Parts[0], Text);
  // Only the first colon splits. "1:2:3" becomes "1" and "2:3", and the second half then fails as
  // a number.
  const size_t Colon = Text.find(':');
  if (Colon == std::string::npos)
    throw std::invalid_argument(Option + " needs " + Parts[0]->Meta + ":" + Parts[1]->Meta +
                                ", got " + Quoted(Text));
  Parse(*Parts[0], Text.substr(0, Colon));
  Parse(*Parts[1], Text.substr(Colon + 1));
  // The order is checked only for the pair that begins with FaultDeltaMin. Both halves are already
  // stored, so the fields themselves are compared; equal ends pass.
  if (Parts[0]->Integer == &TSceneOptions::FaultDeltaMin &&
      Scene.FaultDeltaMax < Scene.FaultDeltaMin)
    throw std::invalid_argument(Option + " has a falling range " + Quoted(Text));
}

// The limits of a swept scene option, as its single value has them.
std::vector<double> ParseSceneList(const std::string& Option, const std::string& Text,
                                   const char* Field) {
  const TSceneOptionRow& Row = SceneOptionRow(Field);
  return ParseNumberList(Option, Text, Row.Min, Row.Max);
}

// --hot-box / --hot-wheel SIDE:AXLE:DELTA, SIDE L or R.
TInjectedFault ParseFault(const std::string& Option, const std::string& Text, TFaultPart Part) {
  // When the first colon is missing, b takes over npos from a, so the single test on b covers both
  // colons. For "L:12:40", a is 1 and b is 4, which gives the side "L", the axle "12" and the
  // delta "40".
  const size_t a = Text.find(':'), b = a == std::string::npos ? a : Text.find(':', a + 1);
  if (b == std::string::npos || (Text.substr(0, a) != "L" && Text.substr(0, a) != "R"))
    throw std::invalid_argument(Option + " needs SIDE:AXLE:DELTA with SIDE L or R, got " +
                                Quoted(Text));
  TInjectedFault F;
  // The test above has left only L and R, so whatever is not L is R.
  F.Side = Text[0] == 'L' ? 0 : 1;
  // Axles and deltas both start at 1, so a zero is refused in either place.
  F.TrainAxle =
      static_cast<int32_t>(ParseInteger(Option, Text.substr(a + 1, b - a - 1), 1, kMaxFaultAxle));
  F.Part = Part;
  F.Delta = static_cast<int32_t>(ParseInteger(Option, Text.substr(b + 1), 1, kMaxFaultDelta));
  return F;
}

// --alarm-box / --alarm-wheel / --alarm-median / --alarm-sides WARM:HOT, whole sample levels,
// WARM <= HOT.
void ParseAlarmLimits(const std::string& Option, const std::string& Text, TAlarmSettings& Alarms) {
  const size_t Colon = Text.find(':');
  if (Colon == std::string::npos)
    throw std::invalid_argument(Option + " needs WARM:HOT, got " + Quoted(Text));
  // Going through ParseInteger refuses fractions such as 10.5; 65535 is the highest value of a
  // 16-bit sample.
  const double Warm = static_cast<double>(ParseInteger(Option, Text.substr(0, Colon), 0, 65535));
  const double Hot = static_cast<double>(ParseInteger(Option, Text.substr(Colon + 1), 0, 65535));
  if (Hot < Warm) throw std::invalid_argument(Option + " needs WARM <= HOT, got " + Quoted(Text));
  // Rows are found by the same "--alarm-" plus name that RunOptionList registers, so a new row in
  // kAlarmLimitPairs needs no change here. The limits are written only after both values and their
  // order have passed.
  for (const TAlarmLimitPair& P : kAlarmLimitPairs)
    if (Option == std::string("--alarm-") + P.Name) Alarms.*P.Warm = Warm, Alarms.*P.Hot = Hot;
}

// --alarm-scale-list 0.5,0.75,1: each scale once, 0..100.
std::vector<double> ParseAlarmScales(const std::string& Option, const std::string& Text) {
  std::vector<double> Scales = ParseNumberList(Option, Text, 0, 100);
  // Each scale is looked for among those before it: in 0.5,1,0.5 the third is found at the first
  // place and refused. Parsed values are compared, not texts, so 1 and 1.0 count as the same
  // scale.
  for (size_t i = 0; i < Scales.size(); ++i)
    if (std::find(Scales.begin(), Scales.begin() + i, Scales[i]) != Scales.begin() + i)
      throw std::invalid_argument(Option + " has the scale " + Format("%g", Scales[i]) + " twice");
  return Scales;
}

// The place of a name in the list is cast straight to TStage, so the list and the enumeration must
// keep the same order, and a new stage has to be added to both.
TStage ParseStage(const std::string& Text) {
  static const char* const Names[5] = {"emul", "avg", "speed", "recognize", "diameter"};
  for (int s = 0; s < 5; ++s)
    if (Text == Names[s]) return static_cast<TStage>(s);
  throw std::invalid_argument("--until must be one of emul, avg, speed, recognize, diameter, got " +
                              Quoted(Text));
}

TSelectWLineMethods ParseMode(const std::string& Text) {
  if (Text == "sum") return swlSum;
  if (Text == "abssum") return swlABSSum;
  throw std::invalid_argument("--mode must be sum or abssum, got " + Quoted(Text));
}

// The options that describe a generation: the train, its scene and its faults, and its saving.
std::vector<std::string> GenerationOptions() {
  // CheckCombinations refuses these beside --load-train. An option added to the runner that shapes
  // a generated train belongs here too, or it would be ignored silently when a train is loaded.
  std::vector<std::string> Options = {"--speed", "--wagons", "--seed", "--seed-right"};
  // A pair flag has two rows; taking only parts up to 0 lists it once. RunOptionList registers the
  // flags by the same condition.
  for (const TSceneOptionRow& Row : kSceneOptionTable)
    if (Row.FlagPart <= 0) Options.push_back(Row.Flag);
  Options.insert(Options.end(), {kHotBoxFlag, kHotWheelFlag, "--save-train"});
  return Options;
}

// Options that only mean something together with another one, or with a later last stage.
void CheckCombinations(const TRunOptions& O, const std::set<std::string>& Given) {
  // Tells whether the option was written on the command line. O alone cannot show this where a
  // field has a default, since a given value may equal it.
  auto Was = [&](const char* Option) { return Given.count(Option) != 0; };
  // An empty folder name here means the option was not given, because the Named closures of
  // RunOptionList refuse empty names.
  if (O.DumpCandidatesDir.empty())
    for (const char* Setting : {"--method", "--lines", "--width", "--mode"})
      if (Was(Setting))
        throw std::invalid_argument(std::string(Setting) + " is a setting of --dump-candidates");
  if (O.SaveTrainDir.empty() && Was("--train-format"))
    throw std::invalid_argument("--train-format is a setting of --save-train");
  if (O.Sweep)
    // What a sweep would leave unused: its runs write their rows, the sweep its tables.
    for (const char* Single :
         {"--dump-candidates", "--debug", "--log", "--save-train", "--load-train", "--json",
          "--summary", "--frames", "--frame-step", "--images", "--until", "--compare", "--result"})
      if (Was(Single))
        throw std::invalid_argument(std::string(Single) +
                                    " applies to a single run, not to --sweep");
  if (O.Sweep) {
    // A sweep makes every run's train from its own lists: a single run's value would be lost.
    const struct {
      const char *Single, *Why;
    } Lost[] = {
        {"--speed", "a sweep takes its speeds from --speeds (default 1-15)"},
        {"--wagons", "a sweep takes its wagon counts from --wagons-list (default 1,7,20)"},
        {"--seed", "a sweep runs the seeds of --seeds (default 1) or --seed-list"},
        {"--seed-right",
         "a sweep runs the seeds of --seeds or --seed-list, one seed for both "
         "channels"},
    };
    for (const auto& L : Lost)
      if (Was(L.Single))
        throw std::invalid_argument(std::string(L.Single) + " sets a single run's train; " + L.Why);
    // A single value is refused only beside its own list. With --sweep and --noise but no
    // --noise-list, the value is accepted; adding --noise-list makes it useless, and then it is
    // refused.
    const struct {
      const char *Single, *List;
      bool Swept;
    } Overridden[] = {{"--noise", "--noise-list", !O.NoiseList.empty()},
                      {"--blur", "--blur-list", !O.BlurList.empty()},
                      {"--smear", "--smear-list", !O.SmearList.empty()},
                      {"--fault-delta", "--fault-delta-list", !O.FaultDeltaList.empty()}};
    for (const auto& V : Overridden)
      if (V.Swept && Was(V.Single))
        throw std::invalid_argument(std::string(V.Single) + " is overridden by " + V.List +
                                    " in every run of the sweep; give one of them");
  } else {
    // The remaining sweep options are not in this list: --heat-map is checked further down, and
    // --slurm and the noise, blur, smear and fault delta lists at the end of ParseRunOptions.
    for (const char* Sweeping :
         {"--speeds", "--wagons-list", "--seeds", "--seed-list", "--run-timeout"})
      if (Was(Sweeping)) throw std::invalid_argument(std::string(Sweeping) + " needs --sweep");
  }
  if (O.FramesDir.empty() && Was("--frame-step"))
    throw std::invalid_argument("--frame-step is a setting of --frames");
  if (!Was("--slurm"))
    for (const char* Setting : {"--slurm-partition", "--slurm-args", "--slurm-max-running"})
      if (Was(Setting))
        throw std::invalid_argument(std::string(Setting) + " is a setting of --slurm");
  // Only the exact name - is refused; a folder really called that can still be given as ./-.
  for (const auto& [Option, Folder] : {std::pair{"--tables", &O.TablesDir},
                                       {"--frames", &O.FramesDir},
                                       {"--images", &O.ImagesDir},
                                       {"--dump-candidates", &O.DumpCandidatesDir},
                                       {"--save-train", &O.SaveTrainDir},
                                       {"--load-train", &O.LoadTrainDir},
                                       {"--debug-folder", &O.DebugFolder},
                                       {"--sweep-collect", &O.CollectDir}})
    if (*Folder == "-")
      throw std::invalid_argument(std::string(Option) +
                                  " needs a folder; - (the standard output) is for --json and "
                                  "--summary only");
  if (O.JsonFile == "-" && O.SummaryFile == "-")
    throw std::invalid_argument(
        "--json - and --summary - cannot both write to the standard output");
  if (!O.LoadTrainDir.empty())  // the folder's train takes the place of a generation
    for (const std::string& Generation : GenerationOptions())
      if (Was(Generation.c_str()))
        throw std::invalid_argument(std::string(Generation) +
                                    " describes a generation, not a train opened by --load-train");
  if (Was("--score")) {
    if (O.LoadTrainDir.empty())
      throw std::invalid_argument("--score needs --load-train DIR, the train the results are of");
    for (const char* Chain : {"--sweep", "--until", "--circle-method", "--dump-candidates",
                              "--debug", "--log", "--images"})
      if (Was(Chain))
        throw std::invalid_argument(
            std::string(Chain) + " concerns the station's chain, which does not run with --score");
  }
  if (!O.External.empty()) {
    // Only the presence of {out} is checked here, anywhere in the command; the command is not
    // split or run.
    if (O.External.find("{out}") == std::string::npos)
      throw std::invalid_argument(
          "--external needs {out} in its command: the file it writes its "
          "results to");
    if (Was("--score"))
      throw std::invalid_argument(
          "--external and --score both give results to score; give one "
          "of them");
    if (O.Slurm)
      throw std::invalid_argument("--external runs on this machine only, not with --slurm");
  }
  if (Was("--external-timeout") && O.External.empty())
    throw std::invalid_argument("--external-timeout needs --external");
  if (Was("--heat-map") && !O.Sweep) throw std::invalid_argument("--heat-map needs --sweep");
  // HeatMapExternal becomes true only through --heat-map external, so the line above has already
  // made sure of --sweep.
  if (O.HeatMapExternal && O.External.empty())
    throw std::invalid_argument("--heat-map external needs --external");
  // Stages are compared by their order in the chain: a last stage of emul or avg lies before speed
  // and is refused, while speed, recognize and diameter pass.
  if (!O.DumpCandidatesDir.empty() && O.Until < stSpeed)
    throw std::invalid_argument("--dump-candidates needs the speed stage: --until speed or later");
  if (!O.ImagesDir.empty() && O.Until < stAvg)  // a run until emul makes no average image
    throw std::invalid_argument("--images needs the average image: --until avg or later");
  // Only limits written on the command line are refused for a run that stops early; those left at
  // their defaults do not matter.
  for (const TAlarmLimitPair& P : kAlarmLimitPairs)
    if (const std::string Limit = std::string("--alarm-") + P.Name;
        Was(Limit.c_str()) && O.Until < stDiameter)
      throw std::invalid_argument(Limit + " needs the diameter stage: --until diameter");
  for (const char* Recognition : {"--debug", "--log", "--strict"})
    if (Was(Recognition) && O.Until < stRecognize)
      throw std::invalid_argument(std::string(Recognition) +
                                  " needs the recognition stage: --until recognize or later");
}

}  // namespace

// Splits at commas and hands each piece to ParseNumber, so a bad piece throws under the option's
// name. The list returned has at least one value; ParseRunOptions relies on that when it takes an
// empty list to mean the option was not given.
std::vector<double> ParseNumberList(const std::string& Option, const std::string& Text, double Min,
                                    double Max) {
  std::vector<double> Values;
  size_t Pos = 0;
  // The <= gives an empty last piece its turn. In "1,2," Pos reaches 4, the size of the text, and
  // the empty piece is refused by ParseNumber; with < the trailing comma, or a wholly empty text,
  // would pass unnoticed.
  while (Pos <= Text.size()) {
    // Without another comma, min turns npos into the end of the text. Pos then becomes one more
    // than the size, which ends the loop.
    const size_t Comma = std::min(Text.find(',', Pos), Text.size());
    Values.push_back(ParseNumber(Option, Text.substr(Pos, Comma - Pos), Min, Max));
    Pos = Comma + 1;
  }
  return Values;
}

// Takes single values and ranges in any mix: "1-3,7" gives 1, 2, 3, 7. Order and repeats are kept
// as written, and an empty piece is refused as in ParseNumberList.
std::vector<int> ParseIntegerList(const std::string& Option, const std::string& Text, int Min,
                                  int Max) {
  std::vector<int> Values;
  size_t Pos = 0;
  while (Pos <= Text.size()) {
    const size_t Comma = std::min(Text.find(',', Pos), Text.size());
    const std::string Item = Text.substr(Pos, Comma - Pos);
    // The search starts at the second character so that a leading minus stays a sign: "-3--1"
    // splits at index 2 into -3 and -1. For an empty item it finds nothing, and ParseInteger
    // refuses the item.
    const size_t Dash = Item.find('-', 1);
    if (Dash == std::string::npos) {
      Values.push_back(static_cast<int>(ParseInteger(Option, Item, Min, Max)));
    } else {
      const int A = static_cast<int>(ParseInteger(Option, Item.substr(0, Dash), Min, Max));
      const int B = static_cast<int>(ParseInteger(Option, Item.substr(Dash + 1), Min, Max));
      // Equal ends are a range of one value: "5-5" gives 5.
      if (B < A) throw std::invalid_argument(Option + " has a falling range " + Quoted(Item));
      // Both ends lie within Min..Max, so those limits also bound how many values a range adds.
      // Max must stay below the largest int, or ++v would overflow after B.
      for (int v = A; v <= B; ++v) Values.push_back(v);
    }
    Pos = Comma + 1;
  }
  return Values;
}

namespace {

// One option of the runner: its names, whether a value follows it, and what it sets.
struct TRunOption {
  std::string Names;  // "--speed"; "-h,--help"
  bool TakesValue;
  std::function<void(const std::string& Value)> Apply;
};

// Every option of the runner and what it does to O; --seed-list's file is read once the options
// are known to go together.
std::vector<TRunOption> RunOptionList(TRunOptions& O, std::string& SeedListFile) {
  using V = const std::string&;
  // A file or folder an option names: an empty name (an unset variable in a script) would mean
  // no output without a word, so it is refused.
  const auto Named = [](const char* Option, std::string& To, const char* What) {
    // Option and What are kept as bare pointers and To as a reference, so callers must pass string
    // literals and a string that lives as long as the table.
    return [Option, &To, What](V A) {
      if (A.empty())
        throw std::invalid_argument(std::string(Option) + " needs " + What + ", got an empty name");
      To = A;
    };
  };
  // These closures run after this function has returned. By reference they may hold only O and
  // SeedListFile, which belong to the caller; a local variable captured that way would dangle.
  std::vector<TRunOption> L = {
      {"-h,--help", false, [&](V) { O.Help = true; }},
      {"--version", false, [&](V) { O.Version = true; }},
      {"--speed", true, [&](V A) { O.Speed = int(ParseInteger("--speed", A, 1, 60)); }},
      {"--wagons", true, [&](V A) { O.Wagons = int(ParseInteger("--wagons", A, 1, 60)); }},
      {"--seed", true, [&](V A) { O.Seed = uint32_t(ParseInteger("--seed", A, 0, 4294967295LL)); }},
      {"--seed-right", true,
       [&](V A) { O.SeedRight = uint32_t(ParseInteger("--seed-right", A, 0, 4294967295LL)); }},
      {"--until", true, [&](V A) { O.Until = ParseStage(A); }},
      {"--json", true, Named("--json", O.JsonFile, "a file name")},
      {"--tables", true, Named("--tables", O.TablesDir, "a folder")},
      {"--frames", true, Named("--frames", O.FramesDir, "a folder")},
      {"--frame-step", true,
       [&](V A) { O.FrameStep = int(ParseInteger("--frame-step", A, 1, 1000000)); }},
      {"--images", true, Named("--images", O.ImagesDir, "a folder")},
      {"--compare", false, [&](V) { O.Compare = true; }},
      {"--result", false, [&](V) { O.Result = true; }},
      {"--strict", false, [&](V) { O.Strict = true; }},
      {"--quiet", false, [&](V) { O.Quiet = true; }},
      {"--circle-method", true,
       [&](V A) {
         if (!ParseCircleMethod(A, O.CircleMethod))
           throw std::invalid_argument(
               "--circle-method must be one of faithful, precise, both, got " + Quoted(A));
       }},
      {"--save-train", true, Named("--save-train", O.SaveTrainDir, "a folder")},
      {"--train-format", true,
       [&](V A) {
         if (A != "png" && A != "tiff")
           throw std::invalid_argument("--train-format must be png or tiff, got " + Quoted(A));
         O.TrainFormat = A == "png" ? TTrainFormat::tfPng : TTrainFormat::tfTiff;
       }},
      {"--load-train", true, Named("--load-train", O.LoadTrainDir, "a folder")},
      {"--score", true, Named("--score", O.ScoreFile, "a file name")},
      {"--external", true,
       [&](V A) {
         O.External = A;
         if (O.External.empty()) throw std::invalid_argument("--external needs a command");
       }},
      {"--external-timeout", true,
       [&](V A) {
         O.ExternalTimeout = ParseNumber("--external-timeout", A, 0, 10000000);
         // The lower limit of ParseNumber is itself allowed, so 0 gets past it and has to be
         // refused here; 0.5 is accepted.
         if (O.ExternalTimeout <= 0)
           throw std::invalid_argument("--external-timeout must be greater than 0, got " + A);
       }},
      {"--heat-map", true,
       [&](V A) {
         if (A != "station" && A != "external")
           throw std::invalid_argument("--heat-map must be station or external, got " + Quoted(A));
         // Whether --external was given cannot be judged yet, as it may come later on the line;
         // CheckCombinations does that.
         O.HeatMapExternal = A == "external";
       }},
      {"--summary", true, Named("--summary", O.SummaryFile, "a file name")},
      {"--sweep", false, [&](V) { O.Sweep = true; }},
      {"--speeds", true, [&](V A) { O.Speeds = ParseIntegerList("--speeds", A, 1, 60); }},
      {"--wagons-list", true,
       [&](V A) { O.WagonsList = ParseIntegerList("--wagons-list", A, 1, 60); }},
      {"--seeds", true, [&](V A) { O.Seeds = ParseSeeds(A); }},
      {"--seed-list", true, Named("--seed-list", SeedListFile, "a file name")},
      {"--noise-list", true,
       [&](V A) { O.NoiseList = ParseSceneList("--noise-list", A, "Noise"); }},
      {"--blur-list", true, [&](V A) { O.BlurList = ParseSceneList("--blur-list", A, "Blur"); }},
      {"--smear-list", true,
       [&](V A) { O.SmearList = ParseSceneList("--smear-list", A, "Smear"); }},
      {"--fault-delta-list", true,
       [&](V A) {
         O.FaultDeltaList = ParseIntegerList("--fault-delta-list", A, 1, kMaxFaultDelta);
       }},
      {"--alarm-scale-list", true,
       [&](V A) { O.AlarmScales = ParseAlarmScales("--alarm-scale-list", A); }},
      {kHotBoxFlag, true,
       [&](V A) { O.Scene.Faults.push_back(ParseFault(kHotBoxFlag, A, fpBox)); }},
      {kHotWheelFlag, true,
       [&](V A) { O.Scene.Faults.push_back(ParseFault(kHotWheelFlag, A, fpWheel)); }},
      {"--dump-candidates", true, Named("--dump-candidates", O.DumpCandidatesDir, "a folder")},
      {"--method", true,
       [&](V A) { O.Detection.Method = int(ParseInteger("--method", A, 0, kMethodCount - 1)); }},
      {"--lines", true,
       [&](V A) { O.Detection.LinesCount = int(ParseInteger("--lines", A, 1, kBandRows)); }},
      {"--width", true,
       [&](V A) {
         O.Detection.WidthFactor = ParseNumber("--width", A, 0, 100);
         // As with --external-timeout, 0 passes the inclusive lower limit and is refused
         // separately.
         if (O.Detection.WidthFactor <= 0)
           throw std::invalid_argument("--width must be greater than 0, got " + A);
       }},
      {"--mode", true, [&](V A) { O.Detection.Mode = ParseMode(A); }},
      {"--debug", false, [&](V) { O.Debug = true; }},
      {"--log", false, [&](V) { O.Log = true; }},
      {"--run-timeout", true,
       [&](V A) { O.RunTimeout = int(ParseInteger("--run-timeout", A, 1, 10000000)); }},
      {"--debug-folder", true, Named("--debug-folder", O.DebugFolder, "a folder")},
      {"--slurm", false, [&](V) { O.Slurm = true; }},
      {"--slurm-partition", true, [&](V A) { O.SlurmPartition = A; }},
      {"--slurm-args", true,
       [&](V A) {
         O.SlurmArgs = A;
         try {
           // The words are dropped. The call is made so that text ShellWords cannot split is
           // refused now, with the option named, while O keeps the text as given.
           ShellWords(O.SlurmArgs);
         } catch (const std::invalid_argument& E) {
           throw std::invalid_argument("--slurm-args " + Quoted(O.SlurmArgs) + ": " + E.what());
         }
       }},
      {"--slurm-max-running", true,
       [&](V A) { O.SlurmMaxRunning = int(ParseInteger("--slurm-max-running", A, 1, 1000000)); }},
      {"--no-wait", false, [&](V) { O.NoWait = true; }},
      {"--sweep-collect", true, Named("--sweep-collect", O.CollectDir, "a folder")},
  };
  // The camera and scene options of the table, one option for each flag (a pair flag sets two
  // fields), and the alarms' limits.
  for (const TSceneOptionRow& Row : kSceneOptionTable)
    if (Row.FlagPart <= 0)
      L.push_back({Row.Flag, true, [&O, Flag = std::string(Row.Flag)](V A) {
                     // One closure serves both values of a pair flag, because ParseSceneOption
                     // looks up the flag's rows again by name.
                     ParseSceneOption(Flag, A, O.Scene);
                   }});
  // Each closure owns a copy of its flag's text, since the string joined here is gone by the time
  // the closure runs.
  for (const TAlarmLimitPair& P : kAlarmLimitPairs)
    L.push_back({std::string("--alarm-") + P.Name, true,
                 [&O, Flag = std::string("--alarm-") + P.Name](V A) {
                   ParseAlarmLimits(Flag, A, O.Alarms);
                 }});
  return L;
}

// The arguments as CLI11 reads them: an option's value after '=' as the argument after it
// (--speed=7 is --speed 7, --json= an empty name), except where the argument is itself the
// value of the option before it. A switch given a value is refused. The first argument that is
// neither an option nor a value is kept with the count of options before it, so that it is
// refused in its place among them.
struct TSplitArguments {
  std::vector<std::string> Args;
  std::optional<std::string> Unknown;
  size_t OptionsBeforeUnknown = 0;
};

// One pass over the arguments, with ValueNext remembering that the last one was an option still
// waiting for its value. "--speed=7 --json a=b" comes out as --speed, 7, --json, a=b. The options
// must already be registered in App, as the lookups decide what counts as an option.
TSplitArguments SplitValues(const CLI::App& App, const std::vector<std::string>& Args) {
  TSplitArguments Out;
  size_t Options = 0;
  bool ValueNext = false;
  for (const std::string& A : Args) {
    // A value is taken as it stands, even when it begins with -- or contains an equals sign, so it
    // is neither split nor counted as an option.
    if (ValueNext) {
      Out.Args.push_back(A);
      ValueNext = false;
      continue;
    }
    // Without an equals sign this is npos, and the substr calls then yield the whole argument.
    const size_t Equals = A.find('=');
    const CLI::Option* Named = App.get_option_no_throw(A.substr(0, Equals));
    if (A.rfind("--", 0) == 0 && Equals != std::string::npos && Named) {
      // An expected maximum of 0 marks a switch. Splitting its value off would leave a stray
      // argument, so the refusal is made here, where the switch can still be named.
      if (Named->get_expected_max() == 0)
        throw std::invalid_argument(A.substr(0, Equals) + " takes no value, got " +
                                    Quoted(A.substr(Equals + 1)));
      // Only the first equals sign splits, so --external=x={out} keeps x={out} as its value.
      Out.Args.insert(Out.Args.end(), {A.substr(0, Equals), A.substr(Equals + 1)});
      ++Options;
      continue;
    }
    Out.Args.push_back(A);
    // Looked up again by the whole argument, because the first lookup used only the text before an
    // equals sign; "-h=1" is therefore unknown, not -h.
    Named = App.get_option_no_throw(A);
    if (Named)
      ++Options;
    else if (!Out.Unknown)
      Out.Unknown = A, Out.OptionsBeforeUnknown = Options;
    ValueNext = Named && Named->get_expected_max() > 0;
  }
  return Out;
}

}  // namespace

std::string RefusalText(const std::string& Why) {
  return "orvo-run: " + Why + "\nsee orvo-run --help\n";
}

// Returns the options with every closure applied and the joint rules checked. The first fault met
// ends the work with an exception, so a caller never gets a half-filled result.
TRunOptions ParseRunOptions(const std::vector<std::string>& Args) {
  TRunOptions O;
  std::string SeedListFile;
  // OptionOf keeps pointers into this vector, and its closures refer to O and SeedListFile, so it
  // must not be changed once the map is built.
  const std::vector<TRunOption> Known = RunOptionList(O, SeedListFile);
  CLI::App App("orvo-run");
  App.set_help_flag();  // the runner's own usage text and help option
  App.allow_extras();   // an argument no option takes is refused below, by name
  std::map<const CLI::Option*, const TRunOption*> OptionOf;
  for (const TRunOption& R : Known) {
    // CLI11 is given names only, with no variable to fill. It sorts the arguments, while the
    // values are parsed and stored by Apply further down.
    CLI::Option* Op = R.TakesValue ? App.add_option(R.Names) : App.add_flag(R.Names);
    Op->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);  // a repeat is judged below
    OptionOf[Op] = &R;
  }
  const TSplitArguments Split = SplitValues(App, Args);
  std::vector<std::string> Reversed(Split.Args.rbegin(), Split.Args.rend());  // as CLI11 takes them
  try {
    App.parse(Reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // Only the last argument can lack its value: every other one has the next as its value.
    const CLI::Option* Last = App.get_option_no_throw(Split.Args.back());
    // A count above 0 means the option already received a value earlier on the line. "--speed 7
    // --speed" is thus reported as given twice, and "--speed" alone as needing a value.
    if (Last && Last->count() > 0)
      throw std::invalid_argument(Last->get_name() + " is given twice; give it once");
    throw std::invalid_argument((Last ? Last->get_name() : Split.Args.back()) + " needs a value");
  } catch (const CLI::ParseError& E) {
    // Gives CLI11's other faults the same exception type as the runner's own.
    throw std::invalid_argument(E.what());
  }
  // To be called only when SplitValues noted an unknown argument or CLI11 has some left over;
  // otherwise front() would read an empty list.
  const auto RefuseUnknown = [&] {
    throw std::invalid_argument("unknown argument " +
                                Quoted(Split.Unknown ? *Split.Unknown : App.remaining().front()));
  };
  // The options in the order given, each with its value (none for a switch): an option given
  // twice is refused, as only the faults add up; --help and --version may repeat.
  std::map<std::string, std::optional<std::string>> Given;
  // How many values of each option have been used. With two --hot-box options, parse_order lists
  // the option twice; the first turn takes result 0 and the second result 1.
  std::map<const CLI::Option*, size_t> Occurrence;
  size_t Index = 0;
  for (const CLI::Option* Op : App.parse_order()) {
    // Stops at the unknown argument before applying the option that follows it. For "--speed 7 foo
    // --speed 99", one option precedes foo, so foo is refused on the second turn and the repeated
    // --speed is not reached.
    if (Split.Unknown && Index++ == Split.OptionsBeforeUnknown) RefuseUnknown();
    const TRunOption& R = *OptionOf.at(Op);
    // The long name is used, so -h is treated as --help.
    const std::string Name = Op->get_name();
    const std::optional<std::string> Value =
        R.TakesValue ? std::optional<std::string>(Op->results().at(Occurrence[Op]++))
                     : std::nullopt;
    const bool Repeatable =
        Name == kHotBoxFlag || Name == kHotWheelFlag || Name == "--help" || Name == "--version";
    // A repeat is judged before Apply, so "--speed 7 --speed x" is refused as given twice and not
    // for its bad number. A switch has no value to quote, hence the shorter message.
    if (const auto Earlier = Given.find(Name); Earlier != Given.end() && !Repeatable) {
      if (!Earlier->second) throw std::invalid_argument(Name + " is given twice; give it once");
      throw std::invalid_argument(Name + " is given twice (" + Quoted(*Earlier->second) + " and " +
                                  Quoted(*Value) + "); give it once");
    }
    // A switch's closure ignores its argument, so an empty string will do.
    R.Apply(Value.value_or(std::string()));
    if (Name != "--help" && Name != "--version") Given[Name] = Value;
  }
  // An unknown argument after the last option is not met inside the loop: for "--quiet foo" the
  // count before foo is 1, but the only turn has index 0.
  if (Split.Unknown || !App.remaining().empty()) RefuseUnknown();
  std::set<std::string> Options;
  for (const auto& [Option, Value] : Given) Options.insert(Option);
  CheckCombinations(O, Options);
  if (Options.count("--seeds") && Options.count("--seed-list"))
    throw std::invalid_argument(
        "--seeds and --seed-list both give the sweep's seeds; give one of them");
  // Read only after the combination rules have passed, so a command line they refuse does not open
  // the file.
  if (!SeedListFile.empty()) O.Seeds = ReadSeedList(SeedListFile);
  // A maximum of 0 counts as no range set, so a fault rate then gets the default range; a range
  // already set is kept.
  if (O.Scene.FaultRate > 0 && O.Scene.FaultDeltaMax == 0)
    O.Scene.FaultDeltaMin = kFaultRateDeltaMin, O.Scene.FaultDeltaMax = kFaultRateDeltaMax;
  if (O.Slurm && !O.Sweep) throw std::invalid_argument("--slurm needs --sweep");
  // The list parsers return no empty list, so a list with values shows that its option was given.
  const bool MoreDimensions = !O.NoiseList.empty() || !O.BlurList.empty() || !O.SmearList.empty() ||
                              !O.FaultDeltaList.empty();
  if (MoreDimensions && !O.Sweep)
    throw std::invalid_argument(
        "--noise-list, --blur-list, --smear-list and --fault-delta-list need --sweep");
  // Tested once all options are applied, because the faults may be named after the list on the
  // command line.
  if (!O.FaultDeltaList.empty() && !O.Scene.InjectsFaults())
    throw std::invalid_argument(
        "--fault-delta-list needs faults: --hot-box, --hot-wheel or "
        "--fault-rate");
  if (!O.AlarmScales.empty()) {
    if (!O.Sweep && O.SummaryFile.empty())
      throw std::invalid_argument(
          "--alarm-scale-list needs --sweep, or --summary for a run's rows");
    // Only a single run is tested, since CheckCombinations has already refused --until together
    // with --sweep.
    if (!O.Sweep && O.Until < stDiameter)
      throw std::invalid_argument("--alarm-scale-list needs the diameter stage: --until diameter");
  }
  if (O.Slurm && O.TablesDir.empty())
    throw std::invalid_argument("--slurm needs --tables DIR, a folder every node sees");
  if (O.NoWait && !O.Slurm) throw std::invalid_argument("--no-wait needs --slurm");
  // Filled in last, and for single runs too. "1-15" expands to fifteen speeds through the same
  // parser and limits as a given --speeds.
  if (O.Speeds.empty()) O.Speeds = ParseIntegerList("--speeds", "1-15", 1, 60);
  if (O.WagonsList.empty()) O.WagonsList = {1, 7, 20};
  return O;
}

}  // namespace orvo
