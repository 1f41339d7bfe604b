// The runner over the real stage workers where a run cannot succeed: a missing or broken wagon
// catalogue fails the recognition stage of both channels, and a train too fast for the shift
// search is measured without motion and not recognised. Each is exit 1 with one stderr line per
// channel, and the JSON document says the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/runner.h"
#include "diagnostics/executable_path.h"
#include "pipeline/json_document.h"
#include "pipeline/stage_factory.h"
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

TEST_F(RunOutcomes, AMissingOrBrokenCatalogueFailsTheRecognitionOfBothChannels) {
  struct TCase {
    const char* What;
    const char* Catalogue;  // nullptr: no file at all
    const char* Reason;     // part of the error text
  } Cases[] = {
      {"missing", nullptr, "Cannot read the wagon catalogue"},
      {"broken", "1 4 x 1891 1860 11392 1860 1891 # a type without a code\n", "line 1"},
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

}  // namespace
}  // namespace orvo
