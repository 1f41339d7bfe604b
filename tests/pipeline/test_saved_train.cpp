// Folders of frames: a saved train and a recording are read back exactly, and every bad folder is
// refused with the file at fault named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pipeline/png_file.h"
#include "pipeline/saved_train.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// Frame i of channel c: a ramp that differs in every pixel, frame and channel, with levels
// above 255 so that every bit of a sample counts.
std::vector<uint16_t> Samples(int c, int i) {
  std::vector<uint16_t> S(kFramePixels);
  // The cast keeps the low 16 bits, so the ramp wraps: in frame 0 of channel 0, pixel 9363 gives
  // 65541 - 65536 = 5. Pixel 0 of frame 1 in channel 1 is 31000.
  for (size_t p = 0; p < S.size(); ++p)
    S[p] = static_cast<uint16_t>(p * 7 + static_cast<size_t>(i) * 1000 + static_cast<size_t>(c) * 30000);
  return S;
}

// One wheel whose numbers agree with each other: X 442.5 is the middle of 412 and 473, Y 159 the
// middle of 128 and 190, and R 30.5 half the width of 61.
const char* const kWheel =
    "{\"X\":442.5,\"Y\":159,\"R\":30.5,\"Xdelta\":0,\"Rect\":[412,128,473,190],\"car\":1,"
    "\"axel\":1,\"wagtype\":0,\"Frame\":0,\"FrameStart\":0,\"FrameStop\":0,"
    "\"NonUniformRollStock\":0,\"BuksaTemp\":131.5,\"WheelTemp\":120.5,\"TormozTemp\":0}";

// The text of a train.json with one ideal wheel and one fault per channel. The frame counts are
// parameters so that a test can state counts that differ from the frames in the folder.
std::string TrainJson(int FramesL, int FramesR) {
  // The channel number also sets the seed, 40 or 41, and the side of the fault, so swapped
  // channels would show.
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

// Gives each test a folder of its own with valid frames and no train.json, which is a plain
// recording. A test adds or spoils files before it calls LoadTrain.
class SavedTrain : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-train-" + std::to_string(::getpid()));
    // Clears what an interrupted run may have left; a stray train.json or extra frame would change
    // what LoadTrain sees.
    fs::remove_all(Dir);
    for (int c = 0; c < 2; ++c) {
      fs::create_directories(Dir / kFolder[c]);
      // Three frames on the left and two on the right, so that mixing up the channels' counts is
      // noticed.
      for (int i = 0; i < kFrames[c]; ++i) WriteFrame(c, i, EncodePng16(320, 240, Samples(c, i)));
    }
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path FramePath(int c, int i) const {
    char Name[16];
    // Six digits with leading zeros, as in 000001.png: 10 characters and the terminator fit the 16
    // bytes.
    std::snprintf(Name, sizeof Name, "%06d.png", i);
    return Dir / kFolder[c] / Name;
  }
  void WriteFrame(int c, int i, const std::string& Bytes) const {
    // Opening the stream truncates an existing frame, so a test can overwrite a good one. The
    // temporary closes at the end of the statement, before the folder is read.
    std::ofstream(FramePath(c, i), std::ios::binary) << Bytes;
  }
  void WriteText(const fs::path& P, const std::string& Text) const {
    std::ofstream(P, std::ios::binary) << Text;
  }
  // LoadTrain refuses; its message names Where.
  void ExpectRefused(const fs::path& Where, const char* Case,
                     const TMemoryReaders& Readers = SystemMemoryReaders()) {
    try {
      LoadTrain(Dir, Readers);
      ADD_FAILURE() << Case << ": the folder was read";
    } catch (const std::runtime_error& E) {
      EXPECT_NE(std::string(E.what()).find(Where.string()), std::string::npos)
          << Case << ": " << E.what();
    }
  }
  static constexpr const char* kFolder[2] = {"L", "R"};
  static constexpr int kFrames[2] = {3, 2};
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
      // FrameSamples gives the samples in the file's order, top line first, although the frame
      // itself holds its lines bottom up.
      EXPECT_EQ(FrameSamples(F), Samples(c, i)) << c << " " << i;
      EXPECT_EQ(F[239 * 320], Samples(c, i)[0]);  // the file's top line is frame row 239
    }
  }
}

TEST_F(SavedTrain, TrainJsonGivesTheGroundTruth) {
  // The counts must match the 3 and 2 frames that SetUp wrote; a train.json with other counts is
  // refused.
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
}

TEST_F(SavedTrain, EveryBadFolderIsRefusedNamingTheFile) {
  const std::string Good = EncodePng16(320, 240, Samples(0, 1));
  struct TCase {
    const char* Name;
    std::function<fs::path()> Spoil;  // spoils the folder, returns the file to be named
  };
  // The lambdas only describe the damage; each runs later, on a freshly built folder. For the gap,
  // the file to be named is the missing one, since frame 2 still follows it. The lacking member is
  // made by renaming "wagons", which leaves the JSON well formed, so the refusal comes from the
  // absent name and not from parsing.
  const TCase Cases[] = {
      {"another size", [&] { WriteFrame(0, 1, EncodePng16(320, 239, std::vector<uint16_t>(320 * 239))); return FramePath(0, 1); }},
      {"8-bit frame", [&] { WriteFrame(0, 1, EncodePng(320, 240, false, std::vector<uint8_t>(kFramePixels))); return FramePath(0, 1); }},
      {"colour frame", [&] { WriteFrame(1, 0, EncodePng(320, 240, true, std::vector<uint8_t>(3 * kFramePixels))); return FramePath(1, 0); }},
      {"truncated frame", [&] { WriteFrame(0, 2, Good.substr(0, Good.size() / 3)); return FramePath(0, 2); }},
      {"corrupt frame", [&] { std::string B = Good; B[B.size() / 2] ^= 0x41; WriteFrame(1, 1, B); return FramePath(1, 1); }},
      {"gap", [&] { fs::remove(FramePath(0, 1)); return FramePath(0, 1); }},
      {"no right channel", [&] { fs::remove_all(Dir / "R"); return Dir / "R"; }},
      {"train.json does not parse", [&] { WriteText(Dir / "train.json", TrainJson(3, 2).substr(0, 80)); return Dir / "train.json"; }},
      {"train.json counts other frames", [&] { WriteText(Dir / "train.json", TrainJson(3, 5)); return Dir / "train.json"; }},
      {"train.json lacks a member", [&] { std::string J = TrainJson(3, 2); J.replace(J.find("\"wagons\""), 8, "\"wagon\""); WriteText(Dir / "train.json", J); return Dir / "train.json"; }},
  };
  for (const TCase& C : Cases) {
    // Rebuilding the folder removes the previous case's damage, including its train.json, so each
    // refusal has one cause.
    TearDown();
    SetUp();
    // The argument is evaluated first, so the folder is already spoiled when LoadTrain runs.
    ExpectRefused(C.Spoil(), C.Name);
  }
  // More frames than memory admits: a system with 1 MB available.
  TearDown();
  SetUp();
  TMemoryReaders Small;
  // Only /proc/meminfo gets an answer, and the other paths read as absent. Together with the
  // missing soft limit this leaves the 1024 kB available as the figure to judge by, whatever
  // machine runs the test.
  Small.ReadText = [](const std::string& Path) -> std::optional<std::string> {
    if (Path == "/proc/meminfo") return std::string("MemTotal: 2048 kB\nMemAvailable: 1024 kB\n");
    return std::nullopt;
  };
  Small.SoftLimit = [](int) -> std::optional<uint64_t> { return std::nullopt; };
  // No single frame is at fault here, so the message has to name the folder.
  ExpectRefused(Dir, "memory", Small);
}

}  // namespace
}  // namespace orvo
