/*
 * Saves a generated train to a folder and loads such a folder back. A train is one subfolder of
 * 16-bit grey PNG frames per channel, L and R, next to a train.json with the ground truth; a
 * folder without train.json loads as a recording. Saving checks the controller's state, writes the
 * frames and then the description. Loading goes the other way: it checks the description, counts
 * the frame files, asks for the memory and only then decodes pictures. The writers and readers of
 * train.json share nothing but the member names, so a name changed on one side must be changed on
 * the other.
 */
#include "pipeline/saved_train.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>

#include "pipeline/png_file.h"
#include "pipeline/run_report.h"
#include "shell/file_access.h"
#include "shell/text_format.h"

namespace orvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFormatName = "orvo-train";
constexpr int kFormatVersion = 1;
// 256 MiB (268435456 bytes), the limit ReadDescription sets on the text before it is parsed.
constexpr std::size_t kMaxTrainFileBytes = 256u << 20;
// Indexed by channel number, 0 for L and 1 for R. The same strings serve as folder names, as the
// "letter" member and in messages.
const char* const kChannelFolders[2] = {"L", "R"};

// Six digits is a minimum width, not a limit: 41 gives 000041.png and 1000000 gives 1000000.png.
// CountFrames therefore compares numbers and not names.
std::string FrameFileName(int Index) { return Format("%06d.png", Index); }

// Being [[noreturn]], it lets checks stand as plain statements: the code after a call may rely on
// the condition that was tested.
[[noreturn]] void Refuse(const fs::path& Where, const std::string& Why) {
  throw std::runtime_error(Where.string() + ": " + Why);
}

// --- train.json ---------------------------------------------------------------------------------

TJson FaultJson(const TInjectedFault& F) {
  // The part is stored as the number of its enumerator, so renumbering TFaultPart would change the
  // meaning of trains already saved. FaultsFromJson reads these four members back.
  TJson Out = TJson::object();
  Out["side"] = F.Side;
  Out["train_axle"] = F.TrainAxle;
  Out["part"] = static_cast<int>(F.Part);
  Out["delta"] = F.Delta;
  return Out;
}

// ReadDescription requires each member written here and refuses the file if one is missing. A new
// scene option therefore makes older files unreadable unless the reading side treats it as
// optional.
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
  // Path is the prefix of the enclosing object with its final dot, so "scene." and "Noise" give
  // "scene.Noise is missing". The result refers into the parsed document and is valid only as long
  // as that lives.
  const TJson& Member(const TJson& Object, const char* Name, const std::string& Path) const {
    if (!Object.is_object() || !Object.contains(Name)) Fail(Path + Name + " is missing");
    return Object.at(Name);
  }
  // Integers pass as well: a 3 in the file reads as 3.0.
  double Number(const TJson& Object, const char* Name, const std::string& Path = "") const {
    const TJson& V = Member(Object, Name, Path);
    if (!V.is_number()) Fail(Path + Name + " is not a number");
    return V.get<double>();
  }
  // Refuses a number written with a fraction, even 5.0, since JSON parsing makes that a
  // floating-point value. Min and Max are both inclusive. They are compared in 64 bits, so a
  // caller may narrow the result to the type its limits fit, such as a seed of 4294967295 to
  // uint32_t.
  int64_t Integer(const TJson& Object, const char* Name, int64_t Min, int64_t Max,
                  const std::string& Path = "") const {
    const TJson& V = Member(Object, Name, Path);
    if (!V.is_number_integer()) Fail(Path + Name + " is not an integer");
    const int64_t I = V.get<int64_t>();
    if (I < Min || I > Max)
      Fail(Path + Name + Format(" is %lld, outside %lld..%lld", static_cast<long long>(I),
                                static_cast<long long>(Min), static_cast<long long>(Max)));
    return I;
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

// No member is optional here, so WheelJson, which TrainDocument uses for the same wheels, has to
// write all of them. Path names the wheel in messages, for example "channels[0].ideal[3].".
TWheelData WheelFromJson(const TReader& R, const TJson& J, const std::string& Path) {
  TWheelData W;
  W.X = R.Number(J, "X", Path);
  W.Y = R.Number(J, "Y", Path);
  W.R = R.Number(J, "R", Path);
  W.Xdelta = R.Number(J, "Xdelta", Path);
  const TJson& Rect = R.Array(J, "Rect", Path);
  if (Rect.size() != 4 || !std::all_of(Rect.begin(), Rect.end(),
                                       [](const TJson& V) { return V.is_number_integer(); }))
    R.Fail(Path + "Rect is not four integers");
  W.Rect = {Rect[0].get<int32_t>(), Rect[1].get<int32_t>(), Rect[2].get<int32_t>(),
            Rect[3].get<int32_t>()};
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

// Serves both lists of faults, "Faults" of the scene and "faults" of a channel. With Path
// "scene.", the third entry's members are reported as "scene.Faults[2].side" and so on.
std::vector<TInjectedFault> FaultsFromJson(const TReader& R, const TJson& Object, const char* Name,
                                           const std::string& Path) {
  std::vector<TInjectedFault> Out;
  const TJson& Faults = R.Array(Object, Name, Path);
  for (size_t i = 0; i < Faults.size(); ++i) {
    const std::string FPath = Path + Format("%s[%zu].", Name, i);
    TInjectedFault F;
    F.Side = static_cast<int32_t>(R.Integer(Faults[i], "side", 0, 1, FPath));
    // Axles count from 1 along the train, so 0 is refused.
    F.TrainAxle = static_cast<int32_t>(R.Integer(Faults[i], "train_axle", 1, kInt32Max, FPath));
    // The range is checked before the cast, so a number outside fpBox..fpWheel never becomes a
    // TFaultPart.
    F.Part = static_cast<TFaultPart>(R.Integer(Faults[i], "part", fpBox, fpWheel, FPath));
    F.Delta = static_cast<int32_t>(R.Integer(Faults[i], "delta", kInt32Min, kInt32Max, FPath));
    Out.push_back(F);
  }
  return Out;
}

// The ground truth of train.json into Train; returns each channel's frame count.
std::array<int, 2> ReadDescription(const fs::path& File, TLoadedTrain& Train) {
  // Train is filled member by member, so a refusal halfway leaves it partly filled. LoadTrain
  // passes a local object that the exception discards.
  std::string Text, Reason;
  if (!ReadBoundedFile(File, kMaxTrainFileBytes, Text, Reason)) Refuse(File, Reason);
  const TJson Doc = ParseJson(Text, File.string());
  const TReader R(File);
  if (!Doc.is_object()) R.Fail("is not a JSON object");
  const TJson& FormatName = R.Member(Doc, "format", "");
  // Compared as JSON values: a format that is a number or null is simply unequal and gets this
  // message, not a type error.
  if (FormatName != kFormatName) R.Fail(std::string("format is not \"") + kFormatName + "\"");
  // The range refuses versions newer than kFormatVersion. The comparison refuses older ones, which
  // matters once the constant is raised above 1.
  if (R.Integer(Doc, "version", 1, kFormatVersion) != kFormatVersion)
    R.Fail("version is not supported");
  // From here on the train counts as described. LoadTrain uses this flag to decide whether to
  // compare the frame counts and whether to fill in the default rail line and diameter.
  Train.GroundTruth = true;
  Train.Speed = static_cast<int>(R.Integer(Doc, "speed", -60, 60));
  Train.Wagons = static_cast<int>(R.Integer(Doc, "wagons", 1, 60));
  // The rail line is a row index and ends at kFrameHeight - 1, while the diameter below is a
  // length and may equal kFrameHeight: 0..239 against 1..240.
  Train.RailLine = static_cast<int>(R.Integer(Doc, "RailLine", 0, kFrameHeight - 1));
  Train.Diameter = static_cast<int>(R.Integer(Doc, "Diameter", 1, kFrameHeight));
  const TJson& Scene = R.Member(Doc, "scene", "");
  Train.Scene.Noise = R.Number(Scene, "Noise", "scene.");
  Train.Scene.FixedPattern = R.Number(Scene, "FixedPattern", "scene.");
  Train.Scene.Blur = R.Number(Scene, "Blur", "scene.");
  Train.Scene.Smear = R.Number(Scene, "Smear", "scene.");
  Train.Scene.UnevenHeat = R.Number(Scene, "UnevenHeat", "scene.");
  Train.Scene.RailRows = static_cast<int32_t>(R.Integer(Scene, "RailRows", 0, kFrameHeight, "scene."));
  // 65535 is the largest value a 16-bit sample can hold; the fault deltas below have the same
  // upper limit.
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
    // The position in the list decides the channel: entry 0 is L and entry 1 is R. The "channel"
    // and "letter" members are not read, so swapping the entries swaps the channels.
    const TJson& Ch = Channels[static_cast<size_t>(c)];
    const std::string Path = Format("channels[%d].", c);
    Train.Seeds[c] = static_cast<uint32_t>(R.Integer(Ch, "seed", 0, 4294967295LL, Path));
    Frames[c] = static_cast<int>(R.Integer(Ch, "FramesCount", 1, kInt32Max, Path));
    TLoadedChannel& L = Train.Channel[c];
    const TJson& Ideal = R.Array(Ch, "ideal", Path);
    for (size_t i = 0; i < Ideal.size(); ++i)
      L.Ideal.push_back(WheelFromJson(R, Ideal[i], Path + Format("ideal[%zu].", i)));
    for (const TJson& V : R.Array(Ch, "TrueTravel", Path)) {
      if (!V.is_number_integer()) R.Fail(Path + "TrueTravel holds a value that is not an integer");
      L.TrueTravel.push_back(V.get<int32_t>());
    }
    // An empty list is accepted as no travel known. Any other length must match FramesCount, so
    // that an index into the travel is also a frame index.
    if (!L.TrueTravel.empty() && L.TrueTravel.size() != static_cast<size_t>(Frames[c]))
      R.Fail(Path + "TrueTravel does not hold one value per frame");
    L.InjectedFaults = FaultsFromJson(R, Ch, "faults", Path);
  }
  return Frames;
}

// --- frames -------------------------------------------------------------------------------------

// The frame files of a channel folder in order: 000000.png .. without a gap.
int CountFrames(const fs::path& Folder) {
  std::error_code Ec;
  if (!fs::is_directory(Folder, Ec)) Refuse(Folder, "the channel's folder of frames is missing");
  std::vector<int> Indices;
  // If the folder cannot be opened, Ec is set and the iterator is already at its end, so the loop
  // body does not run. The test of Ec after the loop then reports the real reason before the
  // emptiness test could say that there are no frames.
  for (const fs::directory_entry& E : fs::directory_iterator(Folder, Ec)) {
    const fs::path Name = E.path().filename();
    // Other files are passed over, but a .png with a name that is not a frame number stops the
    // load. The comparison is case-sensitive, so x.PNG is passed over too.
    if (Name.extension() != ".png") continue;
    const std::string Stem = Name.stem().string();
    int Index = -1;
    // from_chars stops at the first character that does not fit, so End has to be compared with
    // the end of the stem: 000012a would otherwise count as 12. A number too large for int comes
    // back in Err.
    const auto [End, Err] = std::from_chars(Stem.data(), Stem.data() + Stem.size(), Index);
    if (Stem.size() < 6 || Err != std::errc() || End != Stem.data() + Stem.size() || Index < 0)
      Refuse(E.path(), "is not a frame name (six digits or more: 000000.png, 000001.png, ...)");
    Indices.push_back(Index);
  }
  if (Ec) Refuse(Folder, Ec.message());
  if (Indices.empty()) Refuse(Folder, "holds no frames (000000.png, 000001.png, ...)");
  // A directory is listed in no particular order; sorted, each number can be compared with its
  // position.
  std::sort(Indices.begin(), Indices.end());
  for (size_t i = 0; i < Indices.size(); ++i)
    if (Indices[i] != static_cast<int>(i)) {
      if (Indices[i] == Indices[i - 1]) Refuse(Folder, Format("frame %d is there twice", Indices[i]));
      Refuse(Folder / FrameFileName(static_cast<int>(i)),
             "is missing: the frames must be numbered from 000000 without a gap");
    }
  return static_cast<int>(Indices.size());
}

// The frame file's name as it stands in the folder (000041.png, or 0000041.png when wider).
fs::path FramePath(const fs::path& Folder, int Index) {
  // The usual name is tried first because the search below walks the folder again for each frame
  // that has a wider name.
  const fs::path Plain = Folder / FrameFileName(Index);
  std::error_code Ec;
  if (fs::exists(Plain, Ec)) return Plain;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder, Ec)) {
    const std::string Stem = E.path().stem().string();
    int I = -1;
    // The result of from_chars can be ignored: LoadTrain has run CountFrames on this folder, which
    // refuses .png names that do not parse to their end. Other files are excluded by the extension
    // test below.
    std::from_chars(Stem.data(), Stem.data() + Stem.size(), I);
    if (E.path().extension() == ".png" && I == Index) return E.path();
  }
  return Plain;
}

// The size is checked before the samples are used, because SamplesToFrame copies a full frame
// without looking at the length of its input.
void ReadFrame(const fs::path& File, T320x240x16bit& Frame) {
  const TPngPicture P = ReadPng(File);
  if (P.Width != kFrameWidth || P.Height != kFrameHeight)
    Refuse(File, Format("is %d x %d; frames are %d x %d", P.Width, P.Height, kFrameWidth,
                        kFrameHeight));
  if (P.Colour != TPngColour::pcGrey) Refuse(File, "is a colour picture; frames are 16-bit grey");
  if (P.BitDepth != 16)
    Refuse(File, Format("has %d-bit samples; frames are 16-bit grey", P.BitDepth));
  SamplesToFrame(P.Samples, Frame);
}

}  // namespace

std::vector<uint16_t> FrameSamples(const T320x240x16bit& Frame) {
  std::vector<uint16_t> S(kFramePixels);
  for (int y = 0; y < kFrameHeight; ++y)  // picture line y is frame row 239 - y
    std::copy_n(Frame.data() + (kFrameHeight - 1 - y) * kFrameWidth, kFrameWidth,
                S.data() + y * kFrameWidth);
  return S;
}

// The inverse of FrameSamples, so a frame saved and loaded comes back with the same values.
// Samples must hold at least kFramePixels values; this is not checked here.
void SamplesToFrame(const std::vector<uint16_t>& Samples, T320x240x16bit& Frame) {
  for (int y = 0; y < kFrameHeight; ++y)
    std::copy_n(Samples.data() + y * kFrameWidth, kFrameWidth,
                Frame.data() + (kFrameHeight - 1 - y) * kFrameWidth);
}

TJson TrainDocument(const TPipelineController& C) {
  TJson Out = TJson::object();
  Out["format"] = kFormatName;
  Out["version"] = kFormatVersion;
  Out["speed"] = C.GeneratedSpeed();
  Out["wagons"] = C.GeneratedWagons();
  // Rail line, diameter and scene stand once for the whole train and are taken from channel 0.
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
    // The 0 covers a controller without a video. ReadDescription would refuse such a document, and
    // SaveTrain does not get this far without both videos.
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

// Each condition on the controller is tested before the first folder is created, so a refused save
// leaves Dir as it was. The workers come first because the stages and videos examined next may
// still change while they run.
void SaveTrain(const fs::path& Dir, const TPipelineController& C) {
  if (C.WorkersAlive()) throw std::runtime_error("Saving refused: the workers of the run are still running");
  for (int c = 0; c < 2; ++c) {
    if (!C.StageSucceeded(c, stEmul) || !C.Task[c].Video)
      throw std::runtime_error("Saving refused: there is no train to save");
    if (C.StageSucceeded(c, stRecognize))  // the diameter stage draws into the frames
      throw std::runtime_error(
          "Saving refused: the diameter stage draws its marks into the frames; generate or "
          "open the train again and save it before recognition");
  }
  if (!C.GroundTruth())
    throw std::runtime_error("Saving refused: a recording has no ground truth to describe");
  std::error_code Ec;
  for (int c = 0; c < 2; ++c) {
    const fs::path Folder = Dir / kChannelFolders[c];
    fs::create_directories(Folder, Ec);
    // The error code is tested and not the return value, which is also false when the folder
    // already exists.
    if (Ec) Refuse(Folder, "cannot be created: " + Ec.message());
    const TVideo& Video = *C.Task[c].Video;
    for (int i = 0; i < Video.Count(); ++i)
      WritePng16((Folder / FrameFileName(i)).string(), kFrameWidth, kFrameHeight,
                 FrameSamples(*Video.GetPFrame(i)));
  }
  // Written last: a folder with train.json holds every frame it describes.
  WriteFileAtomically(Dir / kTrainFileName, JsonText(TrainDocument(C)) + "\n");
}

// Throws on the first problem and returns only a complete train. The checks run from cheap to
// costly: description, file names, memory, then the pictures.
TLoadedTrain LoadTrain(const fs::path& Dir, const TMemoryReaders& Readers) {
  std::error_code Ec;
  if (!fs::is_directory(Dir, Ec)) Refuse(Dir, "is not a folder");
  TLoadedTrain Train;
  const fs::path Description = Dir / kTrainFileName;
  std::array<int, 2> Described{};
  // Without the file GroundTruth keeps its initial value, which marks the folder as a recording,
  // and Described is not used.
  if (fs::exists(Description, Ec)) Described = ReadDescription(Description, Train);
  std::array<int, 2> Frames{};
  for (int c = 0; c < 2; ++c) {
    Frames[c] = CountFrames(Dir / kChannelFolders[c]);
    // Catches a folder that lost or gained frames at its end, which CountFrames cannot notice
    // because the numbering still has no gap.
    if (Train.GroundTruth && Frames[c] != Described[c])
      Refuse(Description, Format("describes %d frames of channel %s, the folder holds %d",
                                 Described[c], kChannelFolders[c], Frames[c]));
  }
  if (!Train.GroundTruth) {  // a recording: the workbench's own rail line and diameter
    Train.RailLine = kRailLine;
    Train.Diameter = kDiameter;
  }
  // Both channels are asked for in one sum, since both videos are held at the same time. A train
  // that does not fit is refused before any frame is decoded.
  const uint64_t Bytes = static_cast<uint64_t>(Frames[0] + Frames[1]) * kFrameBytes;
  if (const auto Refusal = MemoryRefusal(Bytes, 0, AvailableMemory(Readers)))
    Refuse(Dir, *Refusal);
  for (int c = 0; c < 2; ++c) {
    const fs::path Folder = Dir / kChannelFolders[c];
    auto Video = std::make_unique<TVideo>();
    Video->Reserve(Frames[c]);
    // Each picture is decoded into the slot AddFrame has just returned, so the frames must be read
    // in ascending order. If one is refused, the exception releases the video, which is handed to
    // Train only when full.
    for (int i = 0; i < Frames[c]; ++i) ReadFrame(FramePath(Folder, i), *Video->AddFrame());
    Train.Channel[c].Video = std::move(Video);
  }
  return Train;
}

}  // namespace orvo
