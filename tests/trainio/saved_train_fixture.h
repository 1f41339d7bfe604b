// The saved-train tests' shared pieces: frames that differ in every sample, a train.json that
// describes them, a system with little memory, and a folder of PNG frames to spoil and read.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/file_access.h"
#include "trainio/png_file.h"
#include "trainio/saved_train.h"
#include "trainio/tiff_file.h"
#include "trainio/tiff_test_writer.h"

namespace orvo::testing {

namespace fs = std::filesystem;

// Frame i of channel c: a ramp that differs in every pixel, frame and channel, with levels
// above 255 so that every bit of a sample counts.
inline std::vector<uint16_t> Samples(int c, int i) {
  std::vector<uint16_t> S(kFramePixels);
  for (size_t p = 0; p < S.size(); ++p)
    S[p] = static_cast<uint16_t>(p * 7 + static_cast<size_t>(i) * 1000 +
                                 static_cast<size_t>(c) * 30000);
  return S;
}

inline const char* const kWheel =
    "{\"X\":442.5,\"Y\":159,\"R\":30.5,\"Xdelta\":0,\"Rect\":[412,128,473,190],\"car\":1,"
    "\"axel\":1,\"wagtype\":0,\"Frame\":0,\"FrameStart\":0,\"FrameStop\":0,"
    "\"NonUniformRollStock\":0,\"BuksaTemp\":131.5,\"WheelTemp\":120.5,\"TormozTemp\":0}";

inline std::string TrainJson(int FramesL, int FramesR) {
  auto Channel = [](int c, int Frames) {
    return "{\"channel\":" + std::to_string(c) + ",\"letter\":\"" + (c ? "R" : "L") +
           "\",\"seed\":" + std::to_string(40 + c) + ",\"FramesCount\":" + std::to_string(Frames) +
           ",\"ideal\":[" + kWheel +
           "],\"TrueTravel\":[],\"faults\":[{\"side\":" + std::to_string(c) +
           ",\"train_axle\":2,\"part\":1,\"delta\":30}]}";
  };
  return "{\"format\":\"orvo-train\",\"version\":1,\"speed\":9,\"wagons\":3,\"RailLine\":50,"
         "\"Diameter\":60,\"scene\":{\"Noise\":0,\"FixedPattern\":0,\"Blur\":1.5,\"Smear\":0,"
         "\"UnevenHeat\":0,\"RailRows\":0,\"RailLevel\":0,\"SpeedEnd\":0,\"Faults\":[],"
         "\"FaultRate\":0,\"FaultDeltaMin\":0,\"FaultDeltaMax\":0},\"channels\":[" +
         Channel(0, FramesL) + "," + Channel(1, FramesR) + "]}";
}

// What a child process writes into the pipe Handle until it ends; Handle is closed.
inline std::string ReadToTheEnd(int Handle) {
  std::string Bytes;
  char Buffer[512];
  for (ssize_t N; (N = ::read(Handle, Buffer, sizeof Buffer)) > 0;)
    Bytes.append(Buffer, static_cast<size_t>(N));
  ::close(Handle);
  return Bytes;
}

// A system with only Kilobytes of memory available.
inline TMemoryReaders SystemWith(int Kilobytes) {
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

}  // namespace orvo::testing
