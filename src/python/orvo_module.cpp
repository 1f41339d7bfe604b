// The orvo module: the workbench's pipeline on numpy arrays. A Train owns its controller and its
// two videos; its frames are handed out as read-only views of that memory, and orvo.run gives
// the runner's --json document of the train as Python objects. The stages run with the
// interpreter's lock released; one train runs at a time (the stages share one message window).
#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "pipeline/run_report.h"
#include "pipeline/scored_results.h"
#include "python/module_options.h"
#include "python/module_stages.h"
#include "python/module_train.h"
#include "python/module_values.h"
#include "shell/working_folders.h"
#include "trainio/saved_train.h"

namespace orvo {

namespace {

// The module's folder: vag.dat lies beside the extension, as beside every program.
std::filesystem::path ModuleFolder() {
  // Looks up the address of this very function, which yields the path of the shared object that
  // holds it: the extension, not the Python executable that loaded it.
  Dl_info Info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &Info) == 0 || !Info.dli_fname)
    return std::filesystem::current_path();
  // The loader may report a relative path, which would change its meaning with the current folder,
  // so it is made absolute before the file name is cut off.
  return std::filesystem::absolute(Info.dli_fname).parent_path();
}

// Builds a train from two arrays in one of two ways: as a recording, or with the ground truth of
// another train. VideoFromArray checks and copies each array first, so errors of shape or dtype
// come before those about ideal.
std::unique_ptr<TModuleTrain> TrainFromArrays(const py::object& Left, const py::object& Right,
                                              const py::object& Ideal) {
  TLoadedTrain Loaded;
  Loaded.Channel[0].Video = VideoFromArray("L", Left);
  Loaded.Channel[1].Video = VideoFromArray("R", Right);
  // Read now because Loaded is moved away at the end, and used by both branches to check lengths.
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
    // Tested by hand because the parameter is a plain object that may also be None; the cast below
    // would otherwise fail with a less helpful message.
    if (!py::isinstance<TModuleTrain>(Ideal))
      throw py::type_error(
          "ideal must be an orvo.Train whose ground truth the frames take, or None");
    const TPipelineController& C = Ideal.cast<const TModuleTrain&>().Controller();
    if (!C.GroundTruth()) throw py::value_error("ideal is a recording: it has no ground truth");
    // Each channel is checked against its own truth, so here L and R may differ in length. With
    // 500 travel values and an array of 480 frames the call is refused; an empty TrueTravel, as in
    // a train saved without it, passes for any count.
    for (int c = 0; c < 2; ++c) {
      const TTaskResults& T = C.Task[c];
      if (!T.TrueTravel.empty() && T.TrueTravel.size() != static_cast<size_t>(Counts[c]))
        throw py::value_error(std::string("the ground truth describes ") +
                              std::to_string(T.TrueTravel.size()) + " frames of channel " +
                              (c == 0 ? "L" : "R") + ", the array holds " +
                              std::to_string(Counts[c]));
      // These are copies: the train given as ideal keeps its own ground truth, and the new one
      // does not depend on its lifetime.
      Loaded.Channel[c].Ideal = C.IdealWheels(c);
      Loaded.Channel[c].TrueTravel = T.TrueTravel;
      Loaded.Channel[c].InjectedFaults = T.InjectedFaults;
    }
    Loaded.GroundTruth = true;
    Loaded.Speed = C.GeneratedSpeed();
    Loaded.Wagons = C.GeneratedWagons();
    Loaded.Seeds = C.Seeds();
    // The scene, the rail line and the diameter are single values for the whole train, so they are
    // read from channel 0 alone.
    Loaded.Scene = C.Task[0].Scene;
    Loaded.RailLine = C.Task[0].RailLine;
    Loaded.Diameter = C.Task[0].Diameter;
  }
  // Open waits for the pipeline lock. A train that is running holds that lock and asks for the
  // interpreter's lock at each interrupt check, so waiting here with the interpreter's lock held
  // would block both threads for good.
  return WithoutGil([&] { return TModuleTrain::Open(std::move(Loaded)); });
}

py::object IdealOf(const TModuleTrain& Train, const py::object& Channel) {
  const TPipelineController& C = Train.Controller();
  // Comes before the channel is looked at, so a recording gives None whatever the argument is.
  if (!C.GroundTruth()) return py::none();
  py::list Out;
  for (const TWheelData& W : C.IdealWheels(ChannelOf(Channel)))
    Out.append(JsonToPython(WheelJson(W)));
  return Out;
}

py::object TrueTravelOf(const TModuleTrain& Train, const py::object& Channel) {
  const TPipelineController& C = Train.Controller();
  // The channel is resolved before the test for ground truth, so a bad channel raises ValueError
  // here even for a recording.
  const TLongIntArray& Travel = C.Task[ChannelOf(Channel)].TrueTravel;
  if (!C.GroundTruth() || Travel.empty()) return py::none();
  // A new array with its own memory, unlike the view that frames() gives: the caller may change it
  // without touching the train. The copy relies on the travel values being 32-bit integers.
  py::array_t<int32_t> Out(static_cast<py::ssize_t>(Travel.size()));
  std::memcpy(Out.mutable_data(), Travel.data(), Travel.size() * sizeof(int32_t));
  return Out;
}

// Wheels given to compare() and alarms() as a results document of the run document's shape:
// a run document or a results document itself (a dict with "channels"), or {"L": [..],
// "R": [..]} of wheel dicts. AverageSpeed, when not None, sets each channel's measured speed: one
// number for both, or {"L": .., "R": ..}. Read by the scoring's own reader (its schema, its
// messages as ValueError).
TScoredResults ResultsOf(const py::object& Wheels, const py::object& AverageSpeed) {
  // Brings the accepted shapes to one document with a "channels" list, sets the speeds in it, and
  // passes it as JSON text to the scoring's reader. Going through text means that wheels from
  // Python meet the same checks as wheels from a results document.
  py::dict Document;
  if (py::isinstance<py::dict>(Wheels) && Wheels.contains("channels")) {
    // A deep copy, because the loop below writes AverageSpeed into the channel dicts, which would
    // otherwise be the caller's own.
    Document["channels"] = py::module_::import("copy").attr("deepcopy")(Wheels["channels"]);
  } else if (py::isinstance<py::dict>(Wheels)) {
    // No deep copy is needed here: the channel dicts are new, and the caller's wheel lists are
    // only read.
    py::list Channels;
    for (const char* Letter : {"L", "R"}) {
      py::dict Channel;
      Channel["letter"] = Letter;
      // An absent letter becomes a channel with an empty wheel list, so {"L": [..]} alone still
      // gives two channels.
      Channel["wheels"] = Wheels.contains(Letter) ? Wheels[Letter] : py::list();
      Channels.append(Channel);
    }
    Document["channels"] = Channels;
  } else {
    throw py::type_error(
        "wheels must be a run document, a results document or {\"L\": [...], "
        "\"R\": [...]}, got " +
        py::repr(py::type::of(Wheels)).cast<std::string>());
  }
  if (!AverageSpeed.is_none())
    for (const py::handle Channel : Document["channels"]) {
      if (!py::isinstance<py::dict>(Channel)) continue;  // the reader names it
      const py::object Letter = Channel["letter"];
      // A single number goes to both channels. From a dict each channel takes its own letter, and
      // a missing one becomes None: {"L": 7.5} sets 7.5 for L and None for R, replacing any speed
      // the document already held.
      Channel["AverageSpeed"] = py::isinstance<py::dict>(AverageSpeed)
                                    ? AverageSpeed.attr("get")(Letter, py::none())
                                    : AverageSpeed;
    }
  // JSON has no NaN or infinity; with allow_nan off, Python's json raises ValueError for them
  // instead of writing text that is not JSON.
  const std::string Text = py::module_::import("json")
                               .attr("dumps")(Document, py::arg("allow_nan") = false)
                               .cast<std::string>();
  // pybind11 would turn a std::runtime_error into RuntimeError. Here the input is at fault, so the
  // reader's text is raised again as ValueError.
  try {
    return ScoredResultsOf(ParseJson(Text, "wheels"));
  } catch (const std::runtime_error& E) {
    throw py::value_error(E.what());
  }
}

// The common path of compare() and alarms(). The wheels are read first, so input of the wrong
// shape is refused before the train's ideal side is built.
TWheelScore ScoreOf(const TModuleTrain& Train, const py::object& Wheels,
                    const py::object& AverageSpeed) {
  const TScoredResults Results = ResultsOf(Wheels, AverageSpeed);
  const TIdealTrain Ideal = IdealTrainOf(Train.Controller());
  return ScoreWheels(Ideal, Results);
}

}  // namespace

}  // namespace orvo

// The body runs once, when Python first imports _orvo. An exception thrown in it makes the import
// fail.
PYBIND11_MODULE(_orvo, m) {
  using namespace orvo;
  InitWorkingFolders(ModuleFolder(), false);  // vag.dat beside the extension; no debug files
  // The setting holds while this object lives, so it must stand before the definitions it is to
  // affect and in the same scope.
  py::options Options;
  Options.disable_function_signatures();  // each docstring opens with its Python signature
  m.doc() =
      "The ORVO workbench's pipeline on numpy arrays: virtual trains, their frames and ground "
      "truth, and the station's chain with the headless runner's results.";

  // The unique_ptr holder gives the Python object ownership of the train. No constructor is bound,
  // so Train() raises TypeError and trains come from generate, load_train and from_arrays.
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
            // Must come first: a recording has no emulator seeds, and None tells that apart from a
            // pair of numbers.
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
            // Refused before the lock is taken or anything is written. Past this test the format
            // can only be one of two, so the choice below needs no third case.
            if (Format != "png" && Format != "tiff")
              throw py::value_error("format must be \"png\" or \"tiff\", got \"" + Format + "\"");
            // The interpreter's lock is released first and the pipeline lock taken second. Saving
            // therefore waits for a running train to finish while other Python threads go on.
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
        // The speed, wagons and seeds belong to the ground truth, so a recording shows only its
        // frame counts. For a generated train the seeds appear as left/right: seed=5 without
        // seed_right reads 5/5.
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
        // Parsing touches Python objects and so runs with the interpreter's lock held. What it
        // yields is a plain C++ record, which the generation can then use without that lock.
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
        // LoadTrain runs as the argument of Open, that is, before Open takes the pipeline lock:
        // files can be read while another train is still running, and only the hand-over to the
        // controller has to wait.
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
        // Both strings go through the parser before the train is touched, so a bad value leaves it
        // as it was.
        const TRunOptions Options = RunArguments(Until, CircleMethod);
        // The document is built as C++ JSON while the interpreter's lock is released. Only the
        // conversion below creates Python objects, and by then WithoutGil has taken the lock back.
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
        // Runs no stage: the given wheels are scored against the train's ideal ones, so the call
        // keeps the interpreter's lock and never takes the pipeline lock.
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
        // Makes the same full score as compare() and keeps only its alarms. With None for the
        // speed, a run or results document keeps the AverageSpeed it holds, while plain wheel
        // lists go in without one.
        return JsonToPython(AlarmsJson(ScoreOf(Train, Wheels, py::none()).Alarms));
      },
      py::arg("train"), py::arg("wheels"), R"doc(
alarms(train, wheels) -> list of dict or None

The station's alarms raised from any wheel list (as compare() takes it) with the default limits,
as the run document's "alarms" member: one record a wheel or axle box above a limit (side,
train_axle, wagon, axle, part, level, rule, temperature, excess, judged). A channel whose wheels
were not all measured (diameters and temperatures) raises none and is not judged; None when no
side is judged.)doc");

  // The result fits the average argument of speed() as it stands. The frames are copied into a
  // task record first, so the array may be changed freely afterwards.
  m.def("average_image", &AverageImage, py::arg("frames"), R"doc(
average_image(frames) -> dict

The station's average-image stage alone on one channel's frames (uint16, (frames, 240, 320), top
picture line first, as Train.frames gives them): {"AVGImg": the background image, uint16
(240, 320), top line first; "avgimgerrors": each frame's error against it, as the run
document's "avgimgerrors"}. The input to orvo.speed.)doc");

  // Here average has no default: unlike recognize(), this call never runs the average-image stage
  // itself. "avgimgerrors" must hold one value for each frame, so an average made from a clip of
  // another length is refused.
  m.def("speed", &Speed, py::arg("frames"), py::arg("average"), R"doc(
speed(frames, average) -> dict

The station's speed stage alone on one channel's frames with an average image (what
orvo.average_image gives, or your own: {"AVGImg": uint16 (240, 320), "avgimgerrors": one number
a frame}): {"speed", "errors", "minerrors": per frame, "AverageSpeed": the signed mean speed in
pixels a frame, None when no motion was measured}, as the run document holds them.)doc");

  // Works through L and then R, each on a copy of its frames, so memory for one more channel is
  // needed while it runs. A failure in either channel raises, and no partial result is returned.
  // The choice is made per channel: with speed={"L": ..} the earlier stages run for R only.
  m.def("recognize", &Recognize, py::arg("train"), py::arg("speed") = py::none(), R"doc(
recognize(train, speed=None) -> dict

The station's train recognition alone on both channels of the train: {"L": {"wheels",
"recognition", "MaximumSpeed"}, "R": {...}}, as the run document holds them after recognition
(the wheels' Y, R and temperatures None: not measured yet; no wheels for a train not accepted).
speed: {"L": .., "R": ..} as orvo.speed gives them, your own speed stage's results; None: the
station's average-image and speed stages run first. The train is not changed.)doc");

  // The method name is parsed before any frames are copied. Without a given speed, the speed stage
  // runs only for "precise" and "both"; "faithful" goes from the average image straight to the
  // diameters. The result of recognize() can be passed as wheels unchanged, since its "wheels"
  // member is taken out for each channel.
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
