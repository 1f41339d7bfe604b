#include "trainio/train_description.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/printable_name.h"
#include "shell/file_access.h"
#include "shell/text_format.h"

namespace orvo {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Refuse(const fs::path& Where, const std::string& Why) {
  throw std::runtime_error(PrintableName(Where) + ": " + Why);
}

TJson FaultJson(const TInjectedFault& F) {
  TJson Out = TJson::object();
  Out["side"] = F.Side;
  Out["train_axle"] = F.TrainAxle;
  Out["part"] = static_cast<int>(F.Part);
  Out["delta"] = F.Delta;
  return Out;
}

TJson SceneJson(const TSceneOptions& S) {
  TJson Out = TJson::object();
  Out["Noise"] = JsonNumber(S.Noise);
  Out["FixedPattern"] = JsonNumber(S.FixedPattern);
  Out["Blur"] = JsonNumber(S.Blur);
  Out["Smear"] = JsonNumber(S.Smear);
  Out["UnevenHeat"] = JsonNumber(S.UnevenHeat);
  Out["RailRows"] = S.RailRows;
  Out["RailLevel"] = S.RailLevel;
  Out["SpeedEnd"] = S.SpeedEnd;
  TJson Faults = TJson::array();
  for (const TInjectedFault& F : S.Faults) Faults.push_back(FaultJson(F));
  Out["Faults"] = std::move(Faults);
  Out["FaultRate"] = JsonNumber(S.FaultRate);
  Out["FaultDeltaMin"] = S.FaultDeltaMin;
  Out["FaultDeltaMax"] = S.FaultDeltaMax;
  return Out;
}

// Reading: every member is looked up by name and must have the right type; the first fault names
// train.json and the member.
class TReader {
 public:
  explicit TReader(fs::path File) : FFile(std::move(File)) {}
  const TJson& Member(const TJson& Object, const char* Name, const std::string& Path) const {
    if (!Object.is_object() || !Object.contains(Name)) Fail(Path + Name + " is missing");
    return Object.at(Name);
  }
  double Number(const TJson& Object, const char* Name, const std::string& Path = "") const {
    const TJson& V = Member(Object, Name, Path);
    if (!V.is_number()) Fail(Path + Name + " is not a number");
    return V.get<double>();
  }
  int64_t Integer(const TJson& Object, const char* Name, int64_t Min, int64_t Max,
                  const std::string& Path = "") const {
    return IntegerIn(Member(Object, Name, Path), Path + Name, Min, Max);
  }
  // The integer V holds, Min..Max. A value beyond the field's range is refused, never wrapped:
  // nlohmann keeps a non-negative integer as unsigned 64 bits and get<int32_t>() would cut it.
  int64_t IntegerIn(const TJson& V, const std::string& Name, int64_t Min, int64_t Max) const {
    if (!V.is_number_integer()) Fail(Name + " is not an integer");
    const bool Fits = V.is_number_unsigned()
                          ? Max >= 0 && V.get<uint64_t>() <= static_cast<uint64_t>(Max) &&
                                (Min <= 0 || V.get<uint64_t>() >= static_cast<uint64_t>(Min))
                          : V.get<int64_t>() >= Min && V.get<int64_t>() <= Max;
    if (!Fits)
      Fail(Name + " is " + V.dump() +
           Format(", outside %lld..%lld", static_cast<long long>(Min), static_cast<long long>(Max)));
    return V.get<int64_t>();
  }
  const TJson& Array(const TJson& Object, const char* Name, const std::string& Path = "") const {
    const TJson& V = Member(Object, Name, Path);
    if (!V.is_array()) Fail(Path + Name + " is not a list");
    return V;
  }
  [[noreturn]] void Fail(const std::string& Why) const { Refuse(FFile, Why); }

 private:
  fs::path FFile;
};

constexpr int64_t kInt32Min = -2147483648LL, kInt32Max = 2147483647LL;

TWheelData WheelFromJson(const TReader& R, const TJson& J, const std::string& Path) {
  TWheelData W;
  W.X = R.Number(J, "X", Path);
  W.Y = R.Number(J, "Y", Path);
  W.R = R.Number(J, "R", Path);
  W.Xdelta = R.Number(J, "Xdelta", Path);
  const TJson& Rect = R.Array(J, "Rect", Path);
  if (Rect.size() != 4) R.Fail(Path + "Rect is not four integers");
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

std::vector<TInjectedFault> FaultsFromJson(const TReader& R, const TJson& Object, const char* Name,
                                           const std::string& Path) {
  std::vector<TInjectedFault> Out;
  const TJson& Faults = R.Array(Object, Name, Path);
  for (size_t i = 0; i < Faults.size(); ++i) {
    const std::string FPath = Path + Format("%s[%zu].", Name, i);
    TInjectedFault F;
    F.Side = static_cast<int32_t>(R.Integer(Faults[i], "side", 0, 1, FPath));
    F.TrainAxle = static_cast<int32_t>(R.Integer(Faults[i], "train_axle", 1, kInt32Max, FPath));
    F.Part = static_cast<TFaultPart>(R.Integer(Faults[i], "part", fpBox, fpWheel, FPath));
    F.Delta = static_cast<int32_t>(R.Integer(Faults[i], "delta", kInt32Min, kInt32Max, FPath));
    Out.push_back(F);
  }
  return Out;
}

}  // namespace

std::array<int, 2> ReadTrainDescription(const fs::path& File, const TMemoryRoom& Room,
                                   TLoadedTrain& Train) {
  std::string Text, Reason;
  if (!ReadBoundedFile(File, kMaxTrainFileBytes, Text, Reason)) Refuse(File, Reason);
  if (const auto Refusal = JsonParseRefusal(Text, kTrainFileParseBytesPerByte, kMaxTrainFileDepth,
                                            kTrainFileDepth, "a train's description", Room))
    Refuse(File, *Refusal);
  const TJson Doc = ParseJson(Text, PrintableName(File));
  const TReader R(File);
  if (!Doc.is_object()) R.Fail("is not a JSON object");
  const TJson& FormatName = R.Member(Doc, "format", "");
  if (FormatName != kTrainFormatName) R.Fail(std::string("format is not \"") + kTrainFormatName + "\"");
  if (R.Integer(Doc, "version", 1, kTrainFormatVersion) != kTrainFormatVersion)
    R.Fail("version is not supported");
  Train.GroundTruth = true;
  Train.Speed = static_cast<int>(R.Integer(Doc, "speed", -60, 60));
  Train.Wagons = static_cast<int>(R.Integer(Doc, "wagons", 1, 60));
  Train.RailLine = static_cast<int>(R.Integer(Doc, "RailLine", 0, kFrameHeight - 1));
  Train.Diameter = static_cast<int>(R.Integer(Doc, "Diameter", 1, kFrameHeight));
  const TJson& Scene = R.Member(Doc, "scene", "");
  Train.Scene.Noise = R.Number(Scene, "Noise", "scene.");
  Train.Scene.FixedPattern = R.Number(Scene, "FixedPattern", "scene.");
  Train.Scene.Blur = R.Number(Scene, "Blur", "scene.");
  Train.Scene.Smear = R.Number(Scene, "Smear", "scene.");
  Train.Scene.UnevenHeat = R.Number(Scene, "UnevenHeat", "scene.");
  Train.Scene.RailRows = static_cast<int32_t>(R.Integer(Scene, "RailRows", 0, kFrameHeight, "scene."));
  Train.Scene.RailLevel = static_cast<int32_t>(R.Integer(Scene, "RailLevel", 0, 65535, "scene."));
  Train.Scene.SpeedEnd = static_cast<int32_t>(R.Integer(Scene, "SpeedEnd", -60, 60, "scene."));
  Train.Scene.Faults = FaultsFromJson(R, Scene, "Faults", "scene.");
  Train.Scene.FaultRate = R.Number(Scene, "FaultRate", "scene.");
  Train.Scene.FaultDeltaMin =
      static_cast<int32_t>(R.Integer(Scene, "FaultDeltaMin", 0, 65535, "scene."));
  Train.Scene.FaultDeltaMax =
      static_cast<int32_t>(R.Integer(Scene, "FaultDeltaMax", 0, 65535, "scene."));
  const TJson& Channels = R.Array(Doc, "channels");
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
  Out["RailLine"] = C.Task[0].RailLine;
  Out["Diameter"] = C.Task[0].Diameter;
  Out["scene"] = SceneJson(C.Task[0].Scene);
  TJson Channels = TJson::array();
  for (int c = 0; c < 2; ++c) {
    const TTaskResults& T = C.Task[c];
    TJson Ch = TJson::object();
    Ch["channel"] = c;
    Ch["letter"] = kChannelFolders[c];
    Ch["seed"] = C.Seeds()[c];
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
