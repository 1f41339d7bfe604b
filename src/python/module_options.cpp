#include "python/module_options.h"

#include <algorithm>
#include <set>
#include <vector>

#include "shell/scene_options.h"

namespace orvo {

namespace {

// A value of a keyword as the runner's command line has it: numbers and text as they print,
// a pair or triple (ROWS, LEVEL), (SIDE, AXLE, DELTA) joined by ':'.
std::string OptionText(const py::handle& Value) {
  if (py::isinstance<py::tuple>(Value)) {
    std::string Text;
    for (const py::handle Part : Value) {
      if (!Text.empty()) Text += ':';
      Text += OptionText(Part);
    }
    return Text;
  }
  return py::str(Value).cast<std::string>();
}

// A keyword of generate(): the runner's option without its "--", '_' for '-' ("fixed_pattern").
std::string KeywordOf(std::string Option) {
  Option.erase(0, 2);
  std::replace(Option.begin(), Option.end(), '-', '_');
  return Option;
}

// The camera, scene and fault options of generate(), from the runner's table of them.
const std::set<std::string>& GenerationOptions() {
  static const std::set<std::string> Names = [] {
    std::set<std::string> Out = {KeywordOf(kHotBoxFlag), KeywordOf(kHotWheelFlag)};
    for (const TSceneOptionRow& Row : kSceneOptionTable) Out.insert(KeywordOf(Row.Flag));
    return Out;
  }();
  return Names;
}

}  // namespace

TRunOptions GenerationArguments(const py::object& Speed, const py::object& Wagons,
                                const py::object& Seed, const py::object& SeedRight,
                                const py::kwargs& Options) {
  std::vector<std::string> Args;
  const auto Add = [&](const std::string& Name, const py::handle& Value) {
    if (Value.is_none()) return;
    std::string Option = "--" + Name;
    std::replace(Option.begin(), Option.end(), '_', '-');
    const bool Repeatable = Name == KeywordOf(kHotBoxFlag) || Name == KeywordOf(kHotWheelFlag);
    if (Repeatable && (py::isinstance<py::list>(Value) ||
                       (py::isinstance<py::tuple>(Value) && py::len(Value) > 0 &&
                        py::isinstance<py::tuple>(Value[py::int_(0)])))) {
      for (const py::handle Fault : Value) Args.insert(Args.end(), {Option, OptionText(Fault)});
      return;
    }
    Args.insert(Args.end(), {Option, OptionText(Value)});
  };
  Add("speed", Speed);
  Add("wagons", Wagons);
  Add("seed", Seed);
  Add("seed_right", SeedRight);
  for (const auto& [Key, Value] : Options) {
    const std::string Name = py::str(Key).cast<std::string>();
    if (!GenerationOptions().count(Name))
      throw py::type_error("generate() got an unexpected keyword argument '" + Name + "'");
    Add(Name, Value);
  }
  return ParseRunOptions(Args);  // std::invalid_argument: ValueError with the runner's text
}

TRunOptions RunArguments(const std::string& Until, const std::string& Method) {
  return ParseRunOptions({"--until", Until, "--circle-method", Method});
}

}  // namespace orvo
