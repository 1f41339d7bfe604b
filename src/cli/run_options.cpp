/*
 * Turns the runner's arguments into a TRunOptions, or throws std::invalid_argument with a text
 * meant for the user. ParseRunOptions walks the arguments once, left to right, and the helpers
 * check number, list and stage texts before anything is stored. The defaults of the two sweep
 * lists are filled in after that walk. The help text is a separate literal, so a changed option,
 * limit or default has to be edited there too.
 */
#include "cli/run_options.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace orvo {

namespace {

// Both limits are inclusive. The value is a long long so that the seeds' upper limit 4294967295
// fits, and the range check is what keeps the callers' casts to int or uint32_t from losing
// digits.
long long ParseInteger(const std::string& Option, const std::string& Text, long long Min,
                       long long Max) {
  long long Value = 0;
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  // from_chars stops at the first character it can't use, so "7x" leaves Ptr before End and is
  // refused. Ec reports text without digits and numbers too large for long long. Leading spaces
  // and a plus sign are not accepted either.
  if (Text.empty() || Ec != std::errc() || Ptr != End)
    throw std::invalid_argument(Option + " needs an integer, got \"" + Text + "\"");
  if (Value < Min || Value > Max)
    throw std::invalid_argument(Option + " must be in " + std::to_string(Min) + ".." +
                                std::to_string(Max) + ", got " + Text);
  return Value;
}

TStage ParseStage(const std::string& Text) {
  // The position in this table is cast to TStage, so the names must stay in the order of the
  // enum's values.
  static const char* const Names[5] = {"emul", "avg", "speed", "recognize", "diameter"};
  for (int s = 0; s < 5; ++s)
    if (Text == Names[s]) return static_cast<TStage>(s);
  throw std::invalid_argument("--until must be one of emul, avg, speed, recognize, diameter, got \"" +
                              Text + "\"");
}

}  // namespace

// Takes single numbers and rising ranges, separated by commas. Values keep the order of the text
// and duplicates stay: "3,1-3" gives 3, 1, 2, 3.
std::vector<int> ParseIntegerList(const std::string& Option, const std::string& Text, int Min,
                                  int Max) {
  std::vector<int> Values;
  size_t Pos = 0;
  // The test is <= so that an empty item at the very end is still parsed and refused: in "1," Pos
  // becomes 2, equal to the size. After a last item without a comma, Pos is size + 1 and the loop
  // ends. An empty Text fails the same way.
  while (Pos <= Text.size()) {
    const size_t Comma = std::min(Text.find(',', Pos), Text.size());
    const std::string Item = Text.substr(Pos, Comma - Pos);
    // The search starts at index 1 so that a leading minus stays part of the number: "-5" goes to
    // ParseInteger whole and is judged by the limits, not split as a range.
    const size_t Dash = Item.find('-', 1);
    if (Dash == std::string::npos) {
      Values.push_back(static_cast<int>(ParseInteger(Option, Item, Min, Max)));
    } else {
      const int A = static_cast<int>(ParseInteger(Option, Item.substr(0, Dash), Min, Max));
      const int B = static_cast<int>(ParseInteger(Option, Item.substr(Dash + 1), Min, Max));
      if (B < A) throw std::invalid_argument(Option + " has a falling range \"" + Item + "\"");
      for (int v = A; v <= B; ++v) Values.push_back(v);
    }
    Pos = Comma + 1;
  }
  return Values;
}

std::string RunUsage() {
  return "usage: orvo-run [--speed N] [--wagons N] [--seed N] [--seed-right N]\n"
         "                [--until emul|avg|speed|recognize|diameter] [--json FILE]\n"
         "                [--tables DIR] [--frames DIR [--frame-step K]] [--images DIR]\n"
         "                [--compare] [--sweep [--speeds LIST] [--wagons-list LIST]\n"
         "                [--seeds N]] [--help]\n"
         "Generates a virtual train and runs the recognition chain on both channels, as the\n"
         "workbench window does.\n"
         "  --speed N       train speed, pixels per frame, 1..60 (default 7)\n"
         "  --wagons N      number of wagons, 1..60 (default 7)\n"
         "  --seed N        seed of the left channel's train (default: from the clock)\n"
         "  --seed-right N  seed of the right channel's train (default: --seed)\n"
         "  --until STAGE   last stage to run (default diameter)\n"
         "  --json FILE     write every result as one JSON document\n"
         "  --tables DIR    write the grids as TSV files (ideal0/1, speed0/1, wheels0/1)\n"
         "  --frames DIR    write every K-th frame of both videos as it is shown, as grey PNG\n"
         "                  files (DIR/L-00042.png)\n"
         "  --frame-step K  K for --frames (default 50)\n"
         "  --images DIR    write each channel's average image as a grey PNG (DIR/avg-L.png)\n"
         "  --compare       compare the wheels with the ideal ones: print a summary table and\n"
         "                  add \"comparison\" to the JSON document\n"
         "  --sweep         run a grid of trains in parallel instead of one and write sweep.tsv\n"
         "                  and sweep.png (a heat map) into the --tables DIR (default: here)\n"
         "  --speeds LIST   speeds of the sweep, e.g. 1-15 (default) or 1,3,5\n"
         "  --wagons-list LIST  wagon counts of the sweep (default 1,7,20)\n"
         "  --seeds N       seeds 1..N of each sweep configuration (default 1)\n"
         "  --summary FILE  write this run's sweep row (tab-separated) into FILE\n"
         "Exit status: 0 when every requested stage ended on both channels, 1 otherwise,\n"
         "2 for bad arguments.\n";
}

TRunOptions ParseRunOptions(const std::vector<std::string>& Args) {
  TRunOptions O;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& A = Args[i];
    if (A == "--help" || A == "-h") {
      O.Help = true;
      continue;
    }
    // Steps i on to the option's value, so the loop's own ++i then moves past it. The next
    // argument is taken whatever it looks like: "--speed -3" fails on the range, not as an unknown
    // argument. A still refers to the option's name, which the error texts need.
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
    else if (A == "--summary")
      O.SummaryFile = Value();
    else if (A == "--sweep")
      O.Sweep = true;
    else if (A == "--speeds")
      O.Speeds = ParseIntegerList(A, Value(), 1, 60);
    else if (A == "--wagons-list")
      O.WagonsList = ParseIntegerList(A, Value(), 1, 60);
    else if (A == "--seeds")
      O.Seeds = static_cast<int>(ParseInteger(A, Value(), 1, 1000));
    else
      throw std::invalid_argument("unknown argument \"" + A + "\"");
  }
  // Empty can only mean that the option was not given, because ParseIntegerList throws rather than
  // return an empty list. "1-15" expands to 15 speeds.
  if (O.Speeds.empty()) O.Speeds = ParseIntegerList("--speeds", "1-15", 1, 60);
  if (O.WagonsList.empty()) O.WagonsList = {1, 7, 20};
  return O;
}

}  // namespace orvo
