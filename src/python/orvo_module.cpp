// The orvo module: the workbench's pipeline on numpy arrays. A Train owns its controller and its
// two videos; its frames are handed out as read-only views of that memory, and orvo.run gives
// the runner's --json document of the train as Python objects. The stages run with the
// interpreter's lock released; one train runs at a time (the stages share one message window).
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "pipeline/run_options.h"
#include "pipeline/run_report.h"
#include "trainio/saved_train.h"
#include "pipeline/scored_results.h"
#include "python/module_train.h"
#include "shell/working_folders.h"

namespace py = pybind11;

namespace orvo {

namespace {

// The module's folder: vag.dat lies beside the extension, as beside every program.
std::filesystem::path ModuleFolder() {
  Dl_info Info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &Info) == 0 || !Info.dli_fname)
    return std::filesystem::current_path();
  return std::filesystem::absolute(Info.dli_fname).parent_path();
}

// A document as Python objects: objects as dicts in the document's member order, integers as
// int, other numbers as the same doubles, null as None.
py::object JsonToPython(const TJson& J) {
  switch (J.type()) {
    case TJson::value_t::null: return py::none();
    case TJson::value_t::boolean: return py::bool_(J.get<bool>());
    case TJson::value_t::number_integer: return py::int_(J.get<std::int64_t>());
    case TJson::value_t::number_unsigned: return py::int_(J.get<std::uint64_t>());
    case TJson::value_t::number_float: return py::float_(J.get<double>());
    case TJson::value_t::string: return py::str(J.get_ref<const std::string&>());
    case TJson::value_t::array: {
      py::list Out;
      for (const TJson& Item : J) Out.append(JsonToPython(Item));
      return Out;
    }
    case TJson::value_t::object: {
      py::dict Out;
      for (const auto& [Key, Value] : J.items()) Out[py::str(Key)] = JsonToPython(Value);
      return Out;
    }
    default: break;
  }
  throw std::logic_error("JSON value of no Python type");
}

// While stages run without the interpreter's lock: true once the interpreter has an exception
// from a signal handler (Ctrl-C: KeyboardInterrupt), which the caller then raises.
bool PythonInterrupted() {
  py::gil_scoped_acquire Acquire;
  return PyErr_CheckSignals() != 0;
}

// Runs Work without the interpreter's lock; an interrupt raises the interpreter's exception.
template <class F>
auto WithoutGil(F Work) {
  {
    py::gil_scoped_release Release;
    try {
      return Work();
    } catch (const EModuleInterrupted&) {
      // The check that asked for the stop left the interpreter's exception set.
    }
  }
  throw py::error_already_set();
}

// Channel 0 or 1 from "L", "R", 0 or 1.
int ChannelOf(const py::object& Channel) {
  if (py::isinstance<py::str>(Channel)) {
    const std::string Letter = Channel.cast<std::string>();
    if (Letter == "L") return 0;
    if (Letter == "R") return 1;
  } else if (py::isinstance<py::int_>(Channel) && !py::isinstance<py::bool_>(Channel)) {
    const long Index = Channel.cast<long>();
    if (Index == 0 || Index == 1) return static_cast<int>(Index);
  }
  throw py::value_error("channel must be \"L\" (0) or \"R\" (1), got " +
                        py::repr(Channel).cast<std::string>());
}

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

// generate()'s arguments as the runner's command line, parsed by the runner's own parser.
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

// The frames of a channel as (frames, 240, 320) uint16, top picture line first as in the saved
// files, a read-only view of the train's video (its base keeps the train alive). A video whose
// frames do not lie evenly in one block (never made by generation, opening or from_arrays) is
// given as a read-only copy.
py::array FramesView(const py::object& Self, const py::object& Channel) {
  const TModuleTrain& Train = Self.cast<const TModuleTrain&>();
  const TVideo& Video = *Train.Controller().Task[ChannelOf(Channel)].Video;
  const int Count = Video.Count();
  bool Even = Count > 0;
  for (int i = 1; i < Count && Even; ++i) Even = Video.GetPFrame(i) == Video.GetPFrame(0) + i;
  const std::vector<py::ssize_t> Shape = {Count, kFrameHeight, kFrameWidth};
  py::array Array;
  if (Even) {
    // Picture line 0 is frame row 239: the rows are walked backwards.
    const uint16_t* Top = Video.GetPFrame(0)->data() + (kFrameHeight - 1) * kFrameWidth;
    const std::vector<py::ssize_t> Strides = {
        static_cast<py::ssize_t>(kFrameBytes),
        -static_cast<py::ssize_t>(kFrameWidth * sizeof(uint16_t)),
        static_cast<py::ssize_t>(sizeof(uint16_t))};
    Array = py::array(py::dtype::of<uint16_t>(), Shape, Strides, Top, Self);
  } else {
    Array = py::array(py::dtype::of<uint16_t>(), Shape);
    auto* Out = static_cast<uint16_t*>(Array.mutable_data());
    for (int i = 0; i < Count; ++i) {
      const std::vector<uint16_t> Samples = FrameSamples(*Video.GetPFrame(i));
      std::memcpy(Out + static_cast<size_t>(i) * kFramePixels, Samples.data(), kFrameBytes);
    }
  }
  Array.attr("flags").attr("writeable") = false;
  return Array;
}

// One channel's frames from an array of shape (frames, 240, 320), top picture line first, into
// a video of one block.
std::unique_ptr<TVideo> VideoFromArray(const char* Name, const py::handle& Object) {
  if (!py::isinstance<py::array>(Object))
    throw py::type_error(std::string(Name) + " must be a numpy array of uint16, got " +
                         py::repr(py::type::of(Object)).cast<std::string>());
  const py::array Array = py::reinterpret_borrow<py::array>(Object);
  if (!Array.dtype().is(py::dtype::of<uint16_t>()))
    throw py::type_error(std::string(Name) + " must hold uint16 samples, got dtype " +
                         py::str(Array.dtype()).cast<std::string>());
  if (Array.ndim() != 3 || Array.shape(1) != kFrameHeight || Array.shape(2) != kFrameWidth ||
      Array.shape(0) < 1)
    throw py::value_error(std::string(Name) + " must have the shape (frames, 240, 320) with " +
                          "at least one frame, got " +
                          py::str(Array.attr("shape")).cast<std::string>());
  const int Count = static_cast<int>(Array.shape(0));
  const auto* Base = static_cast<const char*>(Array.data());
  const py::ssize_t Strides[3] = {Array.strides(0), Array.strides(1), Array.strides(2)};
  auto Video = std::make_unique<TVideo>();
  Video->Reserve(Count);
  // The caller holds the array while its samples are copied without the interpreter's lock.
  const py::gil_scoped_release Release;
  for (int i = 0; i < Count; ++i) {
    T320x240x16bit& Frame = *Video->AddFrame();
    for (int y = 0; y < kFrameHeight; ++y) {
      uint16_t* Row = Frame.data() + PictureRow(y) * kFrameWidth;
      const char* From = Base + i * Strides[0] + y * Strides[1];
      if (Strides[2] == static_cast<py::ssize_t>(sizeof(uint16_t))) {
        std::memcpy(Row, From, kFrameWidth * sizeof(uint16_t));
        continue;
      }
      for (int x = 0; x < kFrameWidth; ++x)
        std::memcpy(Row + x, From + x * Strides[2], sizeof(uint16_t));
    }
  }
  return Video;
}

std::unique_ptr<TModuleTrain> TrainFromArrays(const py::object& Left, const py::object& Right,
                                              const py::object& Ideal) {
  TLoadedTrain Loaded;
  Loaded.Channel[0].Video = VideoFromArray("L", Left);
  Loaded.Channel[1].Video = VideoFromArray("R", Right);
  const std::array<int, 2> Counts = {Loaded.Channel[0].Video->Count(),
                                     Loaded.Channel[1].Video->Count()};
  if (Ideal.is_none()) {
    // A recording: both cameras film one passage; the workbench's rail line and diameter.
    if (Counts[0] != Counts[1])
      throw py::value_error("a recording's channels must hold the same number of frames: L " +
                            std::to_string(Counts[0]) + ", R " + std::to_string(Counts[1]));
    Loaded.RailLine = kRailLine;
    Loaded.Diameter = kDiameter;
  } else {
    if (!py::isinstance<TModuleTrain>(Ideal))
      throw py::type_error("ideal must be an orvo.Train whose ground truth the frames take, or None");
    const TPipelineController& C = Ideal.cast<const TModuleTrain&>().Controller();
    if (!C.GroundTruth()) throw py::value_error("ideal is a recording: it has no ground truth");
    for (int c = 0; c < 2; ++c) {
      const TTaskResults& T = C.Task[c];
      if (!T.TrueTravel.empty() && T.TrueTravel.size() != static_cast<size_t>(Counts[c]))
        throw py::value_error(std::string("the ground truth describes ") +
                              std::to_string(T.TrueTravel.size()) + " frames of channel " +
                              (c == 0 ? "L" : "R") + ", the array holds " +
                              std::to_string(Counts[c]));
      Loaded.Channel[c].Ideal = C.IdealWheels(c);
      Loaded.Channel[c].TrueTravel = T.TrueTravel;
      Loaded.Channel[c].InjectedFaults = T.InjectedFaults;
    }
    Loaded.GroundTruth = true;
    Loaded.Speed = C.GeneratedSpeed();
    Loaded.Wagons = C.GeneratedWagons();
    Loaded.Seeds = C.Seeds();
    Loaded.Scene = C.Task[0].Scene;
    Loaded.RailLine = C.Task[0].RailLine;
    Loaded.Diameter = C.Task[0].Diameter;
  }
  return WithoutGil([&] { return TModuleTrain::Open(std::move(Loaded)); });
}

py::object IdealOf(const TModuleTrain& Train, const py::object& Channel) {
  const TPipelineController& C = Train.Controller();
  if (!C.GroundTruth()) return py::none();
  py::list Out;
  for (const TWheelData& W : C.IdealWheels(ChannelOf(Channel))) Out.append(JsonToPython(WheelJson(W)));
  return Out;
}

py::object TrueTravelOf(const TModuleTrain& Train, const py::object& Channel) {
  const TPipelineController& C = Train.Controller();
  const TLongIntArray& Travel = C.Task[ChannelOf(Channel)].TrueTravel;
  if (!C.GroundTruth() || Travel.empty()) return py::none();
  py::array_t<int32_t> Out(static_cast<py::ssize_t>(Travel.size()));
  std::memcpy(Out.mutable_data(), Travel.data(), Travel.size() * sizeof(int32_t));
  return Out;
}

// The runner's --until and --circle-method, parsed by its parser (its messages on a bad value).
TRunOptions RunArguments(const std::string& Until, const std::string& Method) {
  return ParseRunOptions({"--until", Until, "--circle-method", Method});
}

// Wheels given to compare() and alarms() as a results document of the run document's shape:
// a run document or a results document itself (a dict with "channels"), or {"L": [..],
// "R": [..]} of wheel dicts. AverageSpeed, when not None, sets each channel's measured speed: one
// number for both, or {"L": .., "R": ..}. Read by the scoring's own reader (its schema, its
// messages as ValueError).
TScoredResults ResultsOf(const py::object& Wheels, const py::object& AverageSpeed) {
  py::dict Document;
  if (py::isinstance<py::dict>(Wheels) && Wheels.contains("channels")) {
    Document["channels"] = py::module_::import("copy").attr("deepcopy")(Wheels["channels"]);
  } else if (py::isinstance<py::dict>(Wheels)) {
    py::list Channels;
    for (const char* Letter : {"L", "R"}) {
      py::dict Channel;
      Channel["letter"] = Letter;
      Channel["wheels"] = Wheels.contains(Letter) ? Wheels[Letter] : py::list();
      Channels.append(Channel);
    }
    Document["channels"] = Channels;
  } else {
    throw py::type_error("wheels must be a run document, a results document or {\"L\": [...], "
                         "\"R\": [...]}, got " + py::repr(py::type::of(Wheels)).cast<std::string>());
  }
  if (!AverageSpeed.is_none())
    for (const py::handle Channel : Document["channels"]) {
      if (!py::isinstance<py::dict>(Channel)) continue;  // the reader names it
      const py::object Letter = Channel["letter"];
      Channel["AverageSpeed"] = py::isinstance<py::dict>(AverageSpeed)
                                    ? AverageSpeed.attr("get")(Letter, py::none())
                                    : AverageSpeed;
    }
  const std::string Text =
      py::module_::import("json").attr("dumps")(Document, py::arg("allow_nan") = false).cast<std::string>();
  try {
    return ScoredResultsOf(ParseJson(Text, "wheels"));
  } catch (const std::runtime_error& E) {
    throw py::value_error(E.what());
  }
}

TWheelScore ScoreOf(const TModuleTrain& Train, const py::object& Wheels,
                    const py::object& AverageSpeed) {
  const TScoredResults Results = ResultsOf(Wheels, AverageSpeed);
  const TIdealTrain Ideal = IdealTrainOf(Train.Controller());
  return ScoreWheels(Ideal, Results);
}

// A channel's task record for a stage alone: the frames in its video (channel L's name), the
// workbench's rail line and diameter, as an opened recording's channel has them.
TTaskResults StageTask(const py::handle& Frames) {
  TTaskResults Task;
  Task.Video = VideoFromArray("frames", Frames);
  Task.Video->FileName = VideoFileName(0);
  Task.FramesCount = Task.Video->Count();
  Task.RailLine = kRailLine;
  Task.Diameter = kDiameter;
  Task.ChannelLetter = static_cast<char16_t>('L');
  return Task;
}

// Numbers as the document writes them (integral ones as int, others as the same double).
template <class T>
py::list NumberList(const std::vector<T>& Values) {
  py::list Out;
  for (const T V : Values) Out.append(JsonToPython(JsonNumber(static_cast<double>(V))));
  return Out;
}

// A frame record (frame row 0 at the bottom) as a (240, 320) picture, top line first, and back.
py::array PictureOf(const T320x240x16bit& Frame) {
  py::array_t<uint16_t> Out({kFrameHeight, kFrameWidth});
  const std::vector<uint16_t> Samples = FrameSamples(Frame);
  std::memcpy(Out.mutable_data(), Samples.data(), kFrameBytes);
  return Out;
}
void PictureToFrame(const char* Name, const py::handle& Picture, T320x240x16bit& Frame) {
  if (!py::isinstance<py::array>(Picture) || py::reinterpret_borrow<py::array>(Picture).ndim() != 2)
    throw py::value_error(std::string(Name) + " must be a uint16 array of the shape (240, 320)");
  const py::object Stack = py::module_::import("numpy").attr("expand_dims")(Picture, 0);
  Frame = *VideoFromArray(Name, Stack)->GetPFrame(0);
}

py::dict AverageImage(const py::object& Frames) {
  TTaskResults Task = StageTask(Frames);
  const TStageEnd End = WithoutGil([&] { return RunStageAlone(stAvg, Task, PythonInterrupted); });
  if (End.Outcome == soFailed) throw std::runtime_error(End.Text);
  py::dict Out;
  Out["AVGImg"] = PictureOf(Task.AVGImg);
  Out["avgimgerrors"] = NumberList(Task.avgimgerrors);
  return Out;
}

py::dict Speed(const py::object& Frames, const py::object& Average) {
  TTaskResults Task = StageTask(Frames);
  if (!py::isinstance<py::dict>(Average) || !Average.contains("AVGImg") ||
      !Average.contains("avgimgerrors"))
    throw py::type_error("average must be what orvo.average_image gives: a dict with \"AVGImg\" "
                         "and \"avgimgerrors\"");
  PictureToFrame("average[\"AVGImg\"]", Average["AVGImg"], Task.AVGImg);
  for (const py::handle Error : Average["avgimgerrors"])
    Task.avgimgerrors.push_back(Error.cast<double>());
  if (Task.avgimgerrors.size() != static_cast<size_t>(Task.FramesCount))
    throw py::value_error("average[\"avgimgerrors\"] must hold one value a frame: " +
                          std::to_string(Task.avgimgerrors.size()) + " for " +
                          std::to_string(Task.FramesCount) + " frames");
  const TStageEnd End = WithoutGil([&] { return RunStageAlone(stSpeed, Task, PythonInterrupted); });
  if (End.Outcome == soFailed) throw std::runtime_error(End.Text);
  py::dict Out;
  Out["speed"] = NumberList(Task.speed);
  Out["errors"] = NumberList(Task.errors);
  Out["minerrors"] = NumberList(Task.minerrors);
  // No motion measured (a negative outcome): no average speed.
  Out["AverageSpeed"] = JsonToPython(MeasuredJson(MeasuredIf(End.Outcome == soDone, Task.AverageSpeed)));
  return Out;
}

// Channel c of a train as a task record of its own for a stage alone: a copy of its frames (the
// train's own stay as they are), its rail line and diameter, empty wheel and wagon lists.
TTaskResults ChannelTask(const TModuleTrain& Train, int c) {
  const TTaskResults& From = Train.Controller().Task[c];
  TTaskResults Task;
  Task.Video = std::make_unique<TVideo>();
  Task.Video->Reserve(From.Video->Count());
  {
    const py::gil_scoped_release Release;  // the frames never change: copied unlocked
    for (int i = 0; i < From.Video->Count(); ++i) *Task.Video->AddFrame() = *From.Video->GetPFrame(i);
  }
  Task.Video->FileName = VideoFileName(c);
  Task.FramesCount = Task.Video->Count();
  Task.RailLine = From.RailLine;
  Task.Diameter = From.Diameter;
  Task.ChannelNum = static_cast<uint8_t>(c);
  Task.ChannelLetter = static_cast<char16_t>(c == 0 ? 'L' : 'R');
  Task.Wheels = std::make_unique<TWheelList>();
  Task.Constructive = std::make_unique<TConstructiveList>();
  return Task;
}

constexpr const char* kLetters[2] = {"L", "R"};

// The value for channel c of a dict by letter ({"L": .., "R": ..}); None when absent.
py::object OfChannel(const py::object& PerChannel, int c, const char* What) {
  if (PerChannel.is_none()) return py::none();
  if (!py::isinstance<py::dict>(PerChannel))
    throw py::type_error(std::string(What) + " must be a dict by channel, {\"L\": .., \"R\": ..}");
  return PerChannel.attr("get")(kLetters[c], py::none());
}

// Runs a stage alone without the interpreter's lock; a failure raises RuntimeError with its text.
TStageEnd StageAlone(TStage Stage, TTaskResults& Task) {
  const TStageEnd End = WithoutGil([&] { return RunStageAlone(Stage, Task, PythonInterrupted); });
  if (End.Outcome == soFailed) throw std::runtime_error(End.Text);
  return End;
}

// One per-frame list of the speed results into the record, one value a frame.
void SpeedMember(const py::object& Speed, const char* Name, int Frames, TLongIntArray& Into) {
  if (!Speed.contains(Name))
    throw py::type_error(std::string("speed has no \"") + Name + "\": give what orvo.speed gives");
  for (const py::handle V : Speed[Name]) Into.push_back(V.cast<int32_t>());
  if (Into.size() != static_cast<size_t>(Frames))
    throw py::value_error(std::string("speed[\"") + Name + "\"] must hold one value a frame: " +
                          std::to_string(Into.size()) + " for " + std::to_string(Frames) + " frames");
}

// A channel's speed results as orvo.speed gives them into the record.
void SpeedInto(const py::object& Given, TTaskResults& Task) {
  if (!py::isinstance<py::dict>(Given))
    throw py::type_error("speed[\"L\"] and speed[\"R\"] must be what orvo.speed gives");
  SpeedMember(Given, "speed", Task.FramesCount, Task.speed);
  SpeedMember(Given, "errors", Task.FramesCount, Task.errors);
  SpeedMember(Given, "minerrors", Task.FramesCount, Task.minerrors);
  const py::object Average = Given.attr("get")("AverageSpeed", py::none());
  Task.AverageSpeed = Average.is_none() ? 0 : Average.cast<double>();  // 0: no motion measured
}

py::dict Recognize(const TModuleTrain& Train, const py::object& Speed) {
  py::dict Out;
  for (int c = 0; c < 2; ++c) {
    TTaskResults Task = ChannelTask(Train, c);
    const py::object Given = OfChannel(Speed, c, "speed");
    if (Given.is_none()) {  // the station's stages before recognition
      StageAlone(stAvg, Task);
      StageAlone(stSpeed, Task);
    } else {
      SpeedInto(Given, Task);
    }
    StageAlone(stRecognize, Task);
    const bool Accepted = Task.Recognition && Task.Recognition->Accepted();
    py::dict Channel;
    Channel["wheels"] = JsonToPython(RecognisedWheelsJson(Task, false, false));
    Channel["recognition"] = JsonToPython(RecognitionJson(Task.Recognition));
    Channel["MaximumSpeed"] = JsonToPython(MeasuredJson(MeasuredIf(Accepted, Task.MaximumSpeed)));
    Out[kLetters[c]] = Channel;
  }
  return Out;
}

// A wheel of a dict as the document writes it. Frame, X, car and axel are needed; Y and R absent
// or None are the nominal row and radius recognition writes (the rail line plus half the
// diameter, half the diameter), Xdelta is X, Rect the box around the circle, FrameStart and
// FrameStop are Frame, the rest 0.
TWheelData WheelOf(const py::handle& Wheel, const TTaskResults& Task, const std::string& Where) {
  if (!py::isinstance<py::dict>(Wheel)) throw py::type_error(Where + " is not a dict");
  const py::dict W = py::reinterpret_borrow<py::dict>(Wheel);
  const auto Number = [&](const char* Key, std::optional<double> Default) -> double {
    if (!W.contains(Key) || W[Key].is_none()) {
      if (Default) return *Default;
      throw py::value_error(Where + "." + Key + ": missing");
    }
    return W[Key].cast<double>();
  };
  const auto Integer = [&](const char* Key, std::optional<int32_t> Default) -> int32_t {
    if (!W.contains(Key) || W[Key].is_none()) {
      if (Default) return *Default;
      throw py::value_error(Where + "." + Key + ": missing");
    }
    return W[Key].cast<int32_t>();
  };
  const double R = Number("R", Task.Diameter * 0.5);
  const double X = Number("X", std::nullopt), Y = Number("Y", Task.RailLine + R);
  const int32_t Frame = Integer("Frame", std::nullopt);
  TWheelData Out = MakeWheelData(X, Y, R, Number("Xdelta", X), Integer("car", std::nullopt),
                                 Integer("wagtype", 0), Integer("axel", std::nullopt), Frame,
                                 Integer("FrameStart", Frame), Integer("FrameStop", Frame),
                                 Number("NonUniformRollStock", 0), Number("BuksaTemp", 0),
                                 Number("WheelTemp", 0), Number("TormozTemp", 0));
  if (W.contains("Rect") && !W["Rect"].is_none()) {
    const std::vector<int32_t> Rect = W["Rect"].cast<std::vector<int32_t>>();
    if (Rect.size() != 4) throw py::value_error(Where + ".Rect: not four integers");
    Out.Rect = TRect{Rect[0], Rect[1], Rect[2], Rect[3]};
  }
  return Out;
}

py::dict MeasureWheels(const TModuleTrain& Train, const py::object& Wheels,
                       const std::string& Method, const py::object& Average,
                       const py::object& Speed) {
  const TCircleMethod CircleMethod = ParseRunOptions({"--circle-method", Method}).CircleMethod;
  py::dict Out;
  for (int c = 0; c < 2; ++c) {
    TTaskResults Task = ChannelTask(Train, c);
    Task.CircleMethod = CircleMethod;
    py::object List = OfChannel(Wheels, c, "wheels");
    if (py::isinstance<py::dict>(List)) List = List.attr("get")("wheels", py::none());  // recognize()'s
    if (!List.is_none()) {
      size_t i = 0;
      for (const py::handle W : List)
        Task.Wheels->Add(WheelOf(W, Task, std::string("wheels[\"") + kLetters[c] + "\"][" +
                                              std::to_string(i++) + "]"));
    }
    const py::object GivenAverage = OfChannel(Average, c, "average");
    if (GivenAverage.is_none()) {
      StageAlone(stAvg, Task);  // the station's background image
    } else if (py::isinstance<py::dict>(GivenAverage) && GivenAverage.contains("AVGImg")) {
      PictureToFrame("average[\"AVGImg\"]", GivenAverage["AVGImg"], Task.AVGImg);
      if (GivenAverage.contains("avgimgerrors"))
        for (const py::handle Error : GivenAverage["avgimgerrors"])
          Task.avgimgerrors.push_back(Error.cast<double>());
    } else {
      throw py::type_error("average[\"L\"] and average[\"R\"] must be what orvo.average_image gives");
    }
    // The precise measurement follows each wheel over the frames by their shifts.
    const py::object GivenSpeed = OfChannel(Speed, c, "speed");
    if (!GivenSpeed.is_none())
      SpeedInto(GivenSpeed, Task);
    else if (CircleMethod != cmFaithful)
      StageAlone(stSpeed, Task);
    const TStageEnd End = StageAlone(stDiameter, Task);
    const bool Measured = End.Outcome == soDone;
    py::dict Channel;
    Channel["wheels"] = JsonToPython(RecognisedWheelsJson(Task, Measured, CircleMethod == cmPrecise));
    if (CircleMethod == cmBoth)
      Channel["precise_wheels"] = JsonToPython(RecognisedWheelsJson(Task, Measured, true));
    Out[kLetters[c]] = Channel;
  }
  return Out;
}

}  // namespace

}  // namespace orvo

PYBIND11_MODULE(_orvo, m) {
  using namespace orvo;
  InitWorkingFolders(ModuleFolder(), false);  // vag.dat beside the extension; no debug files
  py::options Options;
  Options.disable_function_signatures();  // each docstring opens with its Python signature
  m.doc() =
      "The ORVO workbench's pipeline on numpy arrays: virtual trains, their frames and ground "
      "truth, and the station's chain with the headless runner's results.";

  py::class_<TModuleTrain, std::unique_ptr<TModuleTrain>>(m, "Train", R"doc(
Both channels' videos of one passage, as generated, opened or made from arrays, with the ground
truth of a virtual train (its ideal wheels, true travel, seeds) where there is one. A train is
never changed by a run: run it as often as you like.)doc")
      .def("frames", &FramesView, py::arg("channel"), R"doc(
frames(channel) -> numpy.ndarray

The frames of channel "L" (0) or "R" (1): uint16, shape (frames, 240, 320), row 0 the top
picture line as in the saved PNG and TIFF files. A read-only view of the train's own memory,
no copy: the array keeps the train alive.)doc")
      .def("ideal", &IdealOf, py::arg("channel"), R"doc(
ideal(channel) -> list of dict or None

The ideal wheels of channel "L" or "R" as the run document's "ideal" records (X, Y, R, Xdelta,
Rect, car, axel, wagtype, Frame, FrameStart, FrameStop, ...); None for a recording.)doc")
      .def("truetravel", &TrueTravelOf, py::arg("channel"), R"doc(
truetravel(channel) -> numpy.ndarray of int32 or None

The painted train's column offset in every frame of channel "L" or "R" (the run document's
"truetravel"); None for a recording or a train saved without it.)doc")
      .def_property_readonly(
          "seeds",
          [](const TModuleTrain& T) -> py::object {
            if (!T.Controller().GroundTruth()) return py::none();
            return py::make_tuple(T.Controller().Seeds()[0], T.Controller().Seeds()[1]);
          },
          "(left, right): the emulator's seeds of both channels; None for a recording.")
      .def_property_readonly(
          "ground_truth", [](const TModuleTrain& T) { return T.Controller().GroundTruth(); },
          "False for a recording: nothing to compare its results with.")
      .def(
          "save",
          [](const TModuleTrain& T, const std::filesystem::path& Path, const std::string& Format) {
            if (Format != "png" && Format != "tiff")
              throw py::value_error("format must be \"png\" or \"tiff\", got \"" + Format + "\"");
            WithoutGil([&] {
              const std::lock_guard<std::mutex> Guard(ModulePipelineLock());
              SaveTrain(Path, T.Controller(),
                        Format == "png" ? TTrainFormat::tfPng : TTrainFormat::tfTiff);
              return 0;
            });
          },
          py::arg("path"), py::arg("format") = "png", R"doc(
save(path, format="png")

Writes the train into the folder path as orvo-run --save-train does: train.json and both
channels' frames, one 16-bit PNG a frame (L/000000.png, ...) or, with format="tiff", one
multi-page TIFF a channel (L.tif, R.tif). A recording has no ground truth to describe and is
refused. Raises RuntimeError with the workbench's reason.)doc")
      .def_static("from_arrays", &TrainFromArrays, py::arg("L"), py::arg("R"),
                  py::arg("ideal") = py::none(), R"doc(
Train.from_arrays(L, R, ideal=None) -> Train

A train from two uint16 arrays of shape (frames, 240, 320), top picture line first (as
Train.frames gives them), copied into the train's own memory. Without ideal it is a recording
(no ground truth; both channels of one length); with ideal=<a Train> it takes that train's
ground truth (ideal wheels, true travel, faults, speed, wagons, seeds, scene), e.g. for frames
of a generated train changed in numpy.)doc")
      .def("__repr__", [](const TModuleTrain& T) {
        const TPipelineController& C = T.Controller();
        const std::string Frames = std::to_string(C.Task[0].Video->Count()) + " + " +
                                   std::to_string(C.Task[1].Video->Count()) + " frames";
        if (!C.GroundTruth()) return "<orvo.Train recording, " + Frames + ">";
        return "<orvo.Train speed " + std::to_string(C.GeneratedSpeed()) + ", " +
               std::to_string(C.GeneratedWagons()) + " wagons, seeds " +
               std::to_string(C.Seeds()[0]) + "/" + std::to_string(C.Seeds()[1]) + ", " + Frames +
               ">";
      });

  m.def(
      "generate",
      [](const py::object& Speed, const py::object& Wagons, const py::object& Seed,
         const py::object& SeedRight, const py::kwargs& Options) {
        const TRunOptions Parsed = GenerationArguments(Speed, Wagons, Seed, SeedRight, Options);
        return WithoutGil([&] { return TModuleTrain::Generate(Parsed, PythonInterrupted); });
      },
      py::arg("speed") = 7, py::arg("wagons") = 7, py::arg("seed") = py::none(),
      py::arg("seed_right") = py::none(), R"doc(
generate(speed=7, wagons=7, seed=None, seed_right=None, **options) -> Train

The virtual train orvo-run generates for the same options: speed 1..60 pixels per frame, 1..60
wagons, seeds 0..4294967295 (seed None: from the time of day; seed_right None: the left seed).
options are the runner's camera, scene and fault options by its names with '_' for '-':
noise, fixed_pattern, blur, smear, uneven_heat, rail ("ROWS:LEVEL" or (rows, level)),
speed_end, hot_box and hot_wheel ("SIDE:AXLE:DELTA", (side, axle, delta) or a list of them),
fault_rate, fault_delta ("MIN:MAX" or (min, max)). A value the runner refuses raises ValueError
with the runner's message; an unknown keyword raises TypeError; a train the memory cannot hold
raises RuntimeError ("Virtual train refused: ..."). The generation runs without the
interpreter's lock; Ctrl-C raises KeyboardInterrupt once it has ended (a generation is not
stopped halfway).)doc");

  m.def(
      "load_train",
      [](const std::filesystem::path& Path) {
        return WithoutGil([&] { return TModuleTrain::Open(LoadTrain(Path)); });
      },
      py::arg("path"), R"doc(
load_train(path) -> Train

A train saved by Train.save or orvo-run --save-train, or a recording of 16-bit grey PNG or TIFF
frames without train.json (no ground truth), as orvo-run --load-train reads it. Raises
RuntimeError naming the file at fault.)doc");

  m.def(
      "run",
      [](TModuleTrain& Train, const std::string& Until, const std::string& CircleMethod,
         bool Compare) {
        const TRunOptions Options = RunArguments(Until, CircleMethod);
        const TJson Document = WithoutGil([&] {
          return Train.Run(Options.Until, Options.CircleMethod, Compare, PythonInterrupted);
        });
        return JsonToPython(Document);
      },
      py::arg("train"), py::arg("until") = "diameter", py::arg("circle_method") = "faithful",
      py::arg("compare") = false, R"doc(
run(train, until="diameter", circle_method="faithful", compare=False) -> dict

Runs the station's chain on the train up to until ("emul", "avg", "speed", "recognize",
"diameter") with the diameter stage's circle_method ("faithful", "precise", "both") and returns
the document orvo-run --json writes for the same train and options (with compare=True, the
"comparison" member of --compare), member for member and number for number; only the stages'
"seconds" differ. Values not measured are None. The stages run without the interpreter's lock;
Ctrl-C stops them and raises KeyboardInterrupt. A bad until or circle_method raises ValueError
with the runner's message.)doc");

  m.def(
      "compare",
      [](const TModuleTrain& Train, const py::object& Wheels, const py::object& AverageSpeed) {
        return JsonToPython(ScoreComparisonJson(ScoreOf(Train, Wheels, AverageSpeed)));
      },
      py::arg("train"), py::arg("wheels"), py::arg("average_speed") = py::none(), R"doc(
compare(train, wheels, average_speed=None) -> dict

The comparison of any wheel list with the train's ideal wheels, as the run document's
"comparison" member (orvo.run(train, compare=True)["comparison"] for the chain's own wheels):
pairs, phantoms, misses and the summary per channel, and the alarms' score against the injected
faults. wheels is {"L": [...], "R": [...]} of wheel dicts (Frame, X, Y, R, car, axel, and
optionally WheelTemp, BuksaTemp, wagtype, measured; Y, R and the temperatures None where not
measured), or a run or results document (a dict with "channels", as orvo-run --score reads).
average_speed: the measured signed speed, pixels a frame (one number for both channels or
{"L": .., "R": ..}); None: as the document gives it, else not measured. A train without ground
truth gives {"verdict": "no ground truth"}. Wheels not of that shape raise ValueError naming the
member at fault.)doc");

  m.def(
      "alarms",
      [](const TModuleTrain& Train, const py::object& Wheels) {
        return JsonToPython(AlarmsJson(ScoreOf(Train, Wheels, py::none()).Alarms));
      },
      py::arg("train"), py::arg("wheels"), R"doc(
alarms(train, wheels) -> list of dict or None

The station's alarms raised from any wheel list (as compare() takes it) with the default limits,
as the run document's "alarms" member: one record a wheel or axle box above a limit (side,
train_axle, wagon, axle, part, level, rule, temperature, excess, judged). A channel whose wheels
were not all measured (diameters and temperatures) raises none and is not judged; None when no
side is judged.)doc");

  m.def("average_image", &AverageImage, py::arg("frames"), R"doc(
average_image(frames) -> dict

The station's average-image stage alone on one channel's frames (uint16, (frames, 240, 320), top
picture line first, as Train.frames gives them): {"AVGImg": the background image, uint16
(240, 320), top line first; "avgimgerrors": each frame's error against it, as the run
document's "avgimgerrors"}. The input to orvo.speed.)doc");

  m.def("speed", &Speed, py::arg("frames"), py::arg("average"), R"doc(
speed(frames, average) -> dict

The station's speed stage alone on one channel's frames with an average image (what
orvo.average_image gives, or your own: {"AVGImg": uint16 (240, 320), "avgimgerrors": one number
a frame}): {"speed", "errors", "minerrors": per frame, "AverageSpeed": the signed mean speed in
pixels a frame, None when no motion was measured}, as the run document holds them.)doc");

  m.def("recognize", &Recognize, py::arg("train"), py::arg("speed") = py::none(), R"doc(
recognize(train, speed=None) -> dict

The station's train recognition alone on both channels of the train: {"L": {"wheels",
"recognition", "MaximumSpeed"}, "R": {...}}, as the run document holds them after recognition
(the wheels' Y, R and temperatures None: not measured yet; no wheels for a train not accepted).
speed: {"L": .., "R": ..} as orvo.speed gives them, your own speed stage's results; None: the
station's average-image and speed stages run first. The train is not changed.)doc");

  m.def("measure_wheels", &MeasureWheels, py::arg("train"), py::arg("wheels"),
        py::arg("method") = "faithful", py::arg("average") = py::none(),
        py::arg("speed") = py::none(), R"doc(
measure_wheels(train, wheels, method="faithful", average=None, speed=None) -> dict

The station's diameter stage alone: the wheels' diameters, rows and temperatures measured in the
train's frames with method "faithful" (the ring search), "precise" or "both", as the run
document's "wheels" (and "precise_wheels" with "both"): {"L": {"wheels": [...]}, "R": {...}}.
wheels: {"L": [...], "R": [...]} of wheel dicts, or what orvo.recognize gives; each needs Frame,
X, car and axel; Y and R absent or None are the nominal row and radius recognition writes.
average: {"L": .., "R": ..} as orvo.average_image gives them; None: the station's average
image. speed: {"L": .., "R": ..} as orvo.speed gives them, which the precise method follows
the wheels by; None: the station's speed stage on that average. The train is not changed.)doc");
}
