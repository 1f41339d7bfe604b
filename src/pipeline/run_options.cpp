#include "pipeline/run_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "pipeline/seed_list.h"
#include "shell/shell_words.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

// An argument as a message quotes it: in double quotes, no byte of it acting on the terminal.
std::string Quoted(const std::string& Text) { return "\"" + PrintableName(Text) + "\""; }

long long ParseInteger(const std::string& Option, const std::string& Text, long long Min,
                       long long Max) {
  long long Value = 0;
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Ec != std::errc() || Ptr != End)
    throw std::invalid_argument(Option + " needs an integer, got " + Quoted(Text));
  if (Value < Min || Value > Max)
    throw std::invalid_argument(Option + " must be in " + std::to_string(Min) + ".." +
                                std::to_string(Max) + ", got " + Text);
  return Value;
}

double ParseNumber(const std::string& Option, const std::string& Text, double Min, double Max) {
  double Value = 0;
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Ec != std::errc() || Ptr != End || !std::isfinite(Value))
    throw std::invalid_argument(Option + " needs a number, got " + Quoted(Text));
  if (Value < Min || Value > Max)
    throw std::invalid_argument(Option + " must be in " + std::to_string(int(Min)) + ".." +
                                std::to_string(int(Max)) + ", got " + Text);
  return Value;
}

bool IsSceneOption(const std::string& Option) {
  for (const TSceneOptionRow& Row : kSceneOptionTable)
    if (Option == Row.Flag) return true;
  return false;
}

// A scene option of the table: its value, or its two values A:B, each within its row's limits.
void ParseSceneOption(const std::string& Option, const std::string& Text, TSceneOptions& Scene) {
  const TSceneOptionRow* Parts[2] = {nullptr, nullptr};
  for (const TSceneOptionRow& Row : kSceneOptionTable)
    if (Option == Row.Flag) Parts[std::max(Row.FlagPart, 0)] = &Row;
  const auto Parse = [&](const TSceneOptionRow& Row, const std::string& Value) {
    Row.Set(Scene, Row.IsInteger() ? double(ParseInteger(Option, Value, Row.Min, Row.Max))
                                   : ParseNumber(Option, Value, Row.Min, Row.Max));
  };
  if (!Parts[1]) return Parse(*Parts[0], Text);
  const size_t Colon = Text.find(':');
  if (Colon == std::string::npos)
    throw std::invalid_argument(Option + " needs " + Parts[0]->Meta + ":" + Parts[1]->Meta +
                                ", got " + Quoted(Text));
  Parse(*Parts[0], Text.substr(0, Colon));
  Parse(*Parts[1], Text.substr(Colon + 1));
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
  const size_t a = Text.find(':'), b = a == std::string::npos ? a : Text.find(':', a + 1);
  if (b == std::string::npos || (Text.substr(0, a) != "L" && Text.substr(0, a) != "R"))
    throw std::invalid_argument(Option + " needs SIDE:AXLE:DELTA with SIDE L or R, got " +
                                Quoted(Text));
  TInjectedFault F;
  F.Side = Text[0] == 'L' ? 0 : 1;
  F.TrainAxle = static_cast<int32_t>(
      ParseInteger(Option, Text.substr(a + 1, b - a - 1), 1, kMaxFaultAxle));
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
  const double Warm = static_cast<double>(ParseInteger(Option, Text.substr(0, Colon), 0, 65535));
  const double Hot = static_cast<double>(ParseInteger(Option, Text.substr(Colon + 1), 0, 65535));
  if (Hot < Warm)
    throw std::invalid_argument(Option + " needs WARM <= HOT, got " + Quoted(Text));
  for (const TAlarmLimitPair& P : kAlarmLimitPairs)
    if (Option == std::string("--alarm-") + P.Name) Alarms.*P.Warm = Warm, Alarms.*P.Hot = Hot;
}

// --alarm-scale-list 0.5,0.75,1: each scale once, 0..100.
std::vector<double> ParseAlarmScales(const std::string& Option, const std::string& Text) {
  std::vector<double> Scales = ParseNumberList(Option, Text, 0, 100);
  for (size_t i = 0; i < Scales.size(); ++i)
    if (std::find(Scales.begin(), Scales.begin() + i, Scales[i]) != Scales.begin() + i)
      throw std::invalid_argument(Option + " has the scale " + Format("%g", Scales[i]) + " twice");
  return Scales;
}

bool IsAlarmLimitOption(const std::string& Option) {
  for (const TAlarmLimitPair& P : kAlarmLimitPairs)
    if (Option == std::string("--alarm-") + P.Name) return true;
  return false;
}

TStage ParseStage(const std::string& Text) {
  static const char* const Names[5] = {"emul", "avg", "speed", "recognize", "diameter"};
  for (int s = 0; s < 5; ++s)
    if (Text == Names[s]) return static_cast<TStage>(s);
  throw std::invalid_argument(
      "--until must be one of emul, avg, speed, recognize, diameter, got " + Quoted(Text));
}

TSelectWLineMethods ParseMode(const std::string& Text) {
  if (Text == "sum") return swlSum;
  if (Text == "abssum") return swlABSSum;
  throw std::invalid_argument("--mode must be sum or abssum, got " + Quoted(Text));
}

// The options that describe a generation: the train, its scene and its faults, and its saving.
std::vector<std::string> GenerationOptions() {
  std::vector<std::string> Options = {"--speed", "--wagons", "--seed", "--seed-right"};
  for (const TSceneOptionRow& Row : kSceneOptionTable)
    if (Row.FlagPart <= 0) Options.push_back(Row.Flag);
  Options.insert(Options.end(), {kHotBoxFlag, kHotWheelFlag, "--save-train"});
  return Options;
}

// Options that only mean something together with another one, or with a later last stage.
void CheckCombinations(const TRunOptions& O, const std::set<std::string>& Given) {
  auto Was = [&](const char* Option) { return Given.count(Option) != 0; };
  if (O.DumpCandidatesDir.empty())
    for (const char* Setting : {"--method", "--lines", "--width", "--mode"})
      if (Was(Setting))
        throw std::invalid_argument(std::string(Setting) + " is a setting of --dump-candidates");
  if (O.SaveTrainDir.empty() && Was("--train-format"))
    throw std::invalid_argument("--train-format is a setting of --save-train");
  if (O.Sweep)
    // What a sweep would leave unused: its runs write their rows, the sweep its tables.
    for (const char* Single : {"--dump-candidates", "--debug", "--log", "--save-train",
                               "--load-train", "--json", "--summary", "--frames", "--frame-step",
                               "--images", "--until", "--compare", "--result"})
      if (Was(Single))
        throw std::invalid_argument(std::string(Single) + " applies to a single run, not to --sweep");
  if (O.Sweep) {
    // A sweep makes every run's train from its own lists: a single run's value would be lost.
    const struct {
      const char *Single, *Why;
    } Lost[] = {
        {"--speed", "a sweep takes its speeds from --speeds (default 1-15)"},
        {"--wagons", "a sweep takes its wagon counts from --wagons-list (default 1,7,20)"},
        {"--seed", "a sweep runs the seeds of --seeds (default 1) or --seed-list"},
        {"--seed-right", "a sweep runs the seeds of --seeds or --seed-list, one seed for both "
                         "channels"},
    };
    for (const auto& L : Lost)
      if (Was(L.Single))
        throw std::invalid_argument(std::string(L.Single) + " sets a single run's train; " + L.Why);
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
    for (const char* Sweeping : {"--speeds", "--wagons-list", "--seeds", "--seed-list", "--run-timeout"})
      if (Was(Sweeping)) throw std::invalid_argument(std::string(Sweeping) + " needs --sweep");
  }
  if (O.FramesDir.empty() && Was("--frame-step"))
    throw std::invalid_argument("--frame-step is a setting of --frames");
  if (!Was("--slurm"))
    for (const char* Setting : {"--slurm-partition", "--slurm-args", "--slurm-max-running"})
      if (Was(Setting)) throw std::invalid_argument(std::string(Setting) + " is a setting of --slurm");
  for (const auto& [Option, Folder] :
       {std::pair{"--tables", &O.TablesDir}, {"--frames", &O.FramesDir}, {"--images", &O.ImagesDir},
        {"--dump-candidates", &O.DumpCandidatesDir}, {"--save-train", &O.SaveTrainDir},
        {"--load-train", &O.LoadTrainDir}, {"--debug-folder", &O.DebugFolder},
        {"--sweep-collect", &O.CollectDir}})
    if (*Folder == "-")
      throw std::invalid_argument(std::string(Option) +
                                  " needs a folder; - (the standard output) is for --json and "
                                  "--summary only");
  if (O.JsonFile == "-" && O.SummaryFile == "-")
    throw std::invalid_argument("--json - and --summary - cannot both write to the standard output");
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
        throw std::invalid_argument(std::string(Chain) +
                                    " concerns the station's chain, which does not run with --score");
  }
  if (!O.External.empty()) {
    if (O.External.find("{out}") == std::string::npos)
      throw std::invalid_argument("--external needs {out} in its command: the file it writes its "
                                  "results to");
    if (Was("--score"))
      throw std::invalid_argument("--external and --score both give results to score; give one "
                                  "of them");
    if (O.Slurm)
      throw std::invalid_argument("--external runs on this machine only, not with --slurm");
  }
  if (Was("--external-timeout") && O.External.empty())
    throw std::invalid_argument("--external-timeout needs --external");
  if (Was("--heat-map") && !O.Sweep) throw std::invalid_argument("--heat-map needs --sweep");
  if (O.HeatMapExternal && O.External.empty())
    throw std::invalid_argument("--heat-map external needs --external");
  if (!O.DumpCandidatesDir.empty() && O.Until < stSpeed)
    throw std::invalid_argument("--dump-candidates needs the speed stage: --until speed or later");
  if (!O.ImagesDir.empty() && O.Until < stAvg)  // a run until emul makes no average image
    throw std::invalid_argument("--images needs the average image: --until avg or later");
  for (const TAlarmLimitPair& P : kAlarmLimitPairs)
    if (const std::string Limit = std::string("--alarm-") + P.Name; Was(Limit.c_str()) && O.Until < stDiameter)
      throw std::invalid_argument(Limit + " needs the diameter stage: --until diameter");
  for (const char* Recognition : {"--debug", "--log", "--strict"})
    if (Was(Recognition) && O.Until < stRecognize)
      throw std::invalid_argument(std::string(Recognition) +
                                  " needs the recognition stage: --until recognize or later");
}

}  // namespace

std::vector<double> ParseNumberList(const std::string& Option, const std::string& Text, double Min,
                                    double Max) {
  std::vector<double> Values;
  size_t Pos = 0;
  while (Pos <= Text.size()) {
    const size_t Comma = std::min(Text.find(',', Pos), Text.size());
    Values.push_back(ParseNumber(Option, Text.substr(Pos, Comma - Pos), Min, Max));
    Pos = Comma + 1;
  }
  return Values;
}

std::vector<int> ParseIntegerList(const std::string& Option, const std::string& Text, int Min,
                                  int Max) {
  std::vector<int> Values;
  size_t Pos = 0;
  while (Pos <= Text.size()) {
    const size_t Comma = std::min(Text.find(',', Pos), Text.size());
    const std::string Item = Text.substr(Pos, Comma - Pos);
    const size_t Dash = Item.find('-', 1);
    if (Dash == std::string::npos) {
      Values.push_back(static_cast<int>(ParseInteger(Option, Item, Min, Max)));
    } else {
      const int A = static_cast<int>(ParseInteger(Option, Item.substr(0, Dash), Min, Max));
      const int B = static_cast<int>(ParseInteger(Option, Item.substr(Dash + 1), Min, Max));
      if (B < A) throw std::invalid_argument(Option + " has a falling range " + Quoted(Item));
      for (int v = A; v <= B; ++v) Values.push_back(v);
    }
    Pos = Comma + 1;
  }
  return Values;
}

namespace {
// The lines of the alarm limits' options with their defaults.
std::string AlarmLimitsUsage() {
  static const char* const Meaning[4] = {
      "a box's temperature itself", "a wheel's temperature itself",
      "above the side's train median of that part", "above the same axle's other side"};
  const TAlarmSettings Defaults;
  std::string Text;
  for (size_t i = 0; i < std::size(kAlarmLimitPairs); ++i) {
    const TAlarmLimitPair& P = kAlarmLimitPairs[i];
    Text += Format("  %-24s %s (default %g:%g)\n",
                   (std::string("--alarm-") + P.Name + " WARM:HOT").c_str(), Meaning[i],
                   Defaults.*P.Warm, Defaults.*P.Hot);
  }
  return Text;
}
}  // namespace

std::string RunUsage() {
  return "Usage: orvo-run [OPTIONS]\n"
         "       orvo-run [--speed N] [--wagons N] [--seed N] [--seed-right N]\n"
         "                [--until emul|avg|speed|recognize|diameter] [--json FILE]\n"
         "                [--tables DIR] [--frames DIR [--frame-step K]] [--images DIR]\n"
         "                [--compare] [--result] [--strict]\n"
         "                [--sweep [--speeds LIST] [--wagons-list LIST]\n"
         "                [--seeds N|A-B|LIST | --seed-list FILE] [--run-timeout S]\n"
         "                [--slurm [--slurm-partition P] [--slurm-args \"...\"]\n"
         "                [--slurm-max-running N] [--no-wait]]]\n"
         "                [--sweep-collect DIR]\n"
         "                [--debug-folder DIR] [--noise S] [--fixed-pattern S] [--blur S]\n"
         "                [--smear T] [--uneven-heat D] [--rail ROWS:LEVEL] [--speed-end V]\n"
         "                [--dump-candidates DIR [--method I] [--lines N] [--width F]\n"
         "                [--mode sum|abssum]] [--debug] [--log]\n"
         "                [--circle-method faithful|precise|both]\n"
         "                [--save-train DIR [--train-format png|tiff]]\n"
         "                [--load-train DIR [--score FILE]]\n"
         "                [--external 'COMMAND' [--external-timeout S]]\n"
         "                [--heat-map station|external]\n"
         "                [--alarm-box WARM:HOT] [--alarm-wheel WARM:HOT]\n"
         "                [--alarm-median WARM:HOT] [--alarm-sides WARM:HOT]\n"
         "                [--alarm-scale-list LIST]\n"
         "                [--quiet] [--help]\n"
         "Generates a virtual train and runs the recognition chain on both channels, as the\n"
         "workbench window does.\n"
         "  --speed N       train speed, pixels per frame, 1..60 (default 7)\n"
         "  --wagons N      number of wagons, 1..60 (default 7)\n"
         "  --seed N        seed of the left channel's train (default: from the clock)\n"
         "  --seed-right N  seed of the right channel's train (default: --seed)\n"
         "  --until STAGE   last stage to run (default diameter)\n"
         "  --json FILE     write every result as one JSON document (FILE - : the standard\n"
         "                  output, and what the run prints goes to stderr)\n"
         "  --tables DIR    write the grids as TSV files (ideal0/1, speed0/1, wheels0/1)\n"
         "  --frames DIR    write every K-th frame of both videos as it is shown, as grey PNG\n"
         "                  files (DIR/L-00042.png); a DIR holding frame files of another run\n"
         "                  (L-/R-<digits>.png this run does not write) is refused\n"
         "  --frame-step K  K for --frames (default 50)\n"
         "  --images DIR    write each channel's average image as a grey PNG (DIR/avg-L.png)\n"
         "  --compare       compare the wheels with the ideal ones: print a summary table and\n"
         "                  add \"comparison\" to the JSON document\n"
         "  --result        print per channel the recognition's result code (0 accepted, 4 not\n"
         "                  accepted), wheels, wagons, lines count, summation mode, width factor\n"
         "                  and correlation (the JSON's \"recognition\" member)\n"
         "  --strict        exit status 1 unless both channels are fully recognised (every\n"
         "                  ideal axle found, no phantom, wagon and axle numbers and wagon types\n"
         "                  right), with the reasons on stderr; with --sweep (and\n"
         "                  --sweep-collect) 1 unless every run is ok and fully recognised;\n"
         "                  with --external also unless its external status is ok\n"
         "  --sweep         run a grid of trains in parallel instead of one and write sweep.tsv\n"
         "                  and sweep.png (a heat map) into the --tables DIR (default: here)\n"
         "  --speeds LIST   speeds of the sweep, e.g. 1-15 (default) or 1,3,5\n"
         "  --wagons-list LIST  wagon counts of the sweep (default 1,7,20)\n"
         "  --seeds N       seeds 1..N of each sweep configuration (default 1, N at most 10000)\n"
         "  --seeds A-B     the seeds A..B; --seeds 3,17,40-45: a list of seeds and ranges (each\n"
         "                  seed 0..4294967295, none twice, 10000 at most; one seed alone: A-A)\n"
         "  --seed-list FILE  the seeds of each configuration from FILE, one a line (blank\n"
         "                  lines and lines starting with # are skipped); not with --seeds\n"
         "  --noise-list LIST, --blur-list LIST, --smear-list LIST  further dimensions of the\n"
         "                  sweep: sensor noise sigmas, blur sigmas, sensor lags (e.g. 0,2,4,8)\n"
         "  --fault-delta-list LIST  sizes of the injected faults: each run's --hot-box and\n"
         "                  --hot-wheel faults, or its random faults, are that many levels hot\n"
         "  --alarm-scale-list LIST  scales of every warm and hot alarm limit (e.g.\n"
         "                  0.5,0.75,1,1.25,1.5; each limit rounded to a whole level): each train\n"
         "                  runs once and is judged at every scale, one row of sweep.tsv a scale\n"
         "                  (column alarm_scale), and the operating curve alarm-roc.png / .svg /\n"
         "                  .tsv is drawn; with --summary and no --sweep, one row a scale\n"
         "  --run-timeout S time limit of each sweep run in seconds (default: from the train's\n"
         "                  size); a run past it is ended and gets the status \"timeout\"\n"
         "  --slurm         run the sweep as Slurm job arrays: job script, rows and logs in the\n"
         "                  --tables DIR, which every node must see\n"
         "  --slurm-partition P  the partition to submit to\n"
         "  --slurm-args \"...\"  further sbatch options, split into words as a shell splits\n"
         "                  them (quotes kept together, nothing expanded)\n"
         "  --slurm-max-running N  at most N tasks of each job array run at once (Slurm's %N)\n"
         "  --no-wait       submit the job array, print its job ids and return\n"
         "  --sweep-collect DIR  merge the rows of a Slurm sweep in DIR into sweep.tsv and the\n"
         "                  heat maps\n"
         "  --debug-folder DIR  write the debug files into DIR/test instead of DebData/test\n"
         "                  beside the program\n"
         "  --summary FILE  add this run's sweep row (tab-separated) to the table in FILE,\n"
         "                  its header line first when FILE is new or empty (- : the\n"
         "                  standard output, as for --json)\n"
         "  --save-train DIR  write the generated train into DIR: both channels' frames as\n"
         "                  16-bit grey PNG files (DIR/L/000000.png, ...) and DIR/train.json\n"
         "  --train-format F  how --save-train keeps the frames: png (default) or tiff, one\n"
         "                  multi-page 16-bit grey TIFF a channel (DIR/L.tif, DIR/R.tif)\n"
         "  --load-train DIR  run the chain on the train saved in DIR, or on a recording of\n"
         "                  16-bit grey PNG or TIFF frames without train.json (no ground truth)\n"
         "  --score FILE    score another program's results for the --load-train train instead\n"
         "                  of running the station's chain: the same comparison, alarms, JSON,\n"
         "                  tables, sweep row and exit status as for the chain's wheels; FILE has\n"
         "                  the shape of the JSON's \"channels\" (a run's --json file is one; see\n"
         "                  docs/results.schema.json) and one that does not is refused, naming\n"
         "                  the member, with exit status 1\n"
         "  --external COMMAND  after the chain, save the train into a temporary folder and\n"
         "                  run COMMAND (one word: --external 'algo {train} {out}') through\n"
         "                  /bin/sh, {train} and {out} in it replaced by that folder and the\n"
         "                  results file it is to write (shell-quoted), in its own process\n"
         "                  group; its results are scored beside the chain's (the JSON's\n"
         "                  \"external\", the comparison's ext. columns, the sweep's ext_* columns)\n"
         "                  and a failing, hanging or garbage-writing command gets a failed\n"
         "                  status with its output on stderr, the chain's results unchanged\n"
         "  --external-timeout S  its time limit in seconds (default 60 and 0.1 a frame of the\n"
         "                  longer channel); past it the command's process group is killed\n"
         "  --heat-map M    the sweep's heat map for the station's chain (station, default) or\n"
         "                  for the --external command (external)\n"
         "  --dump-candidates DIR  after the speed stage, run one wheel detection per channel\n"
         "                  with fixed settings and write its per-frame candidate table to\n"
         "                  DIR/kadrs-L.txt and DIR/kadrs-R.txt\n"
         "  --method I      detection method: entry I of the method list, 0..18 (default 0)\n"
         "  --lines N       lines count, band rows summed, 1..21 (default: the base count, 7)\n"
         "  --width F       width factor of the wheel-line span (default 1.3)\n"
         "  --mode M        summation of the band rows, sum or abssum (default sum)\n"
         "  --debug         recognition with its debug switch on: the signal grid (.prn), the\n"
         "                  axle table (K.txt) and the candidate tables (.Kadrs-*.log) in\n"
         "                  DebData/test beside orvo-run\n"
         "  --log           recognition with logging on: the recognition log with the\n"
         "                  inter-axle report (DebData/test/video0.log, video1.log)\n"
         "  --circle-method M  how wheels are measured: faithful (the ring search, default),\n"
         "                  precise (sub-pixel edges, medians of uncovered samples) or both on\n"
         "                  the same wheels (the wheels keep the ring search's results; the\n"
         "                  JSON adds \"precise_wheels\", --compare both summaries)\n"
         "  --quiet         no progress on stderr: without it a run whose stderr is a terminal\n"
         "                  shows a line a channel and stage while it works (taken away before\n"
         "                  the summary), and a sweep its counts (in place on a terminal, else\n"
         "                  a line a finished run)\n"
         "Camera and scene of the virtual train (each off by default; seeded by the train's seed\n"
         "and the channel, so a run is reproducible):\n"
         "  --noise S       sensor noise, Gaussian, sigma S levels per pixel and frame\n"
         "  --fixed-pattern S  a per-pixel offset of sigma S levels for the whole video\n"
         "  --blur S        optical blur, a Gaussian point spread of sigma S pixels\n"
         "  --smear T       sensor lag, exponential with time constant T frames\n"
         "  --uneven-heat D tread hotter than the hub by D levels, axle boxes with a hot spot\n"
         "  --rail ROWS:LEVEL  a rail band of ROWS rows at LEVEL over the flanges' lowest rows\n"
         "  --speed-end V   the speed changes evenly from --speed to V pixels per frame\n"
         "Faults injected into the virtual train (off by default):\n"
         "  --hot-box SIDE:AXLE:DELTA   the box of axle AXLE (counted from 1 along the train)\n"
         "                  on side L or R painted DELTA levels hotter; repeatable\n"
         "  --hot-wheel SIDE:AXLE:DELTA the same for a wheel\n"
         "  --fault-rate P  every box and wheel of each side hot with probability P ...\n"
         "  --fault-delta MIN:MAX  ... by MIN..MAX levels (default 20:60), from the train's seed\n"
         "Alarm limits, whole sample levels, WARM <= HOT; a rule raises its level when the\n"
         "temperature lies strictly above its limit (the JSON's \"alarm_limits\"):\n" +
         AlarmLimitsUsage() +
         "Outputs: a file is replaced whole (written beside it, then renamed); a symbolic\n"
         "link's target is replaced, the link kept; a FIFO or a device (/dev/stdout, /dev/null)\n"
         "is written through; a folder, a socket or a block device where a file goes, or a\n"
         "file where a folder goes, is refused before any work. Each option is given once\n"
         "(--hot-box and --hot-wheel may repeat).\n"
         "Exit status: 0 when every requested stage ended with its result on both channels\n"
         "(from --until recognize on: both trains accepted, and a speed was measured; with\n"
         "--strict: both fully recognised too); 1 otherwise, with one line per affected\n"
         "channel on stderr, or when an output cannot be written; 2 for bad arguments. With\n"
         "--score the results stand for the chain: 1 for a channel without AverageSpeed, without\n"
         "wheels or with wheels not measured, and for a results file refused. With --external\n"
         "the chain's outcome decides, and --strict also needs the external status ok.\n";
}

TRunOptions ParseRunOptions(const std::vector<std::string>& Args) {
  TRunOptions O;
  std::string SeedListFile;  // read once the options are known to go together
  // Each option given, with its value (none for a switch): an option given twice is refused, as
  // only the faults add up.
  std::map<std::string, std::optional<std::string>> Given;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& A = Args[i];
    if (A == "--help" || A == "-h") {
      O.Help = true;
      continue;
    }
    const bool Repeatable = A == "--hot-box" || A == "--hot-wheel";
    if (const auto Earlier = Given.find(A); Earlier != Given.end() && !Repeatable) {
      if (!Earlier->second || i + 1 >= Args.size())
        throw std::invalid_argument(A + " is given twice; give it once");
      throw std::invalid_argument(A + " is given twice (" + Quoted(*Earlier->second) + " and " +
                                  Quoted(Args[i + 1]) + "); give it once");
    }
    const size_t At = i;
    auto Value = [&]() -> const std::string& {
      if (i + 1 >= Args.size()) throw std::invalid_argument(A + " needs a value");
      return Args[++i];
    };
    if (A == "--speed")
      O.Speed = static_cast<int>(ParseInteger(A, Value(), 1, 60));
    else if (A == "--wagons")
      O.Wagons = static_cast<int>(ParseInteger(A, Value(), 1, 60));
    else if (A == "--seed")
      O.Seed = static_cast<uint32_t>(ParseInteger(A, Value(), 0, 4294967295LL));
    else if (A == "--seed-right")
      O.SeedRight = static_cast<uint32_t>(ParseInteger(A, Value(), 0, 4294967295LL));
    else if (A == "--until")
      O.Until = ParseStage(Value());
    else if (A == "--json")
      O.JsonFile = Value();
    else if (A == "--tables")
      O.TablesDir = Value();
    else if (A == "--frames")
      O.FramesDir = Value();
    else if (A == "--frame-step")
      O.FrameStep = static_cast<int>(ParseInteger(A, Value(), 1, 1000000));
    else if (A == "--images")
      O.ImagesDir = Value();
    else if (A == "--compare")
      O.Compare = true;
    else if (A == "--result")
      O.Result = true;
    else if (A == "--strict")
      O.Strict = true;
    else if (A == "--quiet")
      O.Quiet = true;
    else if (A == "--circle-method") {
      if (!ParseCircleMethod(Value(), O.CircleMethod))
        throw std::invalid_argument(
            "--circle-method must be one of faithful, precise, both, got " + Quoted(Args[i]));
    } else if (A == "--save-train")
      O.SaveTrainDir = Value();
    else if (A == "--train-format") {
      const std::string& F = Value();
      if (F != "png" && F != "tiff")
        throw std::invalid_argument("--train-format must be png or tiff, got " + Quoted(F));
      O.TrainFormat = F == "png" ? TTrainFormat::tfPng : TTrainFormat::tfTiff;
    } else if (A == "--load-train")
      O.LoadTrainDir = Value();
    else if (A == "--score")
      O.ScoreFile = Value();
    else if (A == "--external") {
      O.External = Value();
      if (O.External.empty()) throw std::invalid_argument("--external needs a command");
    } else if (A == "--external-timeout") {
      O.ExternalTimeout = ParseNumber(A, Value(), 0, 10000000);
      if (O.ExternalTimeout <= 0)
        throw std::invalid_argument("--external-timeout must be greater than 0, got " + Args[i]);
    } else if (A == "--heat-map") {
      const std::string& M = Value();
      if (M != "station" && M != "external")
        throw std::invalid_argument("--heat-map must be station or external, got " + Quoted(M));
      O.HeatMapExternal = M == "external";
    }
    else if (A == "--summary")
      O.SummaryFile = Value();
    else if (A == "--sweep")
      O.Sweep = true;
    else if (A == "--speeds")
      O.Speeds = ParseIntegerList(A, Value(), 1, 60);
    else if (A == "--wagons-list")
      O.WagonsList = ParseIntegerList(A, Value(), 1, 60);
    else if (A == "--seeds")
      O.Seeds = ParseSeeds(Value());
    else if (A == "--seed-list")
      SeedListFile = Value();
    else if (A == "--noise-list")
      O.NoiseList = ParseSceneList(A, Value(), "Noise");
    else if (A == "--blur-list")
      O.BlurList = ParseSceneList(A, Value(), "Blur");
    else if (A == "--smear-list")
      O.SmearList = ParseSceneList(A, Value(), "Smear");
    else if (A == "--fault-delta-list")
      O.FaultDeltaList = ParseIntegerList(A, Value(), 1, kMaxFaultDelta);
    else if (IsSceneOption(A))
      ParseSceneOption(A, Value(), O.Scene);
    else if (A == "--alarm-scale-list")
      O.AlarmScales = ParseAlarmScales(A, Value());
    else if (IsAlarmLimitOption(A))
      ParseAlarmLimits(A, Value(), O.Alarms);
    else if (A == kHotBoxFlag)
      O.Scene.Faults.push_back(ParseFault(A, Value(), fpBox));
    else if (A == kHotWheelFlag)
      O.Scene.Faults.push_back(ParseFault(A, Value(), fpWheel));
    else if (A == "--dump-candidates")
      O.DumpCandidatesDir = Value();
    else if (A == "--method")
      O.Detection.Method = static_cast<int>(ParseInteger(A, Value(), 0, kMethodCount - 1));
    else if (A == "--lines")
      O.Detection.LinesCount = static_cast<int>(ParseInteger(A, Value(), 1, kBandRows));
    else if (A == "--width") {
      O.Detection.WidthFactor = ParseNumber(A, Value(), 0, 100);
      if (O.Detection.WidthFactor <= 0)
        throw std::invalid_argument("--width must be greater than 0, got " + Args[i]);
    } else if (A == "--mode")
      O.Detection.Mode = ParseMode(Value());
    else if (A == "--debug")
      O.Debug = true;
    else if (A == "--log")
      O.Log = true;
    else if (A == "--run-timeout")
      O.RunTimeout = static_cast<int>(ParseInteger(A, Value(), 1, 10000000));
    else if (A == "--debug-folder")
      O.DebugFolder = Value();
    else if (A == "--slurm")
      O.Slurm = true;
    else if (A == "--slurm-partition")
      O.SlurmPartition = Value();
    else if (A == "--slurm-args") {
      O.SlurmArgs = Value();
      try {
        ShellWords(O.SlurmArgs);
      } catch (const std::invalid_argument& E) {
        throw std::invalid_argument("--slurm-args " + Quoted(O.SlurmArgs) + ": " + E.what());
      }
    } else if (A == "--slurm-max-running")
      O.SlurmMaxRunning = static_cast<int>(ParseInteger(A, Value(), 1, 1000000));
    else if (A == "--no-wait")
      O.NoWait = true;
    else if (A == "--sweep-collect")
      O.CollectDir = Value();
    else
      throw std::invalid_argument("unknown argument " + Quoted(A));
    Given[A] = i > At ? std::optional<std::string>(Args[i]) : std::nullopt;
  }
  std::set<std::string> Options;
  for (const auto& [Option, Value] : Given) Options.insert(Option);
  CheckCombinations(O, Options);
  if (Options.count("--seeds") && Options.count("--seed-list"))
    throw std::invalid_argument("--seeds and --seed-list both give the sweep's seeds; give one of them");
  if (!SeedListFile.empty()) O.Seeds = ReadSeedList(SeedListFile);
  if (O.Scene.FaultRate > 0 && O.Scene.FaultDeltaMax == 0)
    O.Scene.FaultDeltaMin = kFaultRateDeltaMin, O.Scene.FaultDeltaMax = kFaultRateDeltaMax;
  if (O.Slurm && !O.Sweep) throw std::invalid_argument("--slurm needs --sweep");
  const bool MoreDimensions = !O.NoiseList.empty() || !O.BlurList.empty() ||
                              !O.SmearList.empty() || !O.FaultDeltaList.empty();
  if (MoreDimensions && !O.Sweep)
    throw std::invalid_argument(
        "--noise-list, --blur-list, --smear-list and --fault-delta-list need --sweep");
  if (!O.FaultDeltaList.empty() && !O.Scene.InjectsFaults())
    throw std::invalid_argument("--fault-delta-list needs faults: --hot-box, --hot-wheel or "
                                "--fault-rate");
  if (!O.AlarmScales.empty()) {
    if (!O.Sweep && O.SummaryFile.empty())
      throw std::invalid_argument("--alarm-scale-list needs --sweep, or --summary for a run's rows");
    if (!O.Sweep && O.Until < stDiameter)
      throw std::invalid_argument("--alarm-scale-list needs the diameter stage: --until diameter");
  }
  if (O.Slurm && O.TablesDir.empty())
    throw std::invalid_argument("--slurm needs --tables DIR, a folder every node sees");
  if (O.NoWait && !O.Slurm) throw std::invalid_argument("--no-wait needs --slurm");
  if (O.Speeds.empty()) O.Speeds = ParseIntegerList("--speeds", "1-15", 1, 60);
  if (O.WagonsList.empty()) O.WagonsList = {1, 7, 20};
  return O;
}

}  // namespace orvo
