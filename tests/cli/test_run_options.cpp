/*
 * Checks how ParseRunOptions turns a list of argument strings, program name left out, into a
 * TRunOptions, and how it refuses a bad list by throwing std::invalid_argument. Accepted lists are
 * compared field by field, while refused ones are mostly held to their exact wording, so rewording
 * a message means changing its row here. Some errors are found as an argument is read and stop the
 * parse there; others depend on which options occur together, in whatever order they were given.
 * Later tests get the refusal as a string from Refusal, and several search RunUsage so that the
 * help text keeps naming the options. The tests share no state, and each can run alone.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>

#include "pipeline/run_options.h"
#include "support/option_refusal.h"

namespace orvo {
namespace {

// An empty list shows the defaults; the second list then sets the options to values that differ
// from them, so a setting that was parsed but not stored would show up.
TEST(RunOptions, DefaultsAndEveryOption) {
  TRunOptions D = ParseRunOptions({});
  EXPECT_EQ(D.Speed, 7);
  EXPECT_EQ(D.Wagons, 7);
  // Seed is an optional: empty means that no seed was given, which is different from a given seed
  // of 0.
  EXPECT_FALSE(D.Seed);
  EXPECT_EQ(D.Until, stDiameter);
  // Several values sit on the edge of their range: 60 is the highest speed, and 4294967295 is the
  // largest 32-bit unsigned number, one below the 4294967296 refused further down.
  TRunOptions O =
      ParseRunOptions({"--speed", "60", "--wagons", "1", "--seed", "4294967295", "--seed-right",
                       "0", "--until", "recognize", "--json", "a.json", "--tables", "t"});
  EXPECT_EQ(O.Speed, 60);
  EXPECT_EQ(O.Wagons, 1);
  EXPECT_EQ(*O.Seed, 4294967295u);
  // The dereference needs a filled optional, so a right seed of 0 must be stored as a value and
  // not be taken for "not given".
  EXPECT_EQ(*O.SeedRight, 0u);
  EXPECT_EQ(O.Until, stRecognize);
  EXPECT_EQ(O.JsonFile, "a.json");
  EXPECT_EQ(O.TablesDir, "t");
  EXPECT_TRUE(ParseRunOptions({"--help"}).Help);
}

TEST(RunOptions, CameraAndSceneOptions) {
  EXPECT_TRUE(ParseRunOptions({}).Scene.AllOff());
  const TRunOptions O =
      ParseRunOptions({"--noise", "4.5", "--fixed-pattern", "2", "--blur", "1.25", "--smear", "3",
                       "--uneven-heat", "12", "--rail", "3:70", "--speed-end", "2"});
  // Exact comparison of floating-point values works here because 4.5 and 1.25 have exact binary
  // forms.
  EXPECT_EQ(O.Scene.Noise, 4.5);
  EXPECT_EQ(O.Scene.FixedPattern, 2);
  EXPECT_EQ(O.Scene.Blur, 1.25);
  EXPECT_EQ(O.Scene.Smear, 3);
  EXPECT_EQ(O.Scene.UnevenHeat, 12);
  // One argument fills two fields: "3:70" is split at the colon into 3 rows and level 70.
  EXPECT_EQ(O.Scene.RailRows, 3);
  EXPECT_EQ(O.Scene.RailLevel, 70);
  EXPECT_EQ(O.Scene.SpeedEnd, 2);
  // A fault is written SIDE:NUMBER:DELTA. "R:5:40" after --hot-box becomes {1, 5, fpBox, 40}: R
  // maps to 1, L to 0, and the option itself chooses box or wheel. The list keeps command-line
  // order across both options, so the wheel fault stays between the two box faults.
  const TRunOptions F = ParseRunOptions({"--hot-box", "R:5:40", "--hot-wheel", "L:1:25",
                                         "--hot-box", "L:240:1", "--fault-rate", "0.25"});
  EXPECT_EQ(F.Scene.Faults, (std::vector<TInjectedFault>{
                                {1, 5, fpBox, 40}, {0, 1, fpWheel, 25}, {0, 240, fpBox, 1}}));
  EXPECT_EQ(F.Scene.FaultRate, 0.25);
  EXPECT_EQ(F.Scene.FaultDeltaMin, 20);  // the default size range
  EXPECT_EQ(F.Scene.FaultDeltaMax, 60);
  EXPECT_EQ(ParseRunOptions({"--fault-delta", "5:9"}).Scene.FaultDeltaMax, 9);
  // The first element spells out its type because nested braces alone give the range-for nothing
  // to deduce from. Each row breaks one rule: a side other than L or R, a number of 0, a missing
  // delta, a delta of 0, a rate above 1, a range with its minimum above its maximum, and a range
  // without a colon.
  for (const std::vector<std::string>& Bad : {std::vector<std::string>{"--hot-box", "X:5:40"},
                                              {"--hot-box", "R:0:40"},
                                              {"--hot-box", "R:5"},
                                              {"--hot-wheel", "L:1:0"},
                                              {"--fault-rate", "1.5"},
                                              {"--fault-delta", "9:5"},
                                              {"--fault-delta", "9"}})
    EXPECT_THROW(ParseRunOptions(Bad), std::invalid_argument) << Bad[0] << " " << Bad[1];
  // "nan" deserves its own row because a NaN compares false with both ends of a range, so a plain
  // "below minimum or above maximum" test would let it through. "1,5" makes sure that a decimal
  // comma is refused instead of being read as 1 with the rest dropped.
  for (const std::vector<std::string>& Bad : {std::vector<std::string>{"--noise", "-1"},
                                              {"--noise", "nan"},
                                              {"--blur", "21"},
                                              {"--rail", "3"},
                                              {"--rail", "3:70000"},
                                              {"--rail", ":5"},
                                              {"--speed-end", "0"},
                                              {"--smear", "1,5"}})
    EXPECT_THROW(ParseRunOptions(Bad), std::invalid_argument) << Bad[0] << " " << Bad[1];
}

TEST(RunOptions, CircleMethod) {
  EXPECT_EQ(ParseRunOptions({}).CircleMethod, cmFaithful);
  // Going through CircleMethodName ties the printed name to the parsed one: changing a name on one
  // side only breaks this round trip.
  for (TCircleMethod M : {cmFaithful, cmPrecise, cmBoth})
    EXPECT_EQ(ParseRunOptions({"--circle-method", CircleMethodName(M)}).CircleMethod, M);
  EXPECT_THROW(ParseRunOptions({"--circle-method", "exact"}), std::invalid_argument);
  // The option is the last argument here, so the parser must notice that no value follows before
  // it reads one.
  EXPECT_THROW(ParseRunOptions({"--circle-method"}), std::invalid_argument);
}

TEST(RunOptions, TrainFormatOfASavedTrain) {
  EXPECT_EQ(ParseRunOptions({"--save-train", "t"}).TrainFormat, TTrainFormat::tfPng);
  EXPECT_EQ(ParseRunOptions({"--save-train", "t", "--train-format", "tiff"}).TrainFormat,
            TTrainFormat::tfTiff);
  // The format comes before the --save-train it depends on and is still accepted, so that
  // dependency cannot be judged at the moment --train-format is read.
  EXPECT_EQ(ParseRunOptions({"--train-format", "png", "--save-train", "t"}).TrainFormat,
            TTrainFormat::tfPng);
  // The three rows cover an unknown format name, a format with no train to save, and a format
  // beside a train that is loaded rather than saved. The last two are refused although "tiff"
  // itself is a valid value.
  for (const std::vector<std::string>& Bad :
       {std::vector<std::string>{"--save-train", "t", "--train-format", "tif"},
        {"--train-format", "tiff"},
        {"--load-train", "t", "--train-format", "tiff"}})
    EXPECT_THROW(ParseRunOptions(Bad), std::invalid_argument) << Bad.back();
  EXPECT_NE(RunUsage().find("--train-format png|tiff"), std::string::npos);
}

TEST(RunOptions, BadArgumentsAreRefusedWithAReason) {
  // Rows probe just outside the accepted ranges, such as speed 0 and 61 around 1..60, and seed
  // 4294967296, which would wrap to 0 if it were cut to 32 bits. "7x" must fail as a whole rather
  // than be read as 7, and a bare "7" belongs to no option.
  const std::vector<std::vector<std::string>> Bad = {{"--speed", "0"},     {"--speed", "61"},
                                                     {"--wagons", "-1"},   {"--speed", "7x"},
                                                     {"--seed", "-1"},     {"--seed", "4294967296"},
                                                     {"--until", "train"}, {"--json"},
                                                     {"--frobnicate"},     {"7"}};
  for (const auto& Args : Bad)
    EXPECT_THROW(ParseRunOptions(Args), std::invalid_argument) << Args[0];
}

// A refused argument is quoted with its control characters escaped: none reaches the terminal.
TEST(RunOptions, ARefusedArgumentIsQuotedWithoutControlCharacters) {
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--\x1b]0;title\x07"}, "unknown argument \"--\\x1b]0;title\\x07\""},
      {{"--speed", "7\x1b[2J"}, "--speed needs an integer, got \"7\\x1b[2J\""},
      {{"--until",
        "\xC2\x9B"
        "31m"},
       "--until must be one of emul, avg, speed, recognize, "
       "diameter, got \"\\u009b31m\""},
  };
  for (const auto& C : Cases) {
    try {
      ParseRunOptions(C.Args);
      // Reached only when the parser accepted the arguments; without it a missing refusal would
      // pass unnoticed. An exception of another type is not caught here and fails the test through
      // gtest.
      ADD_FAILURE() << C.Message;
    } catch (const std::invalid_argument& E) {
      EXPECT_EQ(std::string(E.what()), C.Message);
    }
  }
}

// An option given twice, or a single run's value that a sweep would silently replace, is refused
// with one message naming it; the faults alone add up.
TEST(RunOptions, AnOptionResolvedSilentlyIsRefused) {
  // The row "--seed 1 --seed" has two faults, a repeat and a missing value, and the repeat is the
  // one reported. The row "--seed 4 --sweep" puts the conflicting switch last, so sweep conflicts
  // have to be judged with the complete list known. Rows with an empty name appear both as a
  // separate argument and after '='.
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--speed", "20", "--speed", "30"},
       "--speed is given twice (\"20\" and \"30\"); give it once"},
      {{"--json", "a.json", "--tables", "t", "--json", "b.json"},
       "--json is given twice (\"a.json\" and \"b.json\"); give it once"},
      {{"--compare", "--compare"}, "--compare is given twice; give it once"},
      {{"--seed", "1", "--seed"}, "--seed is given twice; give it once"},
      {{"--sweep", "--speed", "20", "--speeds", "15"},
       "--speed sets a single run's train; a sweep takes its speeds from --speeds (default 1-15)"},
      {{"--sweep", "--wagons", "3"},
       "--wagons sets a single run's train; a sweep takes its wagon counts from --wagons-list "
       "(default 1,7,20)"},
      {{"--seed", "4", "--sweep"},
       "--seed sets a single run's train; a sweep runs the seeds of --seeds (default 1) or "
       "--seed-list"},
      {{"--sweep", "--noise", "2", "--noise-list", "0,4"},
       "--noise is overridden by --noise-list in every run of the sweep; give one of them"},
      {{"--sweep", "--blur-list", "1", "--blur", "1"},
       "--blur is overridden by --blur-list in every run of the sweep; give one of them"},
      {{"--sweep", "--hot-box", "L:1:40", "--fault-delta", "5:9", "--fault-delta-list", "10,20"},
       "--fault-delta is overridden by --fault-delta-list in every run of the sweep; give one of "
       "them"},
      {{"--sweep", "--json", "sweep.json"}, "--json applies to a single run, not to --sweep"},
      {{"--sweep", "--until", "speed"}, "--until applies to a single run, not to --sweep"},
      {{"--speeds", "15"}, "--speeds needs --sweep"},
      // A setting without the option it sets would change nothing.
      {{"--frame-step", "5"}, "--frame-step is a setting of --frames"},
      {{"--sweep", "--slurm-partition", "p"}, "--slurm-partition is a setting of --slurm"},
      {{"--sweep", "--slurm-args", "--qos=low"}, "--slurm-args is a setting of --slurm"},
      {{"--sweep", "--slurm-max-running", "4"}, "--slurm-max-running is a setting of --slurm"},
      {{"--sweep", "--slurm", "--tables", "t", "--slurm-args", "--comment='a b"},
       "--slurm-args \"--comment='a b\": a single quote not closed"},
      {{"--until", "emul", "--images", "i"},
       "--images needs the average image: --until avg or later"},
      {{"--speed", "20", "--seeds", "3"}, "--seeds needs --sweep"},
      {{"--tables", "-"},
       "--tables needs a folder; - (the standard output) is for --json and "
       "--summary only"},
      {{"--json", "-", "--summary", "-"},
       "--json - and --summary - cannot both write to the standard output"},
      // An empty name (an unset variable in a script) is no output, not a quiet "none".
      {{"--json", ""}, "--json needs a file name, got an empty name"},
      {{"--summary="}, "--summary needs a file name, got an empty name"},
      {{"--tables", ""}, "--tables needs a folder, got an empty name"},
      {{"--sweep", "--seed-list", ""}, "--seed-list needs a file name, got an empty name"},
      {{"--load-train", "t", "--score="}, "--score needs a file name, got an empty name"},
  };
  for (const auto& C : Cases) {
    try {
      ParseRunOptions(C.Args);
      ADD_FAILURE() << "accepted: " << C.Message;
    } catch (const std::invalid_argument& E) {
      EXPECT_EQ(std::string(E.what()), C.Message);
    }
  }
  // What stays allowed: faults add up, a sweep keeps the scene it does not sweep, --help twice.
  const TRunOptions Faults = ParseRunOptions({"--hot-box", "L:1:40", "--hot-box", "R:2:30",
                                              "--hot-wheel", "L:3:20", "--hot-wheel", "R:4:10"});
  // Two box faults and two wheel faults give four entries, so neither repeating an option nor
  // mixing the two replaces an earlier fault.
  EXPECT_EQ(Faults.Scene.Faults.size(), 4u);
  // Noise is fixed while blur and the fault delta are swept. Only a fixed value whose own list is
  // also given is refused, so --noise without --noise-list stands.
  const TRunOptions Sweep = ParseRunOptions({"--sweep", "--noise", "2", "--blur-list", "0,1",
                                             "--hot-box", "L:1:40", "--fault-delta-list", "10"});
  EXPECT_EQ(Sweep.Scene.Noise, 2);
  EXPECT_TRUE(ParseRunOptions({"--help", "-h"}).Help);
  // A single output may go to "-"; the conflict above arises only when --json and --summary both
  // claim it.
  EXPECT_EQ(ParseRunOptions({"--json", "-"}).JsonFile, "-");
}

TEST(RunOptions, InspectionOptionsAndTheirDefaults) {
  const TRunOptions D = ParseRunOptions({});
  EXPECT_TRUE(D.DumpCandidatesDir.empty());
  EXPECT_EQ(D.Detection.Method, 0);
  EXPECT_FALSE(D.Detection.LinesCount);  // the base lines count of the run
  EXPECT_EQ(D.Detection.WidthFactor, 1.3);
  EXPECT_EQ(D.Detection.Mode, swlSum);
  EXPECT_FALSE(D.Debug);
  EXPECT_FALSE(D.Log);
  // 18 and 21 are the highest accepted method and line count; the next test refuses 19 and 22.
  const TRunOptions O =
      ParseRunOptions({"--dump-candidates", "dump", "--method", "18", "--lines", "21", "--width",
                       "1.08219", "--mode", "abssum", "--debug", "--log"});
  EXPECT_EQ(O.DumpCandidatesDir, "dump");
  EXPECT_EQ(O.Detection.Method, 18);
  EXPECT_EQ(*O.Detection.LinesCount, 21);
  EXPECT_EQ(O.Detection.WidthFactor, 1.08219);
  EXPECT_EQ(O.Detection.Mode, swlABSSum);
  EXPECT_TRUE(O.Debug);
  EXPECT_TRUE(O.Log);
  // The speed stage is the earliest --until that --dump-candidates accepts, and naming the default
  // mode explicitly is allowed. With --until avg the same option is refused below.
  EXPECT_EQ(ParseRunOptions({"--dump-candidates", "d", "--mode", "sum", "--until", "speed"})
                .Detection.Mode,
            swlSum);
  for (const char* Option : {"--dump-candidates DIR", "--method I", "--lines N", "--width F",
                             "--mode sum|abssum", "--debug", "--log"})
    EXPECT_NE(RunUsage().find(Option), std::string::npos) << Option;
}

TEST(RunOptions, InspectionOptionsOutOfRangeOrOutOfPlaceAreRefused) {
  // These rows hold only the start of each message, which leaves the tail, such as the quoted
  // value, free to change. The --until rows stop one or more stages before the one the option
  // needs, in the order emul, avg, speed, recognize, diameter.
  const struct {
    std::vector<std::string> Args;
    const char* Reason;
  } Bad[] = {
      {{"--dump-candidates", "d", "--method", "19"}, "--method must be in 0..18"},
      {{"--dump-candidates", "d", "--lines", "0"}, "--lines must be in 1..21"},
      {{"--dump-candidates", "d", "--lines", "22"}, "--lines must be in 1..21"},
      {{"--dump-candidates", "d", "--width", "0"}, "--width must be greater than 0"},
      {{"--dump-candidates", "d", "--width", "1,3"}, "--width needs a number"},
      {{"--dump-candidates", "d", "--width", "inf"}, "--width needs a number"},
      {{"--dump-candidates", "d", "--mode", "sqrsum"}, "--mode must be sum or abssum"},
      {{"--dump-candidates"}, "--dump-candidates needs a value"},
      {{"--method", "1"}, "--method is a setting of --dump-candidates"},
      {{"--width", "1.2"}, "--width is a setting of --dump-candidates"},
      {{"--dump-candidates", "d", "--until", "avg"}, "--dump-candidates needs the speed stage"},
      {{"--debug", "--until", "speed"}, "--debug needs the recognition stage"},
      {{"--log", "--until", "emul"}, "--log needs the recognition stage"},
      {{"--strict", "--until", "speed"}, "--strict needs the recognition stage"},
      {{"--sweep", "--debug"}, "--debug applies to a single run"},
      {{"--sweep", "--dump-candidates", "d"}, "--dump-candidates applies to a single run"},
  };
  for (const auto& B : Bad) {
    try {
      ParseRunOptions(B.Args);
      ADD_FAILURE() << "accepted " << B.Args[0] << " ... " << B.Args.back();
    } catch (const std::invalid_argument& E) {
      // rfind with position 0 can match only at the very start, so this is a prefix test: 0 when
      // the message begins with Reason, npos otherwise.
      EXPECT_EQ(std::string(E.what()).rfind(B.Reason, 0), 0u) << E.what();
    }
  }
}

TEST(AlarmLimits, EachOptionSetsItsPairOfLimits) {
  EXPECT_EQ(ParseRunOptions({}).Alarms, TAlarmSettings{});
  // The pairs include the edges: 0 and 65535 are the ends of the range, and "0:0" and "100:100"
  // show that WARM may equal HOT.
  const TRunOptions O = ParseRunOptions({"--alarm-box", "260:310", "--alarm-wheel", "0:0",
                                         "--alarm-median", "100:100", "--alarm-sides", "5:65535"});
  // All eight limits are assigned below, so this comparison does not depend on the defaults,
  // unlike the one for Sides.
  TAlarmSettings Expected;
  Expected.BoxWarm = 260, Expected.BoxHot = 310;
  Expected.WheelWarm = 0, Expected.WheelHot = 0;
  Expected.MedianWarm = 100, Expected.MedianHot = 100;
  Expected.SidesWarm = 5, Expected.SidesHot = 65535;
  EXPECT_EQ(O.Alarms, Expected);
  // One option leaves the other limits at their defaults.
  TAlarmSettings Sides;
  Sides.SidesWarm = 12, Sides.SidesHot = 30;
  EXPECT_EQ(ParseRunOptions({"--alarm-sides", "12:30"}).Alarms, Sides);
  for (const char* Usage : {"--alarm-box WARM:HOT", "--alarm-wheel WARM:HOT",
                            "--alarm-median WARM:HOT", "--alarm-sides WARM:HOT"})
    EXPECT_NE(RunUsage().find(Usage), std::string::npos) << Usage;
  // The usage text quotes default limits, so a change of those defaults has to reach the help and
  // this line together.
  EXPECT_NE(RunUsage().find("(default 250:300)"), std::string::npos);
}

TEST(AlarmLimits, BadLimitsAreRefusedWithAReason) {
  // A pair is split at the colon before its halves are checked: ":300" fails on its empty first
  // half as a non-integer, and the order of WARM and HOT never comes into it. "5:65536" is one
  // above the range. The last row is valid in itself but stops at recognize, one stage before the
  // diameters that the limits need.
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--alarm-box", "300:250"}, "--alarm-box needs WARM <= HOT, got \"300:250\""},
      {{"--alarm-wheel", "250"}, "--alarm-wheel needs WARM:HOT, got \"250\""},
      {{"--alarm-median", "1.5:3"}, "--alarm-median needs an integer, got \"1.5\""},
      {{"--alarm-sides", "-1:5"}, "--alarm-sides must be in 0..65535, got -1"},
      {{"--alarm-sides", "5:65536"}, "--alarm-sides must be in 0..65535, got 65536"},
      {{"--alarm-box", ":300"}, "--alarm-box needs an integer, got \"\""},
      {{"--alarm-box"}, "--alarm-box needs a value"},
      {{"--alarm-box", "250:300", "--alarm-box", "260:310"},
       "--alarm-box is given twice (\"250:300\" and \"260:310\"); give it once"},
      {{"--until", "recognize", "--alarm-sides", "5:10"},
       "--alarm-sides needs the diameter stage: --until diameter"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Refusal(C.Args), C.Message);
}

// The scales of the operating curve: each once, a sweep's dimension or a run's rows.
TEST(AlarmLimits, TheScaleListIsASweepsOrARunsRows) {
  EXPECT_TRUE(ParseRunOptions({"--sweep"}).AlarmScales.empty());
  // The scales are kept in the order given and compared exactly, which works because each of them
  // is a sum of powers of two.
  EXPECT_EQ(ParseRunOptions({"--sweep", "--alarm-scale-list", "0.5,0.75,1,1.25,1.5"}).AlarmScales,
            (std::vector<double>{0.5, 0.75, 1, 1.25, 1.5}));
  // Without --sweep the list is accepted as long as --summary is there to receive the rows; a
  // scale of 0 is in range.
  EXPECT_EQ(ParseRunOptions({"--summary", "r.tsv", "--alarm-scale-list", "0,2"}).AlarmScales,
            (std::vector<double>{0, 2}));
  // The repeated scale in "1,0.5,1" is not next to its twin, so comparing neighbours alone would
  // miss it. "1,,2" yields an empty item, which is refused as a number instead of being skipped.
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--sweep", "--alarm-scale-list", "1,0.5,1"}, "--alarm-scale-list has the scale 1 twice"},
      {{"--sweep", "--alarm-scale-list", "-0.5"}, "--alarm-scale-list must be in 0..100, got -0.5"},
      {{"--sweep", "--alarm-scale-list", "1,,2"}, "--alarm-scale-list needs a number, got \"\""},
      {{"--alarm-scale-list", "1"},
       "--alarm-scale-list needs --sweep, or --summary for a run's rows"},
      {{"--summary", "r.tsv", "--until", "speed", "--alarm-scale-list", "1"},
       "--alarm-scale-list needs the diameter stage: --until diameter"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Refusal(C.Args), C.Message);
}

}  // namespace
}  // namespace orvo

namespace orvo {
namespace {

// --score reads results for an opened train instead of running the chain; --external runs a
// command beside it, which must be told where to write.
TEST(ScoreOption, NeedsAnOpenedTrainAndNoChain) {
  EXPECT_EQ(ParseRunOptions({"--load-train", "t", "--score", "r.json"}).ScoreFile, "r.json");
  // With --score, options of the chain are refused even when their values are valid. An empty
  // --external command gets its own message rather than the one about the absent {out}. For
  // --heat-map external the two requirements are tested separately: one row has the command but no
  // sweep, the other a sweep but no command.
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--score", "r.json"}, "--score needs --load-train DIR, the train the results are of"},
      {{"--load-train", "t", "--score", "r.json", "--until", "speed"},
       "--until concerns the station's chain, which does not run with --score"},
      {{"--load-train", "t", "--score", "r.json", "--circle-method", "precise"},
       "--circle-method concerns the station's chain, which does not run with --score"},
      {{"--load-train", "t", "--score", "a.json", "--score", "b.json"},
       "--score is given twice (\"a.json\" and \"b.json\"); give it once"},
      {{"--external", "algo {train}"},
       "--external needs {out} in its command: the file it writes its results to"},
      {{"--external", ""}, "--external needs a command"},
      {{"--load-train", "t", "--score", "r.json", "--external", "a {out}"},
       "--external and --score both give results to score; give one of them"},
      {{"--external-timeout", "5"}, "--external-timeout needs --external"},
      {{"--external", "a {out}", "--external-timeout", "0"},
       "--external-timeout must be greater than 0, got 0"},
      {{"--sweep", "--slurm", "--tables", "t", "--external", "a {out}"},
       "--external runs on this machine only, not with --slurm"},
      {{"--heat-map", "external", "--external", "a {out}"}, "--heat-map needs --sweep"},
      {{"--sweep", "--heat-map", "external"}, "--heat-map external needs --external"},
      {{"--sweep", "--heat-map", "ext"}, "--heat-map must be station or external, got \"ext\""},
  };
  for (const auto& C : Cases) EXPECT_EQ(Refusal(C.Args), C.Message);
}

}  // namespace
}  // namespace orvo

namespace orvo {
namespace {

// Every option --help names is one the parser knows, and takes its value after '=' exactly as
// after a space: the same setting, the same refusal; a switch given a value is refused.
TEST(OptionValues, EveryOptionTakesItsValueAfterAnEqualsSignAsAfterASpace) {
  // A set, because the usage text may name the same option in several places and each needs
  // checking once.
  std::set<std::string> Named;
  const std::string Usage = RunUsage();
  // Collects names by walking the usage text. For "[--help]" At stands on the first dash and End
  // runs over "help" to the bracket, giving "--help". The search resumes just past the two dashes,
  // which finds no false start in a name like "--seed-list", whose inner dashes are single.
  for (size_t At = Usage.find("--"); At != std::string::npos; At = Usage.find("--", At + 2)) {
    size_t End = At + 2;
    // The cast matters: std::islower is undefined for a negative char, which a non-ASCII byte can
    // be where char is signed.
    while (End < Usage.size() &&
           (std::islower(static_cast<unsigned char>(Usage[End])) || Usage[End] == '-'))
      ++End;
    // Two dashes with no lowercase letter or dash behind them leave End at At + 2 and name no
    // option.
    if (End > At + 2) Named.insert(Usage.substr(At, End - At));
  }
  // Guards the loop below, which would pass without checking anything if the scan found no names.
  ASSERT_GT(Named.size(), 60u);
  for (const std::string& Option : Named) {
    // Giving the option with nothing behind it sorts it: an option that takes a value answers
    // exactly "NAME needs a value", and whatever else comes back marks a switch. Rewording that
    // message would make value options look like switches here.
    const std::string Alone = Refusal({Option});
    ASSERT_EQ(Alone.find("unknown argument"), std::string::npos) << Option;
    if (Alone != Option + " needs a value") {  // a switch
      EXPECT_EQ(Refusal({Option + "=1"}), Option + " takes no value, got \"1\"");
      continue;
    }
    // The values need not suit the option. Whether one is accepted or refused, both spellings must
    // give the same outcome, so new options are covered as soon as the usage names them. The empty
    // string compares "--name=" with a separate empty argument.
    for (const char* Value : {"7", "0.5", "L:1:40", "12:30", "-3", "x", ""})
      EXPECT_EQ(Refusal({Option + "=" + Value}), Refusal({Option, Value}))
          << Option << " " << Value;
  }
  EXPECT_EQ(ParseRunOptions({"--speed=9", "--json=-"}).Speed, 9);
  // Only the first '=' separates name from value; the later "--json=x" stays part of the command
  // and is not parsed as an option.
  EXPECT_EQ(ParseRunOptions({"--external=a {out} --json=x"}).External, "a {out} --json=x");
  // Both spellings count as the same option, and repeating it is refused even when the two values
  // agree.
  EXPECT_EQ(Refusal({"--speed=9", "--speed", "9"}),
            "--speed is given twice (\"9\" and \"9\"); give it once");
}

// The argument after an option is its value whatever it starts with, and an argument that is no
// option is refused in its place among the options.
TEST(OptionValues, AValueMayLookLikeAnOptionAndAStrayArgumentIsRefusedInItsPlace) {
  // "--tables" is consumed as the file name, so it neither starts an option nor leaves --json
  // without a value.
  EXPECT_EQ(ParseRunOptions({"--json", "--tables"}).JsonFile, "--tables");
  // The first two rows hold the same two faults in opposite order, and whichever comes first is
  // reported. A lone "--" is refused as unknown instead of ending the options, and "--speed7" is
  // not split into a name and a value.
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--frobnicate", "--speed", "0"}, "unknown argument \"--frobnicate\""},
      {{"--speed", "0", "--frobnicate"}, "--speed must be in 1..60, got 0"},
      {{"--speed", "7", "8"}, "unknown argument \"8\""},
      {{"--", "--speed", "7"}, "unknown argument \"--\""},
      {{"-x"}, "unknown argument \"-x\""},
      {{"--speed7"}, "unknown argument \"--speed7\""},
      {{"--compare=yes"}, "--compare takes no value, got \"yes\""},
      {{"--seed", "1", "--seed"}, "--seed is given twice; give it once"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Refusal(C.Args), C.Message);
}

TEST(OptionValues, VersionAndHelpAreSwitchesThatMayRepeat) {
  EXPECT_FALSE(ParseRunOptions({}).Version);
  // The repeated --version must not run into the "given twice" refusal that other switches, such
  // as --compare, get.
  const TRunOptions O = ParseRunOptions({"--version", "--version", "-h"});
  EXPECT_TRUE(O.Version);
  EXPECT_TRUE(O.Help);
  EXPECT_NE(RunUsage().find("[--help] [--version]"), std::string::npos);
  // RefusalText wraps a bare message for the user: the program name in front, a pointer to --help
  // on a second line, and a newline at the end.
  EXPECT_EQ(RefusalText("--speed must be in 1..60, got 61"),
            "orvo-run: --speed must be in 1..60, got 61\nsee orvo-run --help\n");
}

}  // namespace
}  // namespace orvo
