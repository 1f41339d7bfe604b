#include "python/module_stages.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "pipeline/run_options.h"
#include "pipeline/run_report.h"
#include "python/module_values.h"
#include "shell/working_folders.h"

namespace orvo {

namespace {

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

// Channel c of a train as a task record of its own for a stage alone: a copy of its frames (the
// train's own stay as they are), its rail line and diameter, empty wheel and wagon lists.
TTaskResults ChannelTask(const TModuleTrain& Train, int c) {
  const TTaskResults& From = Train.Controller().Task[c];
  TTaskResults Task;
  Task.Video = std::make_unique<TVideo>();
  Task.Video->Reserve(From.Video->Count());
  {
    const py::gil_scoped_release Release;  // the frames never change: copied unlocked
    for (int i = 0; i < From.Video->Count(); ++i)
      *Task.Video->AddFrame() = *From.Video->GetPFrame(i);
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
    throw py::value_error(std::string("speed[\"") + Name +
                          "\"] must hold one value a frame: " + std::to_string(Into.size()) +
                          " for " + std::to_string(Frames) + " frames");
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

}  // namespace

py::dict AverageImage(const py::object& Frames) {
  TTaskResults Task = StageTask(Frames);
  StageAlone(stAvg, Task);
  py::dict Out;
  Out["AVGImg"] = PictureOf(Task.AVGImg);
  Out["avgimgerrors"] = NumberList(Task.avgimgerrors);
  return Out;
}

py::dict Speed(const py::object& Frames, const py::object& Average) {
  TTaskResults Task = StageTask(Frames);
  if (!py::isinstance<py::dict>(Average) || !Average.contains("AVGImg") ||
      !Average.contains("avgimgerrors"))
    throw py::type_error(
        "average must be what orvo.average_image gives: a dict with \"AVGImg\" "
        "and \"avgimgerrors\"");
  PictureToFrame("average[\"AVGImg\"]", Average["AVGImg"], Task.AVGImg);
  for (const py::handle Error : Average["avgimgerrors"])
    Task.avgimgerrors.push_back(Error.cast<double>());
  if (Task.avgimgerrors.size() != static_cast<size_t>(Task.FramesCount))
    throw py::value_error("average[\"avgimgerrors\"] must hold one value a frame: " +
                          std::to_string(Task.avgimgerrors.size()) + " for " +
                          std::to_string(Task.FramesCount) + " frames");
  const TStageEnd End = StageAlone(stSpeed, Task);
  py::dict Out;
  Out["speed"] = NumberList(Task.speed);
  Out["errors"] = NumberList(Task.errors);
  Out["minerrors"] = NumberList(Task.minerrors);
  // No motion measured (a negative outcome): no average speed.
  Out["AverageSpeed"] =
      JsonToPython(MeasuredJson(MeasuredIf(End.Outcome == soDone, Task.AverageSpeed)));
  return Out;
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

py::dict MeasureWheels(const TModuleTrain& Train, const py::object& Wheels,
                       const std::string& Method, const py::object& Average,
                       const py::object& Speed) {
  const TCircleMethod CircleMethod = ParseRunOptions({"--circle-method", Method}).CircleMethod;
  py::dict Out;
  for (int c = 0; c < 2; ++c) {
    TTaskResults Task = ChannelTask(Train, c);
    Task.CircleMethod = CircleMethod;
    py::object List = OfChannel(Wheels, c, "wheels");
    if (py::isinstance<py::dict>(List))
      List = List.attr("get")("wheels", py::none());  // recognize()'s
    if (!List.is_none()) {
      size_t i = 0;
      for (const py::handle W : List)
        Task.Wheels->Add(WheelOf(
            W, Task, std::string("wheels[\"") + kLetters[c] + "\"][" + std::to_string(i++) + "]"));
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
      throw py::type_error(
          "average[\"L\"] and average[\"R\"] must be what orvo.average_image gives");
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
    Channel["wheels"] =
        JsonToPython(RecognisedWheelsJson(Task, Measured, CircleMethod == cmPrecise));
    if (CircleMethod == cmBoth)
      Channel["precise_wheels"] = JsonToPython(RecognisedWheelsJson(Task, Measured, true));
    Out[kLetters[c]] = Channel;
  }
  return Out;
}

}  // namespace orvo
