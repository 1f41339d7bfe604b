#include "trainio/saved_train.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

#include "shell/file_access.h"
#include "shell/text_format.h"
#include "shell/work_sharing.h"
#include "trainio/folder_save.h"
#include "trainio/png_file.h"
#include "trainio/tiff_file.h"

namespace orvo {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxFrameCount = std::numeric_limits<int32_t>::max();

std::string FrameFileName(int Index) {
  return Format("%06d.png", Index);
}

[[noreturn]] void Refuse(const fs::path& Where, const std::string& Why) {
  throw std::runtime_error(PrintableName(Where) + ": " + Why);
}

// --- frames -------------------------------------------------------------------------------------

// A channel's frames as the folder keeps them.
enum class TFrameKind { fkPngFiles, fkTiffFiles, fkTiffPages };

struct TChannelFrames {
  TFrameKind Kind = TFrameKind::fkPngFiles;
  fs::path Pages;                     // fkTiffPages: the multi-page file
  std::vector<fs::path> Files;        // fkPngFiles, fkTiffFiles: frame i's file
  std::vector<uint64_t> PageOffsets;  // fkTiffPages: where page i's directory starts
  int Count = 0;
  bool BeyondMemory = false;  // counting stopped: more pages than memory could ever admit
};

bool IsPngName(const fs::path& P) {
  return P.extension() == ".png";
}
bool IsTiffName(const fs::path& P) {
  return P.extension() == ".tif" || P.extension() == ".tiff";
}

// The frame number of a file name: six digits or more, then the extension; -1 for another name.
int FrameIndex(const fs::path& Name) {
  const std::string Stem = Name.stem().string();
  int Index = -1;
  const auto [End, Err] = std::from_chars(Stem.data(), Stem.data() + Stem.size(), Index);
  if (Stem.size() < 6 || Err != std::errc() || End != Stem.data() + Stem.size() || Index < 0)
    return -1;
  return Index;
}

// The frame files of a channel folder in order, 000000.png (or .tif) .. without a gap, all of
// one kind.
void ListFrameFiles(const fs::path& Folder, TChannelFrames& Out) {
  std::error_code Ec;
  std::vector<std::pair<int, fs::path>> Files;
  bool Png = false, Tiff = false;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder, Ec)) {
    const fs::path Name = E.path().filename();
    if (!IsPngName(Name) && !IsTiffName(Name)) continue;
    (IsPngName(Name) ? Png : Tiff) = true;
    const int Index = FrameIndex(Name);
    if (Index < 0)
      Refuse(E.path(), "is not a frame name (six digits or more: 000000" +
                           Name.extension().string() + ", 000001" + Name.extension().string() +
                           ", ...)");
    Files.emplace_back(Index, E.path());
  }
  if (Ec) Refuse(Folder, Ec.message());
  if (Files.empty()) Refuse(Folder, "holds no frames (000000.png or 000000.tif, 000001..., ...)");
  if (Png && Tiff)
    Refuse(Folder, "holds both PNG and TIFF frames; a channel's frames are of one kind");
  std::sort(Files.begin(), Files.end());
  for (size_t i = 0; i < Files.size(); ++i)
    if (Files[i].first != static_cast<int>(i)) {
      if (i > 0 && Files[i].first == Files[i - 1].first)
        Refuse(Folder, Format("frame %d is there twice", Files[i].first));
      Refuse(Folder / (Format("%06zu", i) + Files[i].second.extension().string()),
             "is missing: the frames must be numbered from 000000 without a gap");
    }
  Out.Kind = Png ? TFrameKind::fkPngFiles : TFrameKind::fkTiffFiles;
  Out.Count = static_cast<int>(Files.size());
  for (auto& F : Files) Out.Files.push_back(std::move(F.second));
}

// Refuses a picture that is not a frame, in the same words for every kind of frame file.
// Subject is "" for a file of one frame, "page 12 " for a page of a channel's TIFF.
void CheckFrameShape(const fs::path& File, const std::string& Subject, int Width, int Height,
                     bool Colour, int BitDepth) {
  if (Width != kFrameWidth || Height != kFrameHeight)
    Refuse(File, Subject + Format("is %d x %d; frames are %d x %d", Width, Height, kFrameWidth,
                                  kFrameHeight));
  if (Colour) Refuse(File, Subject + "is a colour picture; frames are 16-bit grey");
  if (BitDepth != 16)
    Refuse(File, Subject + Format("has %d-bit samples; frames are 16-bit grey", BitDepth));
}

// A TIFF page is a frame when it is 320 x 240 16-bit unsigned min-is-black samples, one a
// pixel, top line first, in strips of a compression this libtiff decodes.
void CheckTiffFrame(const TTiffReader& R, bool Paged) {
  const TTiffPage& P = R.Page();
  const fs::path File = R.Source();
  const std::string Subject = Paged ? Format("page %d ", R.PageIndex()) : "";
  CheckFrameShape(File, Subject, P.Width, P.Height, P.Colour == TTiffColour::tcColour,
                  P.BitsPerSample);
  if (P.SamplesPerPixel != 1)
    Refuse(File, Subject + Format("has %d samples a pixel; frames are 16-bit grey, one sample",
                                  P.SamplesPerPixel));
  if (P.Colour == TTiffColour::tcMinIsWhite)
    Refuse(File, Subject + "is min-is-white (0 is white); frames are min-is-black");
  if (P.SampleFormat != TTiffSampleFormat::tsUnsigned)
    Refuse(File, Subject + (P.SampleFormat == TTiffSampleFormat::tsSigned
                                ? "has signed samples; frames are unsigned 16-bit"
                                : "has samples that are not integers; frames are unsigned 16-bit"));
  if (P.Tiled) Refuse(File, Subject + "is tiled; frames are read from strips");
  if (P.Orientation != 1)
    Refuse(File, Subject + Format("has orientation %d; frames are stored top line first, left "
                                  "end first (orientation 1)",
                                  P.Orientation));
  if (!P.CompressionKnown)
    Refuse(File,
           Subject + Format("uses compression %d, which this reader cannot decode", P.Compression));
}

// Walks the pages of a channel's TIFF, checking each as a frame, and counts them; stops once
// there are more than MaxFrames (a count no memory admits), before any frame is read.
void CountPages(const fs::path& File, int MaxFrames, TChannelFrames& Out) {
  TTiffReader R(File);
  Out.Kind = TFrameKind::fkTiffPages;
  Out.Pages = File;
  do {
    CheckTiffFrame(R, true);
    Out.PageOffsets.push_back(R.PageOffset());
    if (++Out.Count > MaxFrames) {
      Out.BeyondMemory = true;
      return;
    }
  } while (R.NextPage());
}

// Where channel c's frames are: the folder L (R) of frame files or the multi-page L.tif (R.tif,
// or .tiff), never both.
TChannelFrames FindChannelFrames(const fs::path& Dir, int c, int MaxFrames) {
  const std::string Letter = kChannelFolders[c];
  const fs::path Folder = Dir / Letter;
  std::error_code Ec;
  std::vector<fs::path> Paged;
  for (const char* Extension : {".tif", ".tiff"})
    if (fs::exists(Dir / (Letter + Extension), Ec)) Paged.push_back(Dir / (Letter + Extension));
  const bool HasFolder = fs::is_directory(Folder, Ec);
  if (Paged.size() > 1 || (!Paged.empty() && HasFolder))
    Refuse(Paged[0], "and " + PrintableName(HasFolder ? Folder : Paged[1]) + " both hold channel " +
                         Letter + "'s frames; keep one of them");
  TChannelFrames Out;
  if (!Paged.empty())
    CountPages(Paged[0], MaxFrames, Out);
  else if (HasFolder)
    ListFrameFiles(Folder, Out);
  else
    Refuse(Folder, "the channel's frames are missing: a folder " + Letter +
                       " of frames or a "
                       "multi-page " +
                       Letter + ".tif");
  return Out;
}

// A frame's picture line y is frame row 239 - y.
uint16_t* TopLine(T320x240x16bit& Frame) {
  return Frame.data() + (kFrameHeight - 1) * kFrameWidth;
}
const uint16_t* TopLine(const T320x240x16bit& Frame) {
  return Frame.data() + (kFrameHeight - 1) * kFrameWidth;
}

void ReadPngFrame(const fs::path& File, T320x240x16bit& Frame) {
  std::string Bytes, Reason;
  if (!ReadBoundedFile(File, kMaxPngFileBytes, Bytes, Reason)) Refuse(File, Reason);
  if (DecodePng16Into(Bytes, kFrameWidth, kFrameHeight, TopLine(Frame), -kFrameWidth)) return;
  // Any other PNG: read by libpng, or refused in its words.
  const TPngPicture P = DecodePng(Bytes, PrintableName(File));
  CheckFrameShape(File, "", P.Width, P.Height, P.Colour != TPngColour::pcGrey, P.BitDepth);
  SamplesToFrame(P.Samples, Frame);
}

void ReadTiffFrame(TTiffReader& R, bool Paged, T320x240x16bit& Frame) {
  CheckTiffFrame(R, Paged);
  R.ReadSamples(TopLine(Frame), -kFrameWidth);
}

// The pages of a channel's TIFF a reader takes at a time: enough runs for every core, each long
// enough that sending a reader to its first page costs little.
constexpr int kPagesPerRun = 64;

// Reads both channels' frames straight into their videos, over every core (nothing else runs
// while a train is opened): the frame files one at a time, a channel's pages in runs of
// consecutive pages, each run read by a reader of its own sent to its first page. A fault is
// told for the first frame in file order that has one (channel L before R). Progress hears of
// the frames read so far after each file or run, one report at a time.
std::array<std::unique_ptr<TVideo>, 2> ReadFrames(const std::array<TChannelFrames, 2>& Frames,
                                                  const TLoadProgress& Progress) {
  std::array<std::unique_ptr<TVideo>, 2> Videos;
  std::vector<std::pair<int, int>> Items;  // a channel and its first frame, in file order
  std::array<int, 2> Runs{};
  for (int c = 0; c < 2; ++c) {
    Videos[c] = std::make_unique<TVideo>();
    Videos[c]->Reserve(Frames[c].Count);
    for (int i = 0; i < Frames[c].Count; ++i) Videos[c]->AddFrame();
    const int Step = Frames[c].Kind == TFrameKind::fkTiffPages ? kPagesPerRun : 1;
    for (int i = 0; i < Frames[c].Count; i += Step) Items.emplace_back(c, i);
    Runs[c] = Step;
  }
  const int Total = Frames[0].Count + Frames[1].Count;
  int Done = 0;
  std::mutex Reporting;
  ShareWorkInOrder(static_cast<int>(Items.size()), ProcessCores(), [&](int Item, int) {
    const auto [c, First] = Items[static_cast<size_t>(Item)];
    const TChannelFrames& F = Frames[c];
    TVideo& Video = *Videos[c];
    switch (F.Kind) {
      case TFrameKind::fkPngFiles:
        ReadPngFrame(F.Files[static_cast<size_t>(First)], *Video.GetPFrame(First));
        break;
      case TFrameKind::fkTiffFiles: {
        const fs::path& File = F.Files[static_cast<size_t>(First)];
        TTiffReader R(File);
        if (!R.LastPage())
          Refuse(File,
                 "holds more than one page; a frame file holds one frame (keep a "
                 "channel's pages in one multi-page file beside the folders)");
        ReadTiffFrame(R, false, *Video.GetPFrame(First));
        break;
      }
      case TFrameKind::fkTiffPages: {
        TTiffReader R(F.Pages);
        if (First > 0) R.SeekPage(First, F.PageOffsets[static_cast<size_t>(First)]);
        const int End = std::min(F.Count, First + Runs[c]);
        for (int i = First; i < End; ++i) {
          if (i > First && !R.NextPage())
            Refuse(F.Pages, Format("ends after %d pages while it is read", i));
          ReadTiffFrame(R, true, *Video.GetPFrame(i));
        }
        break;
      }
    }
    if (!Progress) return;
    const std::lock_guard<std::mutex> Lock(Reporting);
    Done += std::min(F.Count - First, Runs[c]);
    Progress(Done, Total);
  });
  return Videos;
}

// The frame file names a PNG save of Count frames writes: 000000.png .. as FrameFileName makes
// them; any count when Count is negative.
bool IsSavedFrameName(const fs::path& Name, int Count) {
  const int Index = FrameIndex(Name);
  return IsPngName(Name) && Index >= 0 && (Count < 0 || Index < Count) &&
         Name == FrameFileName(Index);
}

// A train the workbench saved in a folder before: its folder and each channel's frame count as
// its train.json gives them. A new save replaces it whole: its own frames go with the old
// folder, whatever their number or format. Frames of any other folder (a recording, frames
// beyond the old train's count) are someone else's and are never dropped.
struct TReplacedTrain {
  fs::path Dir;
  std::array<int, 2> Counts = {0, 0};
};

std::optional<TReplacedTrain> SavedTrainIn(const fs::path& Dir) {
  std::string Text, Reason;
  if (!ReadBoundedFile(Dir / kTrainFileName, kMaxTrainFileBytes, Text, Reason)) return {};
  try {
    const TJson Doc = TJson::parse(Text);
    if (Doc.value("format", "") != kTrainFormatName) return {};
    TReplacedTrain Old{Dir};
    const TJson& Channels = Doc.at("channels");
    for (int c = 0; c < 2; ++c) {
      Old.Counts[c] = Channels.at(c).at("FramesCount").get<int>();
      if (Old.Counts[c] < 0) return {};
    }
    return Old;
  } catch (...) {  // not a description this workbench wrote, or no memory to read it: kept
    return {};
  }
}

// A channel's folder that holds frame files of the old train and nothing else.
bool HoldsOnlyFramesOf(const fs::path& Folder, int Count) {
  std::error_code Ec;
  bool Any = false;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder, Ec)) {
    if (!E.is_regular_file(Ec) || !IsSavedFrameName(E.path().filename(), Count)) return false;
    Any = true;
  }
  return Any && !Ec;
}

// A file or folder of the train saved in the target before, which the new save leaves behind.
bool IsReplacedTrainsOwn(const TReplacedTrain& Old, const fs::path& Relative) {
  const auto Parts = std::distance(Relative.begin(), Relative.end());
  const auto Channel = [](const fs::path& P) {
    return P == kChannelFolders[0] ? 0 : P == kChannelFolders[1] ? 1 : -1;
  };
  if (Parts == 1) {
    if (Relative == "L.tif" || Relative == "R.tif") return true;
    const int c = Channel(Relative);
    return c >= 0 && HoldsOnlyFramesOf(Old.Dir / Relative, Old.Counts[c]);
  }
  const int c = Parts == 2 ? Channel(Relative.parent_path()) : -1;
  return c >= 0 && IsSavedFrameName(Relative.filename(), Old.Counts[c]);
}

// Saving refuses a folder holding frames that the save would not replace: they would stand
// beside the train's own, and the folder would not open again. A channel saved as pages
// refuses a folder of the channel's name for the same reason, even one without frames. A train
// saved there before (Old) is replaced whole: its own frames are no reason to refuse.
void CheckSaveDestination(const fs::path& Dir, const std::array<int, 2>& Counts,
                          TTrainFormat Format, const std::optional<TReplacedTrain>& Old) {
  std::error_code Ec;
  const auto Dropped = [&](const fs::path& Relative) {
    return Old && IsReplacedTrainsOwn(*Old, Relative);
  };
  for (int c = 0; c < 2; ++c) {
    const std::string Letter = kChannelFolders[c];
    auto Stale = [&](const fs::path& P) {
      throw std::runtime_error("Saving refused: " + PrintableName(P) +
                               " holds frames that are not this train's; save into an empty "
                               "folder or remove them");
    };
    for (const char* Extension : {".tif", ".tiff"}) {
      const fs::path Paged = Dir / (Letter + Extension);
      const bool Replaced = Format == TTrainFormat::tfTiff && std::string(Extension) == ".tif";
      if (!Replaced && !Dropped(Paged.filename()) && fs::exists(Paged, Ec)) Stale(Paged);
    }
    if (!fs::is_directory(Dir / Letter, Ec) || (Format == TTrainFormat::tfTiff && Dropped(Letter)))
      continue;
    for (const fs::directory_entry& E : fs::directory_iterator(Dir / Letter, Ec)) {
      const fs::path Name = E.path().filename();
      if (!IsPngName(Name) && !IsTiffName(Name)) continue;
      if ((Format != TTrainFormat::tfPng || !IsSavedFrameName(Name, Counts[c])) &&
          !Dropped(fs::path(Letter) / Name))
        Stale(E.path());
    }
    if (Format == TTrainFormat::tfTiff)
      throw std::runtime_error("Saving refused: " + PrintableName(Dir / Letter) +
                               " is a folder of channel " + Letter + "'s frames; beside " + Letter +
                               ".tif the train would not open again: remove it or "
                               "save elsewhere");
  }
}

// What a save of the train does in its folder: train.json, then L/ and R/ of PNG frames or
// L.tif and R.tif; every other entry is the user's and is carried over.
// Replaced: set once the target is known, when it holds a train saved before, whose own files
// are then dropped instead of carried.
TFolderLayout TrainLayout(TTrainFormat Format, const std::array<int, 2> Counts,
                          std::shared_ptr<const std::optional<TReplacedTrain>> Replaced) {
  TFolderLayout Layout;
  const auto Channel = [](const fs::path& Folder) {
    for (int c = 0; c < 2; ++c)
      if (Folder == kChannelFolders[c]) return c;
    return -1;
  };
  const auto Carried = [=](const fs::path& Relative) {
    return *Replaced && IsReplacedTrainsOwn(**Replaced, Relative) ? TSavePlace::spDropped
                                                                  : TSavePlace::spCarried;
  };
  Layout.Place = [=](const fs::path& Relative) {
    const auto Parts = std::distance(Relative.begin(), Relative.end());
    if (Relative == kTrainFileName) return TSavePlace::spWrittenFile;
    if (Format == TTrainFormat::tfTiff)
      return Relative == "L.tif" || Relative == "R.tif" ? TSavePlace::spWrittenFile
                                                        : Carried(Relative);
    if (Parts == 1 && Channel(Relative) >= 0) return TSavePlace::spWrittenFolder;
    if (Parts == 2 && Channel(Relative.parent_path()) >= 0 &&
        IsSavedFrameName(Relative.filename(), Counts[Channel(Relative.parent_path())]))
      return TSavePlace::spWrittenFile;
    return Carried(Relative);
  };
  Layout.OwnFile = [=](const fs::path& Relative) {
    const auto Parts = std::distance(Relative.begin(), Relative.end());
    return Relative == kTrainFileName || Relative == "L.tif" || Relative == "R.tif" ||
           (Parts == 2 && Channel(Relative.parent_path()) >= 0 &&
            IsSavedFrameName(Relative.filename(), -1));
  };
  return Layout;
}

}  // namespace

std::vector<uint16_t> FrameSamples(const T320x240x16bit& Frame) {
  std::vector<uint16_t> S(kFramePixels);
  for (int y = 0; y < kFrameHeight; ++y)  // picture line y is frame row 239 - y
    std::copy_n(Frame.data() + (kFrameHeight - 1 - y) * kFrameWidth, kFrameWidth,
                S.data() + y * kFrameWidth);
  return S;
}

void SamplesToFrame(const std::vector<uint16_t>& Samples, T320x240x16bit& Frame) {
  for (int y = 0; y < kFrameHeight; ++y)
    std::copy_n(Samples.data() + y * kFrameWidth, kFrameWidth,
                Frame.data() + (kFrameHeight - 1 - y) * kFrameWidth);
}

std::optional<std::string> SaveTrainRefusal(const TPipelineController& C) {
  if (C.WorkersAlive()) return "Saving refused: the workers of the run are still running";
  for (int c = 0; c < 2; ++c)
    if (!C.StageSucceeded(c, stEmul) || !C.Task[c].Video)
      return "Saving refused: there is no train to save";
  if (!C.GroundTruth()) return "Saving refused: a recording has no ground truth to describe";
  return std::nullopt;
}

void SaveTrain(const fs::path& Dir, const TPipelineController& C, TTrainFormat Format,
               const TSaveProgress& Progress) {
  if (const std::optional<std::string> Refusal = SaveTrainRefusal(C))
    throw std::runtime_error(*Refusal);
  const std::array<int, 2> Counts = {C.Task[0].Video->Count(), C.Task[1].Video->Count()};
  const auto Replaced = std::make_shared<std::optional<TReplacedTrain>>();
  TFolderSave Save(Dir, TrainLayout(Format, Counts, Replaced));
  *Replaced = SavedTrainIn(Save.Target());
  CheckSaveDestination(Save.Target(), Counts, Format, *Replaced);
  // Steps: the carrying, every file, the flush, the swap and the old train's removal.
  const int Files = (Format == TTrainFormat::tfPng ? Counts[0] + Counts[1] : 2) + 1;
  const int Total = Files + 4;
  int Done = 0;
  std::mutex StepLock;
  const auto Step = [&] {
    const std::lock_guard<std::mutex> Guard(StepLock);
    if (Progress) Progress(++Done, Total);
  };
  Save.Begin();
  Step();
  if (Format == TTrainFormat::tfPng) {
    // Every frame is compressed and written on its own, over every core (nothing else runs
    // while a train is saved); a fault names the first file in order that has one.
    ShareWorkInOrder(Counts[0] + Counts[1], ProcessCores(), [&](int Item, int) {
      const int c = Item < Counts[0] ? 0 : 1;
      const int i = Item - (c == 0 ? 0 : Counts[0]);
      Save.Write(fs::path(kChannelFolders[c]) / FrameFileName(i),
                 EncodePng16(kFrameWidth, kFrameHeight, TopLine(*C.Task[c].Video->GetPFrame(i)),
                             -kFrameWidth));
      Step();
    });
  }
  for (int c = 0; c < 2 && Format == TTrainFormat::tfTiff; ++c) {
    const TVideo& Video = *C.Task[c].Video;
    Save.Write(std::string(kChannelFolders[c]) + ".tif",
               EncodeTiff16(
                   kFrameWidth, kFrameHeight, Video.Count(),
                   [&](int Page) { return TopLine(*Video.GetPFrame(Page)); }, -kFrameWidth));
    Step();
  }
  Save.Write(kTrainFileName, JsonText(TrainDocument(C)) + "\n");
  Step();
  Save.Flush();
  Step();
  Save.Swap();
  Step();
  Save.RemoveOld();
  Step();
}

namespace {

TLoadedTrain ReadTrain(const fs::path& Dir, const TMemoryReaders& Readers,
                       const TLoadProgress& Progress) {
  std::error_code Ec;
  if (!fs::is_directory(Dir, Ec)) Refuse(Dir, "is not a folder");
  TLoadedTrain Train;
  // The description's parse and the frames are admitted against the same room.
  const TMemoryRoom Room = AvailableMemory(Readers);
  const fs::path Description = Dir / kTrainFileName;
  std::array<int, 2> Described{};
  if (fs::exists(Description, Ec)) Described = ReadTrainDescription(Description, Room, Train);
  // A channel's TIFF claims its own page count: its pages are walked, and the walk ends once
  // they are more than the whole room could hold, before a frame is allocated.
  const uint64_t MaxFrames = Room.Known ? Room.Bytes / kFrameBytes : uint64_t(kMaxFrameCount);
  std::array<TChannelFrames, 2> Frames;
  for (int c = 0; c < 2; ++c) {
    Frames[c] = FindChannelFrames(
        Dir, c, static_cast<int>(std::min<uint64_t>(MaxFrames, kMaxFrameCount - 1)));
    if (Frames[c].BeyondMemory)
      Refuse(Frames[c].Pages,
             Format("holds more than %d frames, more than the %s MB available (%s) can hold",
                    Frames[c].Count - 1, MegabytesText(Room.Bytes).c_str(), Room.Limit.c_str()));
    if (Train.GroundTruth && Frames[c].Count != Described[c])
      Refuse(Description, Format("describes %d frames of channel %s, the folder holds %d",
                                 Described[c], kChannelFolders[c], Frames[c].Count));
  }
  if (!Train.GroundTruth) {
    // Both cameras film one passage: channels of different lengths are not one recording (a
    // save that was cut short left such folders before saves were put in place whole).
    if (Frames[0].Count != Frames[1].Count)
      Refuse(Dir, Format("is a recording (no %s) whose channels hold different numbers of "
                         "frames: L %d, R %d",
                         kTrainFileName, Frames[0].Count, Frames[1].Count));
    // The workbench's own rail line and diameter.
    Train.RailLine = kRailLine;
    Train.Diameter = kDiameter;
  }
  const uint64_t Bytes =
      (static_cast<uint64_t>(Frames[0].Count) + static_cast<uint64_t>(Frames[1].Count)) *
      kFrameBytes;
  if (const auto Refusal = MemoryRefusal(Bytes, 0, Room, "Opened train")) Refuse(Dir, *Refusal);
  std::array<std::unique_ptr<TVideo>, 2> Videos = ReadFrames(Frames, Progress);
  for (int c = 0; c < 2; ++c) Train.Channel[c].Video = std::move(Videos[c]);
  return Train;
}

}  // namespace

TLoadedTrain LoadTrain(const fs::path& Dir, const TMemoryReaders& Readers,
                       const TLoadProgress& Progress) {
  try {
    return ReadTrain(Dir, Readers, Progress);
  } catch (const std::bad_alloc&) {
    // Memory taken by others after the admission: a refusal like any other, never an abort.
    Refuse(Dir, "cannot be opened: the memory ran out while it was read");
  }
}

}  // namespace orvo
