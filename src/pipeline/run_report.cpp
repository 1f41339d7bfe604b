/*
 * Turns a run's state into its JSON document, TSV tables, frame pictures and average images.
 * RunDocument assembles both channels through ChannelJson, and ScoredRunDocument starts from that
 * same document and overwrites what a results file supplies. Stage state decides what is shown:
 * before recognition completes, the wheels are an empty array, and a grid without its stage's
 * success is written as a header alone. Frames and average images both pass through PicturePixels,
 * which puts buffer lines into picture order. WriteRunFrames checks the target folder before it
 * writes anything.
 */
#include "pipeline/run_report.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

#include "evaluation/comparison.h"
#include "pipeline/scored_results.h"
#include "shell/file_access.h"
#include "shell/grid_tables.h"
#include "shell/text_format.h"
#include "trainio/png_file.h"
#include "trainio/scene_json.h"

namespace orvo {

namespace {

// The branch is chosen at compile time: floating-point elements go through JsonNumber, others are
// stored as they are. An empty vector gives an empty array, not null.
template <class T>
TJson JsonArray(const std::vector<T>& Values) {
  TJson Out = TJson::array();
  for (const T& V : Values) {
    if constexpr (std::is_floating_point_v<T>)
      Out.push_back(JsonNumber(V));
    else
      Out.push_back(V);
  }
  return Out;
}

TJson WheelsJson(const std::vector<TWheelData>& Wheels) {
  TJson Out = TJson::array();
  for (const TWheelData& W : Wheels) Out.push_back(WheelJson(W));
  return Out;
}

// The channel's recognised wheels: none before recognition came to a result (the task's list
// still holds the ideal wheels then).
TJson RecognisedWheelsJson(const TPipelineController& C, int c, bool Precise) {
  if (!C.StageCompleted(c, stRecognize)) return TJson::array();
  return RecognisedWheelsJson(C.Task[c], DiametersMeasured(C, c), Precise);
}

// The two speeds depend on different conditions: the average on SpeedMeasured, the maximum on
// TrainAccepted. RailLine, Diameter and the per-frame arrays are copied from the task without such
// a condition.
TJson ChannelJson(int c, const TPipelineController& C) {
  const TTaskResults& T = C.Task[c];
  TJson Out = TJson::object();
  Out["channel"] = c;
  Out["letter"] = std::string(1, c == 0 ? 'L' : 'R');
  Out["seed"] = C.GroundTruth() ? TJson(C.Seeds()[c]) : TJson(nullptr);
  Out["FramesCount"] = T.FramesCount;
  Out["AverageSpeed"] = MeasuredJson(MeasuredIf(SpeedMeasured(C, c), T.AverageSpeed));
  Out["MaximumSpeed"] = MeasuredJson(MeasuredIf(TrainAccepted(C, c), T.MaximumSpeed));
  Out["RailLine"] = T.RailLine;
  Out["Diameter"] = T.Diameter;
  Out["ideal"] = WheelsJson(C.IdealWheels(c));
  Out["circle_method"] = CircleMethodName(T.CircleMethod);
  // With cmPrecise the refined wheels take the place of the plain ones under "wheels". With cmBoth
  // "wheels" keeps the plain ones and "precise_wheels" is added, so that key exists for cmBoth
  // alone.
  Out["wheels"] = RecognisedWheelsJson(C, c, T.CircleMethod == cmPrecise);
  if (T.CircleMethod == cmBoth) Out["precise_wheels"] = RecognisedWheelsJson(C, c, true);
  Out["speed"] = JsonArray(T.speed);
  Out["errors"] = JsonArray(T.errors);
  Out["minerrors"] = JsonArray(T.minerrors);
  Out["avgimgerrors"] = JsonArray(T.avgimgerrors);
  Out["truetravel"] = JsonArray(T.TrueTravel);
  TJson Stages = TJson::object();
  // The bound and the cast tie this loop to five consecutive TStage values from 0 and to
  // kStageNames in the same order. A stage that has not ended gets no key, so a reader must take a
  // missing stage as not ended.
  for (int s = 0; s < 5; ++s) {
    const TStageEnd& E = C.StageEnd(c, static_cast<TStage>(s));
    if (!E.Ended) continue;
    TJson Stage = TJson::object();
    // A negative duration means there is no time to report; the key is then left out, while 0 is
    // written.
    if (E.Seconds >= 0) Stage["seconds"] = JsonNumber(E.Seconds);
    Stage["outcome"] = StageOutcomeName(E.Outcome);
    if (!E.Text.empty()) Stage["reason"] = E.Text;
    Stages[kStageNames[s]] = std::move(Stage);
  }
  Out["stages"] = std::move(Stages);
  // The failed stage's own error text; the stage is named in "stages".
  const std::optional<TStage> Failed = C.FailedStage(c);
  Out["failed"] = Failed ? TJson(C.StageEnd(c, *Failed).Text) : TJson(nullptr);
  Out["recognition"] = RecognitionJson(T.Recognition);
  return Out;
}

void WriteFile(const std::filesystem::path& P, const std::string& Text) {
  WriteFileAtomically(P, Text);
}

}  // namespace

// The four keys stay present with null, so every wheel has the same shape whether or not its
// diameter was measured; position and numbering members keep their values.
TJson RecognisedWheelJson(const TWheelData& W, bool Measured) {
  TJson Out = WheelJson(W);
  if (!Measured)
    for (const char* Key : {"Y", "R", "BuksaTemp", "WheelTemp"}) Out[Key] = nullptr;
  return Out;
}

// The choice is made for the whole list, never wheel by wheel: 28 wheels with 27 precise ones give
// 28 plain entries. Unmeasured wheels also take the plain path, because only that one can null the
// measured members.
TJson RecognisedWheelsJson(const TTaskResults& T, bool Measured, bool Precise) {
  TJson Out = TJson::array();
  const std::vector<TWheelData> Wheels = WheelsOf(T.Wheels.get());
  if (!Precise || !Measured || T.PreciseWheels.size() != Wheels.size()) {
    for (const TWheelData& W : Wheels) Out.push_back(RecognisedWheelJson(W, Measured));
    return Out;
  }
  for (const TPreciseWheel& P : T.PreciseWheels) {
    TJson W = WheelJson(P.Wheel);
    W["Xf"] = JsonNumber(P.Wheel.X);
    W["Yf"] = JsonNumber(P.Wheel.Y);
    W["Rf"] = JsonNumber(P.Wheel.R);
    W["frames"] = P.Frames;
    // The key marks the exception: an entry without "measured" was measured by the precise method.
    if (P.Measured != mbPrecise) W["measured"] = MeasuredByName(P.Measured);
    Out.push_back(std::move(W));
  }
  return Out;
}

TJson RecognitionJson(const std::optional<TRecognitionOutcome>& R) {
  if (!R) return TJson(nullptr);
  TJson Out = TJson::object();
  Out["result"] = R->Result;
  Out["axles"] = R->Axles;
  Out["wagons"] = R->Wagons;
  Out["lines"] = R->Lines;
  Out["mode"] = SummationModeName(R->Mode);
  Out["width"] = JsonNumber(R->Width);
  Out["correlation"] = JsonNumber(R->Correlation);
  return Out;
}

TJson RunDocument(const TPipelineController& Controller, const TJson& Comparison) {
  TJson Out = TJson::object();
  // A recording from elsewhere has no generation: its speed, wagons and seeds are unknown.
  const bool Known = Controller.GroundTruth();
  Out["speed"] = Known ? TJson(Controller.GeneratedSpeed()) : TJson(nullptr);
  Out["wagons"] = Known ? TJson(Controller.GeneratedWagons()) : TJson(nullptr);
  // Two objects in braces form a JSON array whose index is the channel number; ScoredRunDocument
  // relies on that when it indexes "channels".
  Out["channels"] = {ChannelJson(0, Controller), ChannelJson(1, Controller)};
  // The camera and scene the generated train was painted with (all 0: the clean train).
  Out["scene"] = SceneJson(Controller.Task[0].Scene, TSceneDocument::sdRun);
  if (!Comparison.is_null()) Out["comparison"] = Comparison;
  return Out;
}

// Members not assigned here, such as "ideal", "errors", "stages" and "recognition", still come
// from the controller's own run.
TJson ScoredRunDocument(const TPipelineController& Controller, const TScoredResults& Results,
                        const TJson& Comparison) {
  TJson Out = RunDocument(Controller, Comparison);
  for (int c = 0; c < 2; ++c) {
    const TScoredChannel& R = Results.Channel[c];
    // A reference into Out, so the assignments below change the document itself.
    TJson& Channel = Out["channels"][c];
    Channel["AverageSpeed"] = MeasuredJson(R.AverageSpeed);
    Channel["MaximumSpeed"] = nullptr;
    // The members a results file gives of a wheel, no more: nothing else was measured.
    TJson Wheels = TJson::array();
    for (size_t i = 0; i < R.Wheels.size(); ++i) {
      const TWheelData& W = R.Wheels[i];
      const auto Measured = [&](double V) { return MeasuredJson(MeasuredIf(R.Measured, V)); };
      TJson Wheel = TJson::object();
      Wheel["X"] = JsonNumber(W.X);
      Wheel["Y"] = Measured(W.Y);
      Wheel["R"] = Measured(W.R);
      Wheel["car"] = W.car;
      Wheel["axel"] = W.axel;
      // A negative wagon type stands for unknown and becomes null; 0 is a valid type.
      Wheel["wagtype"] = W.wagtype >= 0 ? TJson(W.wagtype) : TJson(nullptr);
      Wheel["Frame"] = W.Frame;
      Wheel["BuksaTemp"] = Measured(W.BuksaTemp);
      Wheel["WheelTemp"] = Measured(W.WheelTemp);
      // MeasuredBy may be shorter than Wheels, hence the bound test first; a wheel beyond its end
      // gets no "measured" key, just like a precise one.
      if (i < R.MeasuredBy.size() && R.MeasuredBy[i] != mbPrecise)
        Wheel["measured"] = MeasuredByName(R.MeasuredBy[i]);
      Wheels.push_back(std::move(Wheel));
    }
    Channel["wheels"] = std::move(Wheels);
    Channel["speed"] = JsonArray(R.Speed);
  }
  return Out;
}

std::string RunJson(const TPipelineController& Controller, const TJson& Comparison) {
  return JsonText(RunDocument(Controller, Comparison)) + "\n";
}

namespace {

std::string TableFileName(const char* Grid, int Channel) {
  return Grid + std::to_string(Channel) + ".tsv";
}

}  // namespace

// Must list the same grids as WriteRunTables writes. The order is by channel, then grid:
// ideal0.tsv, speed0.tsv, wheels0.tsv, then the same for channel 1.
std::vector<std::string> RunTableFileNames() {
  std::vector<std::string> Names;
  for (int c = 0; c < 2; ++c)
    for (const char* Grid : {"ideal", "speed", "wheels"}) Names.push_back(TableFileName(Grid, c));
  return Names;
}

// All six files are written on every call, even when a stage gave nothing, so a folder used again
// keeps no table of an earlier run.
void WriteRunTables(const std::string& Dir, const TPipelineController& Controller,
                    const TScoredResults* Scored) {
  std::filesystem::path Folder(Dir);
  MakeOutputFolder(Folder);
  for (int c = 0; c < 2; ++c) {
    WriteFile(Folder / TableFileName("ideal", c),
              TableToTsv(WheelGridTable(Controller.IdealWheels(c))));
    // A grid the window has not filled yet is written with its header row only.
    const bool SpeedShown = !Scored && Controller.StageSucceeded(c, stSpeed);
    const bool WheelsRecognised = Controller.StageSucceeded(c, stRecognize);
    WriteFile(Folder / TableFileName("speed", c),
              TableToTsv(SpeedShown ? SpeedGridTable(Controller.Task[c]) : SpeedGridHeader()));
    const TTextTable Wheels =
        Scored ? WheelGridTable(Scored->Channel[c].Wheels, Scored->Channel[c].Measured)
               : WheelGridTable(WheelsRecognised ? WheelsOf(Controller.Task[c].Wheels.get())
                                                 : std::vector<TWheelData>{},
                                DiametersMeasured(Controller, c));
    WriteFile(Folder / TableFileName("wheels", c), TableToTsv(Wheels));
  }
}

}  // namespace orvo

namespace orvo {

// Picture must hold a full frame of kFrameWidth * kFrameHeight samples, since the loop copies
// every line whatever the buffer's size.
std::vector<uint8_t> PicturePixels(const TGreyBuffer& Picture) {
  std::vector<uint8_t> Pixels(Picture.size());
  for (int y = 0; y < kFrameHeight; ++y)  // picture line y is buffer line 239 - y
    std::copy_n(Picture.data() + PictureRow(y) * kFrameWidth, kFrameWidth,
                Pixels.data() + y * kFrameWidth);
  return Pixels;
}

// Five digits are a minimum width: channel 1, index 50 gives R-00050.png, while index 100000 gives
// six digits. Padding keeps names in frame order when sorted as text.
std::string RunFrameFileName(int Channel, int Index) {
  return Format("%c-%05d.png", Channel == 0 ? 'L' : 'R', Index);
}

namespace {

// L-<digits>.png or R-<digits>.png: a name WriteRunFrames writes for some run.
bool IsRunFrameFileName(const std::string& Name) {
  constexpr std::size_t kAround = 2 + 4;  // "L-" and ".png"
  // The length test comes first because the later ones index the name and subtract 4 from its
  // size. It also rejects "L-.png", six characters long, so the digit test never sees an empty
  // range.
  if (Name.size() <= kAround || (Name[0] != 'L' && Name[0] != 'R') || Name[1] != '-' ||
      Name.compare(Name.size() - 4, 4, ".png") != 0)
    return false;
  return std::all_of(Name.begin() + 2, Name.end() - 4, [](char C) { return C >= '0' && C <= '9'; });
}

}  // namespace

void CheckFramesFolder(const std::string& Dir, const std::array<int, 2>& Frames, int Step) {
  std::error_code Ec;
  if (!std::filesystem::is_directory(Dir, Ec)) return;
  std::set<std::string> Written;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < Frames[c]; i += Step) Written.insert(RunFrameFileName(c, i));
  std::vector<std::string> Other;
  for (const std::filesystem::directory_entry& E : std::filesystem::directory_iterator(Dir, Ec)) {
    const std::string Name = E.path().filename().string();
    if (!IsRunFrameFileName(Name)) continue;
    if (Written.count(Name))
      CheckOutputFile(E.path());
    else
      Other.push_back(Name);
  }
  // If the folder cannot be opened, the iterator starts at its end and the loop is skipped, so the
  // error has to be looked at here, before an empty Other is taken as a pass.
  if (Ec)
    throw EOutputFileError("Cannot write into folder " + PrintableName(Dir) + ": " + Ec.message());
  if (Other.empty()) return;
  // Directory order is unspecified; sorting makes the message name the same file each time.
  std::sort(Other.begin(), Other.end());
  throw std::runtime_error(
      "Frames refused: " + PrintableName(Dir) +
      Format(" holds %zu frame file%s of another run (", Other.size(),
             Other.size() > 1 ? "s" : "") +
      PrintableName(Other[0]) + (Other.size() > 1 ? ", ..." : "") +
      ") that would stand among this run's frames; write the frames into an empty folder or "
      "remove them");
}

// The check precedes the first write, so a refusal leaves the folder as it was. A channel without
// a video counts 0 frames, which means any frame file of that channel already there leads to a
// refusal.
void WriteRunFrames(const std::string& Dir, int Step, TPipelineController& Controller) {
  std::array<int, 2> Frames{};
  for (int c = 0; c < 2; ++c)
    if (const TVideo* Video = Controller.Task[c].Video.get()) Frames[c] = Video->Count();
  CheckFramesFolder(Dir, Frames, Step);
  MakeOutputFolder(Dir);
  for (int c = 0; c < 2; ++c) {
    TVideo* Video = Controller.Task[c].Video.get();
    if (!Video) continue;
    for (int i = 0; i < Video->Count(); i += Step)
      WritePng((std::filesystem::path(Dir) / RunFrameFileName(c, i)).string(), kFrameWidth,
               kFrameHeight, false, PicturePixels(Controller.RenderFrame(c, i)));
  }
}

void WriteAverageImages(const std::string& Dir, const TPipelineController& Controller) {
  MakeOutputFolder(Dir);
  for (int c = 0; c < 2; ++c) {
    // A channel without its average image leaves no picture of an earlier run standing.
    if (!Controller.StageSucceeded(c, stAvg)) {
      RemoveEarlierOutput(std::filesystem::path(Dir) / kAverageImageFiles[c]);
      continue;
    }
    TGreyBuffer Picture;
    // Picture is in buffer line order here; PicturePixels turns it below, as it does for frames.
    FrameToGrey(Controller.Task[c].AVGImg, Picture);
    WritePng((std::filesystem::path(Dir) / kAverageImageFiles[c]).string(), kFrameWidth,
             kFrameHeight, false, PicturePixels(Picture));
  }
}

}  // namespace orvo
