/*
 * Scores wheel lists from any source against the ground truth of a train. ReadScoredResults takes
 * a file through size, memory and syntax checks to ScoredResultsOf, which validates the shape and
 * converts each channel. The IdealTrainOf overloads bring a controller or a loaded train into the
 * same form. ScoreWheels then compares the two sides and raises the alarms, in that order, because
 * the alarms are scored with the comparison.
 */
#include "pipeline/scored_results.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "diagnostics/printable_name.h"
#include "evaluation/comparison.h"
#include "pipeline/results_schema.h"
#include "shell/file_access.h"

namespace orvo {

TIdealTrain IdealTrainOf(const TPipelineController& Controller) {
  TIdealTrain Train;
  Train.GroundTruth = Controller.GroundTruth();
  Train.Speed = Controller.GeneratedSpeed();
  Train.Wagons = Controller.GeneratedWagons();
  for (int c = 0; c < 2; ++c) {
    const TTaskResults& T = Controller.Task[c];
    TIdealChannel& I = Train.Channel[c];
    I.Ideal = Controller.IdealWheels(c);
    I.TrueTravel = T.TrueTravel;
    I.Faults = T.InjectedFaults;
    I.FramesCount = T.FramesCount;
    I.Diameter = T.Diameter;
  }
  return Train;
}

// A loaded train has one diameter, which both channels receive, and the frame count comes from the
// video, 0 if there is none. The overload above takes both from each channel's task.
TIdealTrain IdealTrainOf(const TLoadedTrain& Loaded) {
  TIdealTrain Train;
  Train.GroundTruth = Loaded.GroundTruth;
  Train.Speed = Loaded.Speed;
  Train.Wagons = Loaded.Wagons;
  for (int c = 0; c < 2; ++c) {
    const TLoadedChannel& L = Loaded.Channel[c];
    TIdealChannel& I = Train.Channel[c];
    I.Ideal = L.Ideal;
    I.TrueTravel = L.TrueTravel;
    I.Faults = L.InjectedFaults;
    I.FramesCount = L.Video ? L.Video->Count() : 0;
    I.Diameter = Loaded.Diameter;
  }
  return Train;
}

namespace {

// The comparison's input of a scored channel: its wheels stand for a recognition that came to a
// result, whatever they hold.
TCompareInput CompareInputOf(const TIdealTrain& Train, const TScoredChannel& R, int c) {
  const TIdealChannel& I = Train.Channel[c];
  TCompareInput In;
  In.Ideal = I.Ideal;
  In.Recognised = R.Wheels;
  In.RecognitionRan = true;
  // Whether a speed was measured travels apart from its value, because the 0 filled in for a
  // missing AverageSpeed could also be a real speed.
  In.SpeedMeasured = R.AverageSpeed.has_value();
  In.DiametersMeasured = R.Measured;
  // Taken only when there is one entry per wheel. ChannelOf leaves the list empty if the document
  // says nothing, and a caller that fills the results itself may leave it out.
  if (R.MeasuredBy.size() == R.Wheels.size()) In.Measured = R.MeasuredBy;
  In.Speed = Train.Speed;
  In.WagCount = Train.Wagons;
  In.Diameter = I.Diameter;
  In.FramesCount = I.FramesCount;
  In.AverageSpeed = R.AverageSpeed.value_or(0);
  In.TrueTravel = I.TrueTravel;
  return In;
}

// A member that may be null or absent: its number, or no value.
TMeasured OptionalNumber(const TJson& Object, const char* Name) {
  const auto It = Object.find(Name);
  if (It == Object.end() || It->is_null()) return std::nullopt;
  return It->get<double>();
}

// Relies on the schema check ScoredResultsOf makes first; the at and get calls would otherwise
// fail with the JSON library's own messages instead of the member's path.
TScoredChannel ChannelOf(const TJson& Channel, const std::string& Path) {
  TScoredChannel Out;
  const TJson& Wheels = Channel.at("wheels");
  // A channel without wheels starts, and stays, not measured.
  bool Measured = !Wheels.empty(), AnyMeasuredBy = false;
  for (size_t i = 0; i < Wheels.size(); ++i) {
    const TJson& W = Wheels[i];
    TWheelData D;
    D.wagtype = -1;  // a type not given: none of the catalogue's
    D.Frame = W.at("Frame").get<int32_t>();
    D.X = W.at("X").get<double>();
    D.car = W.at("car").get<int32_t>();
    D.axel = W.at("axel").get<int32_t>();
    if (const auto It = W.find("wagtype"); It != W.end()) D.wagtype = It->get<int32_t>();
    const TMeasured Y = OptionalNumber(W, "Y"), R = OptionalNumber(W, "R");
    const TMeasured Wheel = OptionalNumber(W, "WheelTemp"), Box = OptionalNumber(W, "BuksaTemp");
    // Tests presence and not value, so a Y of 0 counts as measured. One missing value is enough
    // for the whole channel: with 40 wheels and a single null R, Measured ends false.
    Measured = Measured && Y && R && Wheel && Box;
    // The zeros only fill the fields; Out.Measured tells the comparison and the alarms that they
    // are no readings.
    D.Y = Y.value_or(0), D.R = R.value_or(0);
    D.WheelTemp = Wheel.value_or(0), D.BuksaTemp = Box.value_or(0);
    // A wheel that does not say how it was measured counts as precise when another wheel of the
    // channel does. Two wheels, the first "fallback" and the second silent, give fallback and
    // precise.
    TMeasuredBy By = mbPrecise;
    if (const auto It = W.find("measured"); It != W.end()) {
      AnyMeasuredBy = true;
      const std::string Name = It->get<std::string>();
      if (Name == MeasuredByName(mbFallback))
        By = mbFallback;
      else if (Name == MeasuredByName(mbFailed))
        By = mbFailed;
      else if (Name != MeasuredByName(mbPrecise))
        throw std::runtime_error(Path + ".wheels[" + std::to_string(i) + "].measured: not one of " +
                                 "\"precise\", \"fallback\", \"failed\"");
    }
    Out.MeasuredBy.push_back(By);
    Out.Wheels.push_back(D);
  }
  // If no wheel said anything, the list of defaults is dropped, so it cannot pass for information
  // from the results.
  if (!AnyMeasuredBy) Out.MeasuredBy.clear();
  Out.Measured = Measured;
  Out.AverageSpeed = OptionalNumber(Channel, "AverageSpeed");
  if (const auto It = Channel.find("speed"); It != Channel.end() && !It->is_null())
    Out.Speed = It->get<TLongIntArray>();
  return Out;
}

}  // namespace

const TJsonSchema& ResultsSchema() {
  // Parsed on the first call and shared afterwards; initialisation of a local static is
  // thread-safe in C++.
  static const TJsonSchema Schema(ParseJson(kResultsSchemaText, "results.schema.json"));
  return Schema;
}

TScoredResults ScoredResultsOf(const TJson& Document) {
  if (const std::optional<std::string> Fault = ResultsSchema().FirstFault(Document))
    throw std::runtime_error(*Fault);
  TScoredResults Out;
  const TJson& Channels = Document.at("channels");
  bool Seen[2] = {false, false};
  for (size_t k = 0; k < Channels.size(); ++k) {
    const std::string Path = "channels[" + std::to_string(k) + "]";
    const std::string Letter = Channels[k].at("letter").get<std::string>();
    // The letter decides the channel and not the position, so R may be listed before L. Seen then
    // catches a letter given twice, and the loop at the end one not given at all.
    const int c = Letter == "L" ? 0 : Letter == "R" ? 1 : -1;
    if (c < 0) throw std::runtime_error(Path + ".letter: not \"L\" or \"R\"");
    if (Seen[c]) throw std::runtime_error(Path + ".letter: channel " + Letter + " given twice");
    Seen[c] = true;
    Out.Channel[c] = ChannelOf(Channels[k], Path);
  }
  for (int c = 0; c < 2; ++c)
    if (!Seen[c])
      throw std::runtime_error(std::string("channels: no channel ") + (c == 0 ? "L" : "R"));
  return Out;
}

TScoredResults ReadScoredResults(const std::filesystem::path& File, const TMemoryReaders& Readers) {
  // Builds the exception without throwing it, so each exit below is a visible throw and carries
  // the same prefix with the file's name.
  const auto Refuse = [&](const std::string& Why) {
    return std::runtime_error("Results refused: " + PrintableName(File) + ": " + Why);
  };
  std::string Text, Reason;
  if (!ReadBoundedFile(File, kMaxResultsFileBytes, Text, Reason)) throw Refuse(Reason);
  // Judged on the text, before parsing, because the tree built from it takes far more memory than
  // the text itself.
  if (const auto Refusal =
          JsonParseRefusal(Text, kResultsParseBytesPerByte, kMaxResultsFileDepth, kResultsFileDepth,
                           "a results file", AvailableMemory(Readers)))
    throw Refuse(*Refusal);
  TJson Document;
  try {
    Document = TJson::parse(Text);
  } catch (const nlohmann::json::parse_error& E) {
    // Only the byte position is kept from the parser's error.
    throw Refuse("not a JSON document (at byte " + std::to_string(E.byte) + ")");
  }
  try {
    return ScoredResultsOf(Document);
  } catch (const std::exception& E) {
    // Schema faults, channel faults and conversion errors of the JSON library all leave here with
    // the file's name in front.
    throw Refuse(E.what());
  }
}

TRunComparison CompareScored(const TIdealTrain& Train, const TScoredResults& Results) {
  // The lambda ignores its second argument: a scored channel has the same input whatever is passed
  // there.
  return CompareChannels([&](int c, bool) { return CompareInputOf(Train, Results.Channel[c], c); },
                         false);
}

TRunAlarms ScoredAlarms(const TIdealTrain& Train, const TScoredResults& Results,
                        const TRunComparison* Comparison, const TAlarmSettings& Settings) {
  // The faults of both channels go into one list; each keeps its Side, so they can still be told
  // apart. It is a copy, which leaves Train unchanged when it is moved on.
  std::vector<TInjectedFault> Faults;
  for (const TIdealChannel& I : Train.Channel)
    Faults.insert(Faults.end(), I.Faults.begin(), I.Faults.end());
  const std::vector<TWheelData> Wheels[2] = {Results.Channel[0].Wheels, Results.Channel[1].Wheels};
  return RaiseRunAlarms(
      std::move(Faults), Wheels, {Results.Channel[0].Measured, Results.Channel[1].Measured},
      {Train.Channel[0].Ideal.size(), Train.Channel[1].Ideal.size()}, Comparison, Settings);
}

TWheelScore ScoreWheels(const TIdealTrain& Train, const TScoredResults& Results,
                        const TAlarmSettings& Settings) {
  TWheelScore Score;
  Score.GroundTruth = Train.GroundTruth;
  Score.Comparison = CompareScored(Train, Results);
  // Needs the comparison filled in on the line before, since it is passed by pointer and read
  // during this call.
  Score.Alarms = ScoredAlarms(Train, Results, &Score.Comparison, Settings);
  return Score;
}

TJson ScoreComparisonJson(const TWheelScore& Score) {
  return ComparisonMemberJson(Score.GroundTruth, Score.Comparison, Score.Alarms);
}

}  // namespace orvo
