#include "cli/run_options.h"

#include <charconv>
#include <stdexcept>

namespace orvo {

namespace {

long long ParseInteger(const std::string& Option, const std::string& Text, long long Min,
                       long long Max) {
  long long Value = 0;
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Ec != std::errc() || Ptr != End)
    throw std::invalid_argument(Option + " needs an integer, got \"" + Text + "\"");
  if (Value < Min || Value > Max)
    throw std::invalid_argument(Option + " must be in " + std::to_string(Min) + ".." +
                                std::to_string(Max) + ", got " + Text);
  return Value;
}

TStage ParseStage(const std::string& Text) {
  static const char* const Names[5] = {"emul", "avg", "speed", "recognize", "diameter"};
  for (int s = 0; s < 5; ++s)
    if (Text == Names[s]) return static_cast<TStage>(s);
  throw std::invalid_argument("--until must be one of emul, avg, speed, recognize, diameter, got \"" +
                              Text + "\"");
}

}  // namespace

std::string RunUsage() {
  return "usage: orvo-run [--speed N] [--wagons N] [--seed N] [--seed-right N]\n"
         "                [--until emul|avg|speed|recognize|diameter] [--json FILE]\n"
         "                [--tables DIR] [--frames DIR [--frame-step K]] [--images DIR]\n"
         "                [--help]\n"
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
    else
      throw std::invalid_argument("unknown argument \"" + A + "\"");
  }
  return O;
}

}  // namespace orvo
