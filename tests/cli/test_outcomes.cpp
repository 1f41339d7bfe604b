// The runner over the real stage workers where a run cannot succeed: a missing or broken wagon
// catalogue fails the recognition stage of both channels, and a train too fast for the shift
// search is measured without motion and not recognised. Each is exit 1 with one stderr line per
// channel, and the JSON document says the same. A train too big for the memory left is refused
// before it is generated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/runner.h"
#include "diagnostics/executable_path.h"
#include "pipeline/json_document.h"
#include "emulator/virtual_train.h"
#include "pipeline/stage_factory.h"
#include "shell/memory_admission.h"
#include "shell/pipeline_controller.h"
#include "shell/working_folders.h"
#include "support/read_text.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

class RunOutcomes : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::temp_directory_path() / ("orvo-outcomes-" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root);
    InitWorkingFolders(Root);  // the catalogue is read from Root/vag.dat
  }
  void TearDown() override {
    InitWorkingFolders();
    fs::remove_all(Root);
  }
  // Runs up to the recognition; returns the exit code, the document in Json.
  int Run(int Speed) {
    TRunOptions O = ParseRunOptions({"--speed", std::to_string(Speed), "--wagons", "1", "--seed",
                                     "5", "--until", "recognize"});
    O.JsonFile = (Root / "run.json").string();
    TDefaultStageFactory Factory;
    const int Code = RunPipeline(O, Factory, Out, Err);
    Json = ParseJson(ReadText(O.JsonFile), O.JsonFile);
    return Code;
  }
  void ShippedCatalogue() {
    fs::copy_file(RunningExecutablePath().parent_path() / "vag.dat", Root / "vag.dat");
  }
  fs::path Root;
  std::stringstream Out, Err;
  TJson Json;
};

TEST_F(RunOutcomes, AMissingBrokenOrEmptyCatalogueFailsTheRecognitionOfBothChannels) {
  struct TCase {
    const char* What;
    const char* Catalogue;  // nullptr: no file at all
    const char* Reason;     // part of the error text
  } Cases[] = {
      {"missing", nullptr, "Cannot read the wagon catalogue"},
      {"broken", "1 4 x 1891 1860 11392 1860 1891 # a type without a code\n", "line 1"},
      {"empty", "", "no wagon type"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    fs::remove(Root / "vag.dat");
    if (C.Catalogue) std::ofstream(Root / "vag.dat", std::ios::binary) << C.Catalogue;
    Err.str("");
    EXPECT_EQ(Run(7), kExitFailed);
    const std::string Stderr = Err.str();
    for (const char* Channel : {"channel L, TRAIN RECOGNIZE: ", "channel R, TRAIN RECOGNIZE: "}) {
      const size_t At = Stderr.find(std::string("orvo-run: ") + Channel);
      ASSERT_NE(At, std::string::npos) << Stderr;
      const std::string Line = Stderr.substr(At, Stderr.find('\n', At) - At);
      EXPECT_NE(Line.find(C.Reason), std::string::npos) << Line;
      EXPECT_NE(Line.find("vag.dat"), std::string::npos) << Line;
    }
    EXPECT_EQ(std::count(Stderr.begin(), Stderr.end(), '\n'), 2) << Stderr;
    for (const TJson& Channel : Json["channels"]) {
      ASSERT_TRUE(Channel["failed"].is_string());
      EXPECT_NE(Channel["failed"].get<std::string>().find("vag.dat"), std::string::npos);
      EXPECT_TRUE(Channel["recognition"].is_null());
      EXPECT_EQ(Channel["stages"]["TRAIN RECOGNIZE"]["outcome"], "failed");
    }
  }
}

TEST_F(RunOutcomes, ATrainTooFastForTheShiftSearchIsNeitherMeasuredNorRecognised) {
  ShippedCatalogue();
  EXPECT_EQ(Run(60), kExitFailed);
  EXPECT_EQ(Err.str(),
            "orvo-run: channel L: no motion measured (AverageSpeed 0); train not recognised "
            "(result 4)\n"
            "orvo-run: channel R: no motion measured (AverageSpeed 0); train not recognised "
            "(result 4)\n");
  for (const TJson& Channel : Json["channels"]) {
    EXPECT_TRUE(Channel["failed"].is_null());
    EXPECT_EQ(Channel["stages"]["CALC SPEED"]["outcome"], "negative");
    EXPECT_EQ(Channel["recognition"]["result"], 4);
    EXPECT_EQ(Channel["recognition"]["axles"], 0);
    EXPECT_TRUE(Channel["wheels"].empty());
  }
}

// The admission counts the frames of the train's speed profile: a train braking from 9 to 1
// pixels a frame has 1.8 times the frames of one at 9, and is refused where the constant-speed
// train would fit.
TEST(GenerationAdmission, ABrakingTrainTooBigForTheMemoryLeftIsRefused) {
  constexpr int Speed = 9, End = 1, Wagons = 20;
  const uint64_t Braking = VirtualTrainVideoBytes(Speed, Wagons, End);
  const uint64_t Constant = VirtualTrainVideoBytes(Speed, Wagons);
  ASSERT_GT(Braking, Constant * 17 / 10);
  // Room for the constant-speed train's peak and more, not for the braking one's.
  const uint64_t Room = (RunPeakBytes(2 * Constant) + RunPeakBytes(2 * Braking)) / 2;
  TMemoryReaders System;
  System.ReadText = [&](const std::string& Path) -> std::optional<std::string> {
    if (Path != "/proc/meminfo") return std::nullopt;
    return "MemTotal: 99999999 kB\nMemAvailable: " + std::to_string(Room / 1024) + " kB\n";
  };
  System.SoftLimit = [](int) -> std::optional<uint64_t> { return std::nullopt; };
  struct TStatusView : TPipelineView {
    void ShowStatus(const std::string& Text) override { Status = Text; }
    std::string Status;
  } View;
  TDefaultStageFactory Factory;
  TPipelineController Controller(Factory, View);
  Controller.SetMemoryReaders(System);
  TSceneOptions Scene;
  Scene.SpeedEnd = End;
  Controller.SetScene(Scene);
  EXPECT_FALSE(Controller.MakeBtnClick(Speed, Wagons, 1, 1));
  EXPECT_FALSE(Controller.WorkersAlive());
  EXPECT_EQ(View.Status, "Virtual train refused: needs " +
                             MegabytesText(RunPeakBytes(2 * Braking)) + " MB, " +
                             MegabytesText(Room / 1024 * 1024) + " MB available (system memory)");
  for (int c = 0; c < 2; ++c) EXPECT_NE(Controller.Failure(c).find(View.Status), std::string::npos);
}

}  // namespace
}  // namespace orvo
