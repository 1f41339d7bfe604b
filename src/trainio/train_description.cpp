/*
 * Translates a train between train.json and the program's own structures, in both directions.
 * Reading passes from a size-bounded load through an admission check to the parse, and only then
 * walks the document member by member, so that a fault can be reported with the file and the
 * member's path. Writing builds the same tree from the controller. The two directions share their
 * member names, so a member renamed or added in one needs the same change in the other.
 */
#include "trainio/train_description.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/printable_name.h"
#include "shell/file_access.h"
#include "shell/text_format.h"
#include "trainio/scene_json.h"

namespace orvo {

namespace fs = std::filesystem;

namespace {

// For faults found before a TJsonReader exists to report them; the message takes the form "file:
// reason".
[[noreturn]] void Refuse(const fs::path& Where, const std::string& Why) {
  throw std::runtime_error(PrintableName(Where) + ": " + Why);
}

// Bounds handed to the integer checks, so that the casts to int32_t after them cannot lose a
// value.
constexpr int64_t kInt32Min = -2147483648LL, kInt32Max = 2147483647LL;

// Path is the prefix of the wheel's members and ends in a dot: with "channels[0].ideal[3]." a bad
// third side is reported as "channels[0].ideal[3].Rect[2]".
TWheelData WheelFromJson(const TJsonReader& R, const TJson& J, const std::string& Path) {
  TWheelData W;
  W.X = R.Number(J, "X", Path);
  W.Y = R.Number(J, "Y", Path);
  W.R = R.Number(J, "R", Path);
  W.Xdelta = R.Number(J, "Xdelta", Path);
  const TJson& Rect = R.Array(J, "Rect", Path);
  if (Rect.size() != 4) R.Fail(Path + "Rect is not four integers");
  // Fixes the order in the file: [10, 20, 30, 40] gives Left 10, Top 20, Right 30, Bottom 40.
  int32_t* const Sides[4] = {&W.Rect.Left, &W.Rect.Top, &W.Rect.Right, &W.Rect.Bottom};
  for (size_t k = 0; k < 4; ++k)
    *Sides[k] = static_cast<int32_t>(
        R.IntegerIn(Rect[k], Path + Format("Rect[%zu]", k), kInt32Min, kInt32Max));
  W.car = static_cast<int32_t>(R.Integer(J, "car", kInt32Min, kInt32Max, Path));
  W.axel = static_cast<int32_t>(R.Integer(J, "axel", kInt32Min, kInt32Max, Path));
  W.wagtype = static_cast<int32_t>(R.Integer(J, "wagtype", kInt32Min, kInt32Max, Path));
  W.Frame = static_cast<int32_t>(R.Integer(J, "Frame", kInt32Min, kInt32Max, Path));
  W.FrameStart = static_cast<int32_t>(R.Integer(J, "FrameStart", kInt32Min, kInt32Max, Path));
  W.FrameStop = static_cast<int32_t>(R.Integer(J, "FrameStop", kInt32Min, kInt32Max, Path));
  W.NonUniformRollStock = R.Number(J, "NonUniformRollStock", Path);
  W.BuksaTemp = R.Number(J, "BuksaTemp", Path);
  W.WheelTemp = R.Number(J, "WheelTemp", Path);
  W.TormozTemp = R.Number(J, "TormozTemp", Path);
  return W;
}

}  // namespace

// Train is filled as the checks go, so a throw leaves it partly written. Ideal and TrueTravel are
// appended to, so they must arrive empty.
std::array<int, 2> ReadTrainDescription(const fs::path& File, const TMemoryRoom& Room,
                                        TLoadedTrain& Train) {
  std::string Text, Reason;
  if (!ReadBoundedFile(File, kMaxTrainFileBytes, Text, Reason)) Refuse(File, Reason);
  // Must come before ParseJson, which builds the whole tree. At 40 bytes per byte of text, a file
  // of the full 8 MiB is weighed as 320 MiB.
  if (const auto Refusal = JsonParseRefusal(Text, kTrainFileParseBytesPerByte, kMaxTrainFileDepth,
                                            kTrainFileDepth, "a train's description", Room))
    Refuse(File, *Refusal);
  const TJson Doc = ParseJson(Text, PrintableName(File));
  const TJsonReader R(PrintableName(File));
  if (!Doc.is_object()) R.Fail("is not a JSON object");
  const TJson& FormatName = R.Member(Doc, "format", "");
  // A format that is not a string compares unequal too and is refused here.
  if (FormatName != kTrainFormatName)
    R.Fail(std::string("format is not \"") + kTrainFormatName + "\"");
  // While kTrainFormatVersion is 1 the range alone settles it; were it raised to 2, a version 1
  // file would pass the range and be refused by the comparison.
  if (R.Integer(Doc, "version", 1, kTrainFormatVersion) != kTrainFormatVersion)
    R.Fail("version is not supported");
  Train.GroundTruth = true;
  Train.Speed = static_cast<int>(R.Integer(Doc, "speed", -60, 60));
  Train.Wagons = static_cast<int>(R.Integer(Doc, "wagons", 1, 60));
  // RailLine is a row index and stops one short of the frame height; Diameter is a length and may
  // equal it, but not be 0.
  Train.RailLine = static_cast<int>(R.Integer(Doc, "RailLine", 0, kFrameHeight - 1));
  Train.Diameter = static_cast<int>(R.Integer(Doc, "Diameter", 1, kFrameHeight));
  const TJson& Scene = R.Member(Doc, "scene", "");
  Train.Scene = SceneFromJson(R, Scene, TSceneDocument::sdTrain, "scene.");
  const TJson& Channels = R.Array(Doc, "channels");
  // The loop below indexes two-element arrays by position, so the count must be exact.
  if (Channels.size() != 2) R.Fail("channels does not list two channels");
  std::array<int, 2> Frames{};
  for (int c = 0; c < 2; ++c) {
    const TJson& Ch = Channels[static_cast<size_t>(c)];
    const std::string Path = Format("channels[%d].", c);
    Train.Seeds[c] = static_cast<uint32_t>(R.Integer(Ch, "seed", 0, 4294967295LL, Path));
    Frames[c] = static_cast<int>(R.Integer(Ch, "FramesCount", 1, kInt32Max, Path));
    TLoadedChannel& L = Train.Channel[c];
    const TJson& Ideal = R.Array(Ch, "ideal", Path);
    for (size_t i = 0; i < Ideal.size(); ++i)
      L.Ideal.push_back(WheelFromJson(R, Ideal[i], Path + Format("ideal[%zu].", i)));
    const TJson& Travel = R.Array(Ch, "TrueTravel", Path);
    for (size_t i = 0; i < Travel.size(); ++i)
      L.TrueTravel.push_back(static_cast<int32_t>(
          R.IntegerIn(Travel[i], Path + Format("TrueTravel[%zu]", i), kInt32Min, kInt32Max)));
    // An empty list is accepted as no true travel; otherwise 500 frames need exactly 500 values.
    if (!L.TrueTravel.empty() && L.TrueTravel.size() != static_cast<size_t>(Frames[c]))
      R.Fail(Path + "TrueTravel does not hold one value per frame");
    L.InjectedFaults = FaultsFromJson(R, Ch, "faults", Path);
  }
  return Frames;
}

TJson TrainDocument(const TPipelineController& C) {
  TJson Out = TJson::object();
  Out["format"] = kTrainFormatName;
  Out["version"] = kTrainFormatVersion;
  Out["speed"] = C.GeneratedSpeed();
  Out["wagons"] = C.GeneratedWagons();
  // Rail line, diameter and scene are held once for the train and taken from channel 0.
  Out["RailLine"] = C.Task[0].RailLine;
  Out["Diameter"] = C.Task[0].Diameter;
  Out["scene"] = SceneJson(C.Task[0].Scene, TSceneDocument::sdTrain);
  TJson Channels = TJson::array();
  for (int c = 0; c < 2; ++c) {
    const TTaskResults& T = C.Task[c];
    TJson Ch = TJson::object();
    // The channel number and letter are not read back: ReadTrainDescription goes by position in
    // the list, so the order of this loop is what counts.
    Ch["channel"] = c;
    Ch["letter"] = kChannelFolders[c];
    Ch["seed"] = C.Seeds()[c];
    // A channel without a video gets 0, which ReadTrainDescription refuses, as it wants at least 1
    // frame.
    Ch["FramesCount"] = T.Video ? T.Video->Count() : 0;
    TJson Ideal = TJson::array();
    for (const TWheelData& W : C.IdealWheels(c)) Ideal.push_back(WheelJson(W));
    Ch["ideal"] = std::move(Ideal);
    Ch["TrueTravel"] = T.TrueTravel;
    TJson Faults = TJson::array();
    for (const TInjectedFault& F : T.InjectedFaults) Faults.push_back(FaultJson(F));
    Ch["faults"] = std::move(Faults);
    Channels.push_back(std::move(Ch));
  }
  Out["channels"] = std::move(Channels);
  return Out;
}

}  // namespace orvo
