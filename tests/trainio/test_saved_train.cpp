// Folders of frames: a saved train and a recording are read back exactly, and every bad folder is
// refused with the file at fault named.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "trainio/json_document.h"
#include "trainio/png_file.h"
#include "trainio/folder_save.h"
#include "trainio/saved_train.h"
#include "pipeline/stage_factory.h"
#include "trainio/tiff_file.h"
#include "trainio/tiff_test_writer.h"
#include "shell/file_access.h"
#include "shell/text_format.h"
#include "support/read_text.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using testing::TTiffLayout;
using testing::WriteTestTiff;

// Frame i of channel c: a ramp that differs in every pixel, frame and channel, with levels
// above 255 so that every bit of a sample counts.
std::vector<uint16_t> Samples(int c, int i) {
  std::vector<uint16_t> S(kFramePixels);
  for (size_t p = 0; p < S.size(); ++p)
    S[p] = static_cast<uint16_t>(p * 7 + static_cast<size_t>(i) * 1000 + static_cast<size_t>(c) * 30000);
  return S;
}

const char* const kWheel =
    "{\"X\":442.5,\"Y\":159,\"R\":30.5,\"Xdelta\":0,\"Rect\":[412,128,473,190],\"car\":1,"
    "\"axel\":1,\"wagtype\":0,\"Frame\":0,\"FrameStart\":0,\"FrameStop\":0,"
    "\"NonUniformRollStock\":0,\"BuksaTemp\":131.5,\"WheelTemp\":120.5,\"TormozTemp\":0}";

std::string TrainJson(int FramesL, int FramesR) {
  auto Channel = [](int c, int Frames) {
    return "{\"channel\":" + std::to_string(c) + ",\"letter\":\"" + (c ? "R" : "L") +
           "\",\"seed\":" + std::to_string(40 + c) + ",\"FramesCount\":" + std::to_string(Frames) +
           ",\"ideal\":[" + kWheel + "],\"TrueTravel\":[],\"faults\":[{\"side\":" +
           std::to_string(c) + ",\"train_axle\":2,\"part\":1,\"delta\":30}]}";
  };
  return "{\"format\":\"orvo-train\",\"version\":1,\"speed\":9,\"wagons\":3,\"RailLine\":50,"
         "\"Diameter\":60,\"scene\":{\"Noise\":0,\"FixedPattern\":0,\"Blur\":1.5,\"Smear\":0,"
         "\"UnevenHeat\":0,\"RailRows\":0,\"RailLevel\":0,\"SpeedEnd\":0,\"Faults\":[],"
         "\"FaultRate\":0,\"FaultDeltaMin\":0,\"FaultDeltaMax\":0},\"channels\":[" +
         Channel(0, FramesL) + "," + Channel(1, FramesR) + "]}";
}

// What a child process writes into the pipe Handle until it ends; Handle is closed.
std::string ReadToTheEnd(int Handle) {
  std::string Bytes;
  char Buffer[512];
  for (ssize_t N; (N = ::read(Handle, Buffer, sizeof Buffer)) > 0;)
    Bytes.append(Buffer, static_cast<size_t>(N));
  ::close(Handle);
  return Bytes;
}

// A system with only Kilobytes of memory available.
TMemoryReaders SystemWith(int Kilobytes) {
  TMemoryReaders R;
  R.ReadText = [Kilobytes](const std::string& Path) -> std::optional<std::string> {
    if (Path == "/proc/meminfo")
      return "MemTotal: 4096 kB\nMemAvailable: " + std::to_string(Kilobytes) + " kB\n";
    return std::nullopt;
  };
  R.SoftLimit = [](int) -> std::optional<uint64_t> { return std::nullopt; };
  return R;
}

class SavedTrain : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-train-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    for (int c = 0; c < 2; ++c) {
      fs::create_directories(Dir / kFolder[c]);
      for (int i = 0; i < kFrames[c]; ++i) WriteFrame(c, i, EncodePng16(320, 240, Samples(c, i)));
    }
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path FramePath(int c, int i) const {
    char Name[16];
    std::snprintf(Name, sizeof Name, "%06d.png", i);
    return Dir / kFolder[c] / Name;
  }
  void WriteFrame(int c, int i, const std::string& Bytes) const {
    std::ofstream(FramePath(c, i), std::ios::binary) << Bytes;
  }
  void WriteText(const fs::path& P, const std::string& Text) const {
    std::ofstream(P, std::ios::binary) << Text;
  }
  // LoadTrain refuses; its message names Where.
  void ExpectRefused(const fs::path& Where, const char* Case,
                     const TMemoryReaders& Readers = SystemMemoryReaders(), const char* Says = "") {
    try {
      LoadTrain(Dir, Readers);
      ADD_FAILURE() << Case << ": the folder was read";
    } catch (const std::runtime_error& E) {
      const std::string What = E.what();
      EXPECT_NE(What.find(Where.string()), std::string::npos) << Case << ": " << What;
      EXPECT_NE(What.find(Says), std::string::npos) << Case << ": " << What;
    }
  }
  // The same frames as one multi-page TIFF a channel (L.tif, R.tif), as the workbench writes it.
  void KeepAsTiffPages() const {
    for (int c = 0; c < 2; ++c) {
      fs::remove_all(Dir / kFolder[c]);
      WriteTiff16(PagesPath(c), 320, 240, kFrames[c],
                  [c](int i, std::vector<uint16_t>& S) { S = Samples(c, i); });
    }
  }
  // The same frames as one TIFF file a frame (L/000000.tif, ...), as another program writes it.
  void KeepAsTiffFiles(TTiffLayout Layout = {}) const {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kFrames[c]; ++i) {
        fs::remove(FramePath(c, i));
        WriteTestTiff(TiffPath(c, i), Layout, [S = Samples(c, i)](int, size_t p) { return S[p]; });
      }
  }
  fs::path PagesPath(int c) const { return Dir / (std::string(kFolder[c]) + ".tif"); }
  fs::path TiffPath(int c, int i) const {
    return fs::path(FramePath(c, i)).replace_extension(".tif");
  }
  void ExpectFramesRead() const {
    const TLoadedTrain T = LoadTrain(Dir);
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(T.Channel[c].Video->Count(), kFrames[c]);
      for (int i = 0; i < kFrames[c]; ++i)
        EXPECT_EQ(FrameSamples(*T.Channel[c].Video->GetPFrame(i)), Samples(c, i)) << c << " " << i;
    }
  }
  static constexpr const char* kFolder[2] = {"L", "R"};
  static constexpr int kFrames[2] = {3, 3};
  fs::path Dir;
};

TEST_F(SavedTrain, ARecordingIsReadSampleForSampleWithNoGroundTruth) {
  const TLoadedTrain T = LoadTrain(Dir);
  EXPECT_FALSE(T.GroundTruth);
  EXPECT_EQ(T.RailLine, kRailLine);
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(T.Channel[c].Video->Count(), kFrames[c]);
    EXPECT_TRUE(T.Channel[c].Ideal.empty());
    for (int i = 0; i < kFrames[c]; ++i) {
      const T320x240x16bit& F = *T.Channel[c].Video->GetPFrame(i);
      EXPECT_EQ(FrameSamples(F), Samples(c, i)) << c << " " << i;
      EXPECT_EQ(F[239 * 320], Samples(c, i)[0]);  // the file's top line is frame row 239
    }
  }
}

TEST_F(SavedTrain, TrainJsonGivesTheGroundTruth) {
  fs::remove(FramePath(1, 2));  // a saved train's channels may differ in length
  WriteText(Dir / "train.json", TrainJson(3, 2));
  const TLoadedTrain T = LoadTrain(Dir);
  EXPECT_TRUE(T.GroundTruth);
  EXPECT_EQ(T.Speed, 9);
  EXPECT_EQ(T.Wagons, 3);
  EXPECT_EQ(T.Seeds, (std::array<uint32_t, 2>{40, 41}));
  EXPECT_EQ(T.Scene.Blur, 1.5);
  ASSERT_EQ(T.Channel[1].Ideal.size(), 1u);
  EXPECT_EQ(T.Channel[1].Ideal[0].X, 442.5);
  EXPECT_EQ(T.Channel[1].Ideal[0].Rect, (TRect{412, 128, 473, 190}));
  ASSERT_EQ(T.Channel[1].InjectedFaults.size(), 1u);
  EXPECT_EQ(T.Channel[1].InjectedFaults[0].Part, fpWheel);
  EXPECT_EQ(T.Channel[1].Video->Count(), 2);
}

TEST_F(SavedTrain, EveryBadFolderIsRefusedNamingTheFile) {
  const std::string Good = EncodePng16(320, 240, Samples(0, 1));
  struct TCase {
    const char* Name;
    std::function<fs::path()> Spoil;  // spoils the folder, returns the file to be named
    const char* Says = "";            // part of the reason
  };
  const TCase Cases[] = {
      {"another size", [&] { WriteFrame(0, 1, EncodePng16(320, 239, std::vector<uint16_t>(320 * 239))); return FramePath(0, 1); }},
      {"8-bit frame", [&] { WriteFrame(0, 1, EncodePng(320, 240, false, std::vector<uint8_t>(kFramePixels))); return FramePath(0, 1); }},
      {"colour frame", [&] { WriteFrame(1, 0, EncodePng(320, 240, true, std::vector<uint8_t>(3 * kFramePixels))); return FramePath(1, 0); }},
      {"truncated frame", [&] { WriteFrame(0, 2, Good.substr(0, Good.size() / 3)); return FramePath(0, 2); }},
      {"corrupt frame", [&] { std::string B = Good; B[B.size() / 2] ^= 0x41; WriteFrame(1, 1, B); return FramePath(1, 1); }},
      {"gap", [&] { fs::remove(FramePath(0, 1)); return FramePath(0, 1); }},
      {"no right channel", [&] { fs::remove_all(Dir / "R"); return Dir / "R"; }},
      {"a recording's channels of different lengths", [&] { fs::remove(FramePath(1, 2)); return Dir; }, "is a recording (no train.json) whose channels hold different numbers of frames: L 3, R 2"},
      {"train.json does not parse", [&] { WriteText(Dir / "train.json", TrainJson(3, 3).substr(0, 80)); return Dir / "train.json"; }},
      {"train.json counts more frames", [&] { WriteText(Dir / "train.json", TrainJson(3, 5)); return Dir / "train.json"; }, "describes 5 frames of channel R, the folder holds 3"},
      {"train.json counts fewer frames", [&] { WriteText(Dir / "train.json", TrainJson(3, 2)); return Dir / "train.json"; }, "describes 2 frames of channel R, the folder holds 3"},
      {"train.json names a member twice", [&] { std::string J = TrainJson(3, 3); J.insert(J.rfind('}'), ",\"speed\":30"); WriteText(Dir / "train.json", J); return Dir / "train.json"; }, "\"speed\" is given twice in one object"},
      {"train.json goes on after a NUL", [&] { WriteText(Dir / "train.json", TrainJson(3, 3) + std::string(1, '\0') + "{"); return Dir / "train.json"; }, "a NUL byte at byte"},
      {"train.json lacks a member", [&] { std::string J = TrainJson(3, 3); J.replace(J.find("\"wagons\""), 8, "\"wagon\""); WriteText(Dir / "train.json", J); return Dir / "train.json"; }},
      {"train.json too large", [&] { WriteText(Dir / "train.json", TrainJson(3, 3) + std::string(kMaxTrainFileBytes, ' ')); return Dir / "train.json"; }, "larger than 8 MiB"},
      {"train.json nested too deep", [&] { std::string J = TrainJson(3, 3); J.insert(1, "\"note\":" + std::string(17, '[') + std::string(17, ']') + ","); WriteText(Dir / "train.json", J); return Dir / "train.json"; }, "nests lists and objects more than 16 deep"},
  };
  for (const TCase& C : Cases) {
    TearDown();
    SetUp();
    ExpectRefused(C.Spoil(), C.Name, SystemMemoryReaders(), C.Says);
  }
  // More frames than memory admits: a system with 1 MB available.
  TearDown();
  SetUp();
  ExpectRefused(Dir, "memory", SystemWith(1024));
}

TEST_F(SavedTrain, TiffFramesAndPagesAreReadSampleForSample) {
  KeepAsTiffPages();
  ExpectFramesRead();
  WriteText(Dir / "train.json", TrainJson(3, 3));  // a saved train kept as TIFF pages
  EXPECT_TRUE(LoadTrain(Dir).GroundTruth);
  fs::remove(Dir / "train.json");
  TearDown();
  SetUp();
  KeepAsTiffFiles({.Compression = COMPRESSION_LZW, .BigEndian = true});
  ExpectFramesRead();
}

TEST_F(SavedTrain, EveryBadTiffIsRefusedNamingTheFile) {
  const auto Value = [](int, size_t p) { return static_cast<uint32_t>(p * 3); };
  const struct {
    const char* Name;
    std::function<fs::path()> Spoil;  // spoils the folder kept as TIFF pages, returns the file
    const char* Says;                 // part of the reason
  } Cases[] = {
      {"a page of another size", [&] { WriteTestTiff(PagesPath(0), {.Height = 239, .Pages = 3}, Value); return PagesPath(0); }, "page 0 is 320 x 239; frames are 320 x 240"},
      {"an 8-bit page", [&] { WriteTestTiff(PagesPath(1), {.Pages = 2, .Bits = 8}, Value); return PagesPath(1); }, "page 0 has 8-bit samples"},
      {"a colour page", [&] { WriteTestTiff(PagesPath(1), {.Pages = 2, .Samples = 3, .Photometric = PHOTOMETRIC_RGB}, Value); return PagesPath(1); }, "is a colour picture"},
      {"a palette page", [&] { WriteTestTiff(PagesPath(1), {.Bits = 8, .Photometric = PHOTOMETRIC_PALETTE}, Value); return PagesPath(1); }, "is a colour picture"},
      {"two samples a pixel", [&] { WriteTestTiff(PagesPath(0), {.Samples = 2}, Value); return PagesPath(0); }, "has 2 samples a pixel"},
      {"min-is-white", [&] { WriteTestTiff(PagesPath(0), {.Photometric = PHOTOMETRIC_MINISWHITE}, Value); return PagesPath(0); }, "min-is-white"},
      {"signed samples", [&] { WriteTestTiff(PagesPath(0), {.SampleFormat = SAMPLEFORMAT_INT}, Value); return PagesPath(0); }, "signed samples"},
      {"tiled", [&] { WriteTestTiff(PagesPath(0), {.Pages = 3, .Tiled = true}, Value); return PagesPath(0); }, "is tiled"},
      {"bottom line first", [&] { WriteTestTiff(PagesPath(0), {.Orientation = ORIENTATION_BOTLEFT}, Value); return PagesPath(0); }, "orientation 4"},
      {"not a TIFF", [&] { WriteText(PagesPath(0), "II*\0 not quite"); return PagesPath(0); }, ""},
      {"truncated", [&] { std::string B; ReadBoundedFile(PagesPath(0), 1 << 20, B, B); WriteText(PagesPath(0), B.substr(0, B.size() / 2)); return PagesPath(0); }, ""},
      {"corrupt strip", [&] { std::string B, Why; ReadBoundedFile(PagesPath(1), 1 << 20, B, Why); for (size_t i = 8; i < 800; ++i) B[i] ^= 0x5A; WriteText(PagesPath(1), B); return PagesPath(1); }, "page 0: "},
      {"fewer pages than train.json says", [&] { WriteText(Dir / "train.json", TrainJson(4, 3)); return Dir / "train.json"; }, "describes 4 frames of channel L, the folder holds 3"},
      {"more pages than train.json says", [&] { WriteText(Dir / "train.json", TrainJson(3, 2)); return Dir / "train.json"; }, "describes 2 frames of channel R, the folder holds 3"},
      {"pages and a folder", [&] { fs::create_directories(Dir / "R"); return PagesPath(1); }, "both hold channel R's frames"},
      {"pages twice", [&] { fs::copy_file(PagesPath(0), Dir / "L.tiff"); return PagesPath(0); }, "both hold channel L's frames"},
  };
  for (const auto& C : Cases) {
    TearDown();
    SetUp();
    KeepAsTiffPages();
    ExpectRefused(C.Spoil(), C.Name, SystemMemoryReaders(), C.Says);
  }
  const struct {
    const char* Name;
    std::function<fs::path()> Spoil;  // spoils the folder kept as one TIFF a frame
    const char* Says;
  } FileCases[] = {
      {"a gap", [&] { fs::remove(TiffPath(1, 0)); return TiffPath(1, 0); }, "is missing"},
      {"PNG and TIFF frames", [&] { WriteFrame(0, 3, EncodePng16(320, 240, Samples(0, 3))); return Dir / "L"; }, "both PNG and TIFF"},
      {"a frame file of two pages", [&] { WriteTestTiff(TiffPath(0, 1), {.Pages = 2}, Value); return TiffPath(0, 1); }, "more than one page"},
      {"a frame of another size", [&] { WriteTestTiff(TiffPath(0, 2), {.Width = 640}, Value); return TiffPath(0, 2); }, "is 640 x 240"},
  };
  for (const auto& C : FileCases) {
    TearDown();
    SetUp();
    KeepAsTiffFiles();
    ExpectRefused(C.Spoil(), C.Name, SystemMemoryReaders(), C.Says);
  }
}

// A long train is read over every core: PNG frames one at a time, a channel's TIFF pages in runs
// of consecutive pages, each run by its own reader sent to its first page; every frame is read
// to its place. A fault is told for the first frame in file order that has one, though frames
// after it (here two, later in L and in R) fail too and may be met first.
TEST_F(SavedTrain, ManyFramesAreReadInParallelAndTheFirstFaultInOrderIsTold) {
  constexpr int kMany = 150;  // three runs of pages a channel
  const auto Check = [&](const char* Case) {
    const TLoadedTrain T = LoadTrain(Dir);
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(T.Channel[c].Video->Count(), kMany) << Case;
      for (int i = 0; i < kMany; ++i)
        ASSERT_EQ(FrameSamples(*T.Channel[c].Video->GetPFrame(i)), Samples(c, i)) << Case << c << i;
    }
  };
  // Flips a byte inside the compressed rows of frame i of channel c's multi-page file.
  const auto SpoilPage = [&](int c, int i) {
    TIFF* T = TIFFOpen(PagesPath(c).c_str(), "r");
    TIFFSetDirectory(T, static_cast<tdir_t>(i));
    const uint64_t At = TIFFGetStrileOffset(T, 0) + TIFFGetStrileByteCount(T, 0) / 2;
    TIFFClose(T);
    std::fstream F(PagesPath(c), std::ios::in | std::ios::out | std::ios::binary);
    F.seekg(static_cast<std::streamoff>(At));
    const char Byte = static_cast<char>(F.get() ^ 0x5A);
    F.seekp(static_cast<std::streamoff>(At));
    F.put(Byte);
  };
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kMany; ++i) WriteFrame(c, i, EncodePng16(320, 240, Samples(c, i)));
  Check("PNG");
  for (const int i : {140, 77}) WriteFrame(0, i, "broken");
  WriteFrame(1, 5, "broken");
  ExpectRefused(FramePath(0, 77), "PNG", SystemMemoryReaders(), "000077.png: not a PNG file");
  for (int c = 0; c < 2; ++c) {
    fs::remove_all(Dir / kFolder[c]);
    WriteTiff16(PagesPath(c), 320, 240, kMany,
                [c](int i, std::vector<uint16_t>& S) { S = Samples(c, i); });
  }
  Check("TIFF pages");
  for (const auto& [c, i] : {std::pair{0, 140}, {0, 100}, {1, 3}}) SpoilPage(c, i);
  ExpectRefused(PagesPath(0), "TIFF pages", SystemMemoryReaders(), "page 100: ");
}

// The opening's progress (the window's "files" bar) hears of every frame once, one report at a
// time, over files and runs of pages read in parallel, and a report that throws ends the opening
// with its error.
TEST_F(SavedTrain, TheProgressOfAnOpeningCountsEveryFrameOnceAndCanEndIt) {
  constexpr int kMany = 150;
  const auto Reports = [&](const char* Case) {
    std::vector<int> Done;
    std::atomic<bool> Inside{false}, Overlapped{false};
    const TLoadedTrain T = LoadTrain(Dir, SystemMemoryReaders(), [&](int D, int Total) {
      if (Inside.exchange(true)) Overlapped = true;
      EXPECT_EQ(Total, 2 * kMany) << Case;
      Done.push_back(D);
      Inside = false;
    });
    EXPECT_FALSE(Overlapped) << Case;
    ASSERT_FALSE(Done.empty()) << Case;
    EXPECT_TRUE(std::is_sorted(Done.begin(), Done.end()) &&
                std::adjacent_find(Done.begin(), Done.end()) == Done.end())
        << Case;
    EXPECT_EQ(Done.back(), 2 * kMany) << Case;
    EXPECT_EQ(T.Channel[1].Video->Count(), kMany) << Case;
  };
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kMany; ++i) WriteFrame(c, i, EncodePng16(320, 240, Samples(c, i)));
  Reports("PNG");
  EXPECT_THROW(
      {
        try {
          LoadTrain(Dir, SystemMemoryReaders(), [](int D, int) {
            if (D > 10) throw std::runtime_error("asked to stop");
          });
        } catch (const std::runtime_error& E) {
          EXPECT_STREQ(E.what(), "asked to stop");
          throw;
        }
      },
      std::runtime_error);
  for (int c = 0; c < 2; ++c) {
    fs::remove_all(Dir / kFolder[c]);
    WriteTiff16(PagesPath(c), 320, 240, kMany,
                [c](int i, std::vector<uint16_t>& S) { S = Samples(c, i); });
  }
  Reports("TIFF pages");
}

TEST_F(SavedTrain, PagesBeyondMemoryAreRefusedBeforeTheyAreRead) {
  KeepAsTiffPages();
  // 1 MB: the pages are counted (6 frames), the train as a whole does not fit.
  ExpectRefused(Dir, "whole train", SystemWith(1024), "needs");
  // 300 kB hold two frames at most: the walk through L.tif's three pages stops there.
  ExpectRefused(PagesPath(0), "pages", SystemWith(300), "holds more than 2 frames, more than the 0 MB available");
}

// Every integer of train.json is read into a field of 32 bits or fewer: a value the field cannot
// keep is refused with the field named, never wrapped ([2^40, -2^40, 0, 0] once read as a Rect
// of zeros), and the limits of a 32-bit field read back exactly.
TEST_F(SavedTrain, IntegersBeyondTheirFieldAreRefusedByName) {
  TJson Doc = ParseJson(TrainJson(3, 3), "train.json");
  Doc["channels"][1]["TrueTravel"] = {0, -1, -2};
  Doc["scene"]["Faults"] = TJson::parse(R"([{"side":0,"train_axle":1,"part":0,"delta":40}])");
  const char* const Fields[] = {
      "/speed", "/wagons", "/RailLine", "/Diameter", "/scene/RailRows", "/scene/RailLevel",
      "/scene/SpeedEnd", "/scene/FaultDeltaMin", "/scene/FaultDeltaMax",
      "/scene/Faults/0/side", "/scene/Faults/0/train_axle", "/scene/Faults/0/part",
      "/scene/Faults/0/delta", "/channels/0/seed", "/channels/1/FramesCount",
      "/channels/0/ideal/0/Rect/0", "/channels/0/ideal/0/Rect/1", "/channels/0/ideal/0/Rect/2",
      "/channels/1/ideal/0/Rect/3", "/channels/0/ideal/0/car", "/channels/0/ideal/0/axel",
      "/channels/0/ideal/0/wagtype", "/channels/1/ideal/0/Frame",
      "/channels/1/ideal/0/FrameStart", "/channels/1/ideal/0/FrameStop",
      "/channels/1/TrueTravel/2", "/channels/0/faults/0/side",
      "/channels/0/faults/0/train_axle", "/channels/1/faults/0/part",
      "/channels/1/faults/0/delta"};
  // "channels[0].ideal[0].Rect[0]" for "/channels/0/ideal/0/Rect/0", as the refusal names it.
  const auto NameOf = [](const std::string& Pointer) {
    std::string Name;
    for (size_t At = 1; At < Pointer.size();) {
      const size_t End = std::min(Pointer.find('/', At), Pointer.size());
      const std::string Part = Pointer.substr(At, End - At);
      Name += std::isdigit(static_cast<unsigned char>(Part[0])) ? "[" + Part + "]"
                                                               : (Name.empty() ? "" : ".") + Part;
      At = End + 1;
    }
    return Name;
  };
  const TJson Beyond[] = {TJson(int64_t(1) << 40), TJson(-(int64_t(1) << 40)),
                          TJson(uint64_t(1) << 63), TJson(~uint64_t(0)),
                          TJson(int64_t(4294967296))};
  for (const char* Field : Fields)
    for (const TJson& Value : Beyond) {
      TJson Spoilt = Doc;
      Spoilt[TJson::json_pointer(Field)] = Value;
      WriteText(Dir / "train.json", JsonText(Spoilt));
      ExpectRefused(Dir / "train.json", Field, SystemMemoryReaders(),
                    (NameOf(Field) + " is " + Value.dump() + ", outside ").c_str());
    }
  TJson Edges = Doc;
  Edges["channels"][0]["ideal"][0]["Rect"] = {2147483647, -2147483648LL, 0, -1};
  Edges["channels"][1]["TrueTravel"] = {-2147483648LL, 2147483647, 0};
  Edges["channels"][0]["seed"] = 4294967295u;
  WriteText(Dir / "train.json", JsonText(Edges));
  const TLoadedTrain T = LoadTrain(Dir);
  EXPECT_EQ(T.Channel[0].Ideal[0].Rect, (TRect{2147483647, -2147483647 - 1, 0, -1}));
  EXPECT_EQ(T.Channel[1].TrueTravel, (std::vector<int32_t>{-2147483647 - 1, 2147483647, 0}));
  EXPECT_EQ(T.Seeds[0], 4294967295u);
}

// Parsing train.json is admitted against the room like the frames: 40 bytes a byte of the file
// beside the system's reserve. 600 MB hold the frames and a description of 27 kB, not one of
// 3 MB (132 MB to parse).
TEST_F(SavedTrain, TheParseOfTrainJsonIsAdmittedAgainstTheRoom) {
  WriteText(Dir / "train.json", TrainJson(3, 3));
  EXPECT_TRUE(LoadTrain(Dir, SystemWith(600 << 10)).GroundTruth);
  WriteText(Dir / "train.json", TrainJson(3, 3) + std::string(3 << 20, ' '));
  ExpectRefused(Dir / "train.json", "parse", SystemWith(600 << 10),
                "needs 632 MB to be read, 600 MB available (system memory)");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Memory that runs out while the frames are read (taken by others after the admission) is a
// refusal with a message, never an abort. The test runs itself again as a new process (whose
// heap has no free room left by earlier tests), which reads the folder under an address-space
// limit just above what it uses while its readers claim plenty of room. (The sanitizers reserve
// more address space than such a limit allows.)
TEST_F(SavedTrain, MemoryThatRunsOutWhileReadingIsARefusal) {
  if (const char* Folder = std::getenv("ORVO_TEST_LOAD_UNDER_LIMIT")) {  // the new process
    std::ifstream Status("/proc/self/status");
    uint64_t VmSize = 0;
    for (std::string Line; std::getline(Status, Line);)
      if (Line.rfind("VmSize:", 0) == 0) VmSize = std::stoull(Line.substr(7)) << 10;
    const rlimit Limit{VmSize + (64 << 10), RLIM_INFINITY};
    std::string Said = "read";
    if (VmSize == 0 || ::setrlimit(RLIMIT_AS, &Limit) != 0) Said = "no limit";
    try {
      LoadTrain(Folder, SystemWith(64 << 20));
    } catch (const std::runtime_error& E) {
      Said = E.what();
    } catch (...) {
      Said = "another exception";
    }
    std::fprintf(stderr, "\nloading said: %s\n", Said.c_str());
    std::fflush(stderr);
    TearDown();  // the new process's own fixture folder
    ::_exit(0);
  }
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    ::dup2(Pipe[1], 2);
    ::setenv("ORVO_TEST_LOAD_UNDER_LIMIT", Dir.c_str(), 1);
    ::execl("/proc/self/exe", "test", "--gtest_filter=SavedTrain.MemoryThatRunsOutWhileReadingIsARefusal",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(Pipe[1]);
  const std::string Output = ReadToTheEnd(Pipe[0]);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Output;
  EXPECT_NE(Output.find("loading said: " + Dir.string() +
                        ": cannot be opened: the memory ran out while it was read\n"),
            std::string::npos)
      << Output;
}
#endif

// --- saving ---------------------------------------------------------------------------------

// Everything under a folder, entry by entry: kind, inode and content (a file's bytes, a link's
// text, a folder's mode), so that "exactly as it was" can be compared.
std::map<std::string, std::string> Snapshot(const fs::path& Dir) {
  std::map<std::string, std::string> Out;
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Dir, Ec); !Ec && It != fs::end(It);
       It.increment(Ec)) {
    struct stat Info {};
    ::lstat(It->path().c_str(), &Info);
    std::string Entry = std::to_string(Info.st_ino) + " " + std::to_string(Info.st_mode) + " ";
    if (S_ISREG(Info.st_mode)) {
      std::string Bytes, Why;
      ReadBoundedFile(It->path(), 64 << 20, Bytes, Why);
      Entry += Bytes;
    } else if (S_ISLNK(Info.st_mode)) {
      Entry += fs::read_symlink(It->path()).string();
    }
    Out[fs::relative(It->path(), Dir).string()] = Entry;
  }
  return Out;
}

// The entries beside a target that a save leaves: names that carry the save folders' mark.
std::vector<std::string> SaveFoldersBeside(const fs::path& Target) {
  std::vector<std::string> Out;
  for (const fs::directory_entry& E : fs::directory_iterator(Target.parent_path()))
    if (E.path().filename().string().find(kUnfinishedSaveMark) != std::string::npos)
      Out.push_back(E.path().filename().string());
  return Out;
}

// Two trains in two controllers: the old one (3 + 3 frames) and the new one (4 + 3 frames,
// other samples), saved into one folder after the other.
class SavingTrain : public ::testing::Test {
 protected:
  SavingTrain() : Old(Factory, View), New(Factory, View) {
    Dir = fs::temp_directory_path() / ("orvo-saving-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Target = Dir / "train";
    Old.OpenTrain(MadeTrain({3, 3}, 0));
    New.OpenTrain(MadeTrain({4, 3}, 5000));
  }
  ~SavingTrain() override { fs::remove_all(Dir); }
  static TLoadedTrain MadeTrain(std::array<int, 2> Frames, int Offset) {
    TLoadedTrain T;
    T.GroundTruth = true;
    T.Speed = 9;
    T.Wagons = 1;
    T.Seeds = {40, 41};
    T.RailLine = 50;
    T.Diameter = 60;
    for (int c = 0; c < 2; ++c) {
      T.Channel[c].Video = std::make_unique<TVideo>();
      for (int i = 0; i < Frames[c]; ++i) {
        std::vector<uint16_t> S = Samples(c, i);
        for (uint16_t& V : S) V = static_cast<uint16_t>(V + Offset);
        SamplesToFrame(S, *T.Channel[c].Video->AddFrame());
      }
      T.Channel[c].TrueTravel.assign(static_cast<size_t>(Frames[c]), -Offset);
    }
    return T;
  }
  // The folder's train is Expected's, frame for frame and with its true travel.
  static bool Holds(const fs::path& Folder, const TPipelineController& Expected) {
    const TLoadedTrain T = LoadTrain(Folder);
    for (int c = 0; c < 2; ++c) {
      const TVideo& Want = *Expected.Task[c].Video;
      if (T.Channel[c].Video->Count() != Want.Count() ||
          T.Channel[c].TrueTravel != Expected.Task[c].TrueTravel)
        return false;
      for (int i = 0; i < Want.Count(); ++i)
        if (*T.Channel[c].Video->GetPFrame(i) != *Want.GetPFrame(i)) return false;
    }
    return true;
  }
  // The old train saved, with the user's own files beside it.
  void SaveOldWithUsersFiles(TTrainFormat Format = TTrainFormat::tfPng) {
    SaveTrain(Target, Old, Format);
    std::ofstream(Target / "notes.txt") << "the user's notes";
    fs::create_directories(Target / "sub" / "deeper");
    std::ofstream(Target / "sub" / "deeper" / "more.txt") << "more";
    fs::create_symlink("notes.txt", Target / "link");
    if (Format == TTrainFormat::tfPng) std::ofstream(Target / "L" / "readme.txt") << "L's notes";
    fs::permissions(Target, fs::perms(0750));
  }
  TDefaultStageFactory Factory;
  TPipelineView View;
  TPipelineController Old, New;
  fs::path Dir, Target;
};

TEST_F(SavingTrain, ASaveReplacesTheTrainWholeAndCarriesTheUsersFiles) {
  for (const TTrainFormat Format : {TTrainFormat::tfPng, TTrainFormat::tfTiff}) {
    fs::remove_all(Target);
    SaveOldWithUsersFiles(Format);
    const auto Before = Snapshot(Target);
    std::vector<int> Steps;
    SaveTrain(Target, New, Format, [&](int Done, int Total) {
      Steps.push_back(Done);
      EXPECT_EQ(Total, Format == TTrainFormat::tfPng ? 4 + 3 + 1 + 4 : 2 + 1 + 4);
    });
    EXPECT_EQ(Steps.size(), Format == TTrainFormat::tfPng ? 12u : 7u);
    EXPECT_TRUE(Holds(Target, New));
    const auto After = Snapshot(Target);
    // The user's files are the same files (the same inodes), the link says the same, the
    // folder keeps its mode.
    std::vector<std::string> Kept = {"notes.txt", "sub/deeper/more.txt"};
    if (Format == TTrainFormat::tfPng) Kept.push_back("L/readme.txt");
    for (const std::string& Name : Kept) EXPECT_EQ(After.at(Name), Before.at(Name)) << Name;
    EXPECT_EQ(fs::read_symlink(Target / "link"), "notes.txt");
    EXPECT_TRUE(fs::is_directory(Target / "sub" / "deeper"));
    EXPECT_EQ(fs::status(Target).permissions(), fs::perms(0750));
    EXPECT_TRUE(SaveFoldersBeside(Target).empty());
  }
}

// A train saved before is replaced whole, whatever its length and format: its own frames go
// with the old folder (the new train may be shorter, or of the other format), the user's files
// are carried, and the folder opens as the new train alone.
TEST_F(SavingTrain, ATrainSavedBeforeIsReplacedWholeByAShorterOrAnotherFormat) {
  const TTrainFormat Png = TTrainFormat::tfPng, Tiff = TTrainFormat::tfTiff;
  const struct {
    TTrainFormat Before, After;
  } Cases[] = {{Png, Png}, {Png, Tiff}, {Tiff, Png}, {Tiff, Tiff}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(int(C.Before)) + " then " + std::to_string(int(C.After)));
    fs::remove_all(Target);
    SaveTrain(Target, New, C.Before);  // 4 + 3 frames
    std::ofstream(Target / "notes.txt") << "the user's notes";
    SaveTrain(Target, Old, C.After);  // 3 + 3 frames
    EXPECT_TRUE(Holds(Target, Old));
    EXPECT_EQ(ReadText(Target / "notes.txt"), "the user's notes");
    EXPECT_FALSE(fs::exists(Target / "L" / "000003.png"));
    EXPECT_EQ(fs::exists(Target / "L.tif"), C.After == Tiff);
    EXPECT_EQ(fs::exists(Target / "L"), C.After == Png);
    EXPECT_TRUE(SaveFoldersBeside(Target).empty());
  }
  // Frames beside no train of the workbench's (a recording) are never dropped.
  fs::remove_all(Target);
  SaveTrain(Target, New, Png);
  fs::remove(Target / "train.json");
  EXPECT_THROW(SaveTrain(Target, Old, Png), std::runtime_error);
  EXPECT_TRUE(fs::exists(Target / "L" / "000003.png"));
}

// The frames are compressed and written over every core: each PNG file holds exactly the bytes
// that encoding its frame alone gives, each channel's TIFF those of its pages' samples encoded.
TEST_F(SavingTrain, FramesSavedOverEveryCoreAreTheFilesWrittenOneByOne) {
  SaveTrain(Target, New);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < New.Task[c].Video->Count(); ++i) {
      const fs::path File = Target / (c == 0 ? "L" : "R") / Format("%06d.png", i);
      std::ifstream In(File, std::ios::binary);
      const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      EXPECT_EQ(Bytes, EncodePng16(320, 240, FrameSamples(*New.Task[c].Video->GetPFrame(i)))) << File;
    }
  EXPECT_TRUE(Holds(Target, New));
  fs::remove_all(Target);
  SaveTrain(Target, New, TTrainFormat::tfTiff);
  for (int c = 0; c < 2; ++c) {
    std::ifstream In(Target / (c == 0 ? "L.tif" : "R.tif"), std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const TVideo& Video = *New.Task[c].Video;
    EXPECT_EQ(Bytes, EncodeTiff16(320, 240, Video.Count(), [&](int i, std::vector<uint16_t>& S) {
                S = FrameSamples(*Video.GetPFrame(i));
              })) << c;
  }
  EXPECT_TRUE(Holds(Target, New));
}

// A symbolic link given as the folder stays a link: the folder it names gets the new train.
TEST_F(SavingTrain, ASaveThroughALinkReplacesTheFolderItNames) {
  SaveTrain(Target, Old);
  fs::create_directory_symlink("train", Dir / "link");
  SaveTrain(Dir / "link", New);
  EXPECT_TRUE(fs::is_symlink(Dir / "link"));
  EXPECT_TRUE(Holds(Target, New));
  EXPECT_TRUE(SaveFoldersBeside(Target).empty());
}

TEST_F(SavingTrain, EveryRefusalComesBeforeAnythingIsWritten) {
  const auto Fifo = [](const fs::path& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0600), 0); };
  const struct {
    const char* Name;
    TTrainFormat Format;
    std::function<fs::path()> Spoil;  // spoils the old train's folder, returns what is named
    const char* Says;
  } Cases[] = {
      {"train.json blocked by a folder", TTrainFormat::tfPng, [&] { fs::remove(Target / "train.json"); fs::create_directories(Target / "train.json" / "x"); return Target / "train.json"; }, "is a folder; the save writes a file there"},
      {"a frame blocked by a folder", TTrainFormat::tfPng, [&] { fs::remove(Target / "R" / "000001.png"); fs::create_directory(Target / "R" / "000001.png"); return Target / "R" / "000001.png"; }, "is a folder; the save writes a file there"},
      {"L is a file", TTrainFormat::tfPng, [&] { fs::remove_all(Target / "L"); std::ofstream(Target / "L") << "x"; return Target / "L"; }, "is a file; the save writes a folder of frames there"},
      {"the target is a file", TTrainFormat::tfPng, [&] { fs::remove_all(Target); std::ofstream(Target) << "x"; return Target; }, "is a file, not a folder"},
      {"a FIFO among the user's files", TTrainFormat::tfPng, [&] { Fifo(Target / "sub" / "pipe"); return Target / "sub" / "pipe"; }, "is a FIFO and cannot be carried into the new folder"},
      {"frames the save would not replace", TTrainFormat::tfPng, [&] { std::ofstream(Target / "R" / "000003.png") << "x"; return Target / "R" / "000003.png"; }, "holds frames that are not this train's"},
      {"pages into a folder of PNG frames that holds the user's file", TTrainFormat::tfTiff, [&] { return Target / "L"; }, "is a folder of channel L's frames"},
      {"pages beside an empty folder L", TTrainFormat::tfTiff, [&] { fs::remove_all(Target / "L"); fs::remove_all(Target / "R"); fs::create_directory(Target / "L"); return Target / "L"; }, "is a folder of channel L's frames"},
  };
  for (const auto& C : Cases) {
    fs::remove_all(Target);
    SaveOldWithUsersFiles();
    const fs::path Named = C.Spoil();
    const auto Before = Snapshot(Target);
    bool Wrote = false;
    try {
      SaveTrain(Target, New, C.Format, [&](int, int) { Wrote = true; });
      ADD_FAILURE() << C.Name << ": saved";
    } catch (const std::runtime_error& E) {
      const std::string What = E.what();
      EXPECT_EQ(What.find("Saving refused: " + Named.string()), 0u) << C.Name << ": " << What;
      EXPECT_NE(What.find(C.Says), std::string::npos) << C.Name << ": " << What;
    }
    EXPECT_FALSE(Wrote) << C.Name;
    EXPECT_EQ(Snapshot(Target), Before) << C.Name;
    EXPECT_TRUE(SaveFoldersBeside(Target).empty()) << C.Name;
  }
}

// Runs Save in a child process; returns what it said (its error, or "saved"), or "killed" when
// it ended by SIGKILL.
std::string InChild(const std::function<std::string()>& Save) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return "no pipe";
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Pipe[0]);
    std::string Said;
    try {
      Said = Save();
    } catch (const std::exception& E) {
      Said = E.what();
    }
    [[maybe_unused]] const ssize_t N = ::write(Pipe[1], Said.data(), Said.size());
    ::_exit(0);
  }
  ::close(Pipe[1]);
  const std::string Said = ReadToTheEnd(Pipe[0]);
  int Status = 0;
  if (Child < 0 || ::waitpid(Child, &Status, 0) != Child) return "no child";
  if (WIFSIGNALED(Status)) return WTERMSIG(Status) == SIGKILL ? "killed" : "signal";
  return Said;
}

// Killed after every step (the carrying, each file, the flush, the swap, the removal), a save
// leaves the old train exactly as it was or the new train whole, with the user's files; the next
// save removes what the killed one left beside the folder.
TEST_F(SavingTrain, ASaveKilledAtAnyStepLeavesTheOldTrainOrTheNewOneWhole) {
  const int Files = 4 + 3 + 1, Swap = 1 + Files + 2;
  for (int Step = 1; Step <= Files + 4; ++Step) {
    fs::remove_all(Target);
    SaveOldWithUsersFiles();
    const auto Before = Snapshot(Target);
    EXPECT_EQ(InChild([&] {
                SaveTrain(Target, New, TTrainFormat::tfPng, [&](int Done, int) {
                  if (Done == Step) ::raise(SIGKILL);
                });
                return std::string("saved");
              }),
              "killed")
        << Step;
    if (Step < Swap) {
      EXPECT_EQ(Snapshot(Target), Before) << "killed after step " << Step;
    } else {
      EXPECT_TRUE(Holds(Target, New)) << "killed after step " << Step;
      EXPECT_EQ(Snapshot(Target).at("sub/deeper/more.txt"), Before.at("sub/deeper/more.txt"));
    }
    EXPECT_EQ(SaveFoldersBeside(Target).empty(), Step == Files + 4) << Step;
    SaveTrain(Target, New);
    EXPECT_TRUE(Holds(Target, New));
    EXPECT_EQ(Snapshot(Target).at("notes.txt"), Before.at("notes.txt"));
    EXPECT_TRUE(SaveFoldersBeside(Target).empty()) << Step;
  }
  // A new target killed before the rename is not there at all.
  fs::remove_all(Target);
  EXPECT_EQ(InChild([&] {
              SaveTrain(Target, New, TTrainFormat::tfPng, [](int Done, int) {
                if (Done == 3) ::raise(SIGKILL);
              });
              return std::string("saved");
            }),
            "killed");
  EXPECT_FALSE(fs::exists(Target));
}

// A folder beside the target that only looks like a save's leftover keeps whatever is not surely
// a save's own: here a file that is no second link of the target's, and a lookalike name.
TEST_F(SavingTrain, ALeftoverKeepsWhatIsNotSurelyTheSavesOwn) {
  SaveOldWithUsersFiles();
  const fs::path Leftover = Dir / (".train" + std::string(kUnfinishedSaveMark) + "1-0-0");
  fs::create_directories(Leftover / "L");
  std::ofstream(Leftover / "L" / "000000.png") << "a frame of a killed save";
  std::ofstream(Leftover / "train.json") << "{}";
  std::ofstream(Leftover / "mine.txt") << "not a second link";
  fs::create_hard_link(Target / "notes.txt", Leftover / "notes.txt");
  const fs::path Lookalike = Dir / ".train.orvo-unfinished-saves";
  fs::create_directories(Lookalike);
  std::ofstream(Lookalike / "train.json") << "{}";
  SaveTrain(Target, New);
  EXPECT_EQ(Snapshot(Leftover).size(), 1u);
  EXPECT_TRUE(fs::exists(Leftover / "mine.txt"));
  EXPECT_TRUE(fs::exists(Lookalike / "train.json"));
  EXPECT_EQ(ReadText(Target / "notes.txt"), "the user's notes");
}

// A write that fails (a file size limit in a child process, and where this test may mount a
// small tmpfs in its own mount namespace, a full disk) names the file, leaves the folder exactly
// as it was and leaves nothing beside it.
TEST_F(SavingTrain, AFailedWriteLeavesTheFolderAsItWas) {
  SaveOldWithUsersFiles();
  const auto Before = Snapshot(Target);
  const std::string Said = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{1000, RLIM_INFINITY};  // every frame file is larger
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    SaveTrain(Target, New);
    return std::string("saved");
  });
  EXPECT_EQ(Said, "Saving failed: " + (Target / "L" / "000000.png").string() +
                      " cannot be written: File too large; " + Target.string() +
                      " is left as it was");
  EXPECT_EQ(Snapshot(Target), Before);
  EXPECT_TRUE(SaveFoldersBeside(Target).empty());
  EXPECT_TRUE(Holds(Target, Old));
}

TEST_F(SavingTrain, AFullDiskLeavesTheFolderAsItWas) {
  const std::string Said = InChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", Dir.c_str(), "tmpfs", 0, "size=4m") != 0)
      return "cannot mount";
    SaveOldWithUsersFiles();
    const auto Before = Snapshot(Target);
    // The disk filled but for two and a half of the new train's frames.
    const size_t Frame = EncodePng16(320, 240, FrameSamples(*New.Task[0].Video->GetPFrame(0))).size();
    struct statvfs Disk {};
    ::statvfs(Dir.c_str(), &Disk);
    const size_t Free = Disk.f_bavail * Disk.f_frsize;
    if (Free < 3 * Frame) return "disk too small";
    std::ofstream(Dir / "filler", std::ios::binary) << std::string(Free - 5 * Frame / 2, 'x');
    std::string Error = "saved";
    try {
      SaveTrain(Target, New);
    } catch (const std::runtime_error& E) {
      Error = E.what();
    }
    if (Error.find("No space left on device; " + Target.string() + " is left as it was") ==
        std::string::npos)
      return Error;
    if (Snapshot(Target) != Before) return "the folder changed";
    if (!SaveFoldersBeside(Target).empty()) return "a save folder stayed";
    if (!Holds(Target, Old)) return "the old train does not open";
    return "ok";
  });
  if (Said == "cannot mount") GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(Said, "ok");
}

}  // namespace
}  // namespace orvo
