// The runner over the real stage workers: a short virtual train from generation to the
// diameters, compared with its ideal wheels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/compare_report.h"
#include "cli/runner.h"
#include "cli/stage_factory.h"
#include "diameter/circle_workspace.h"
#include "shell/working_folders.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

TEST(WholeChain, AShortTrainIsRecognisedOnBothChannels) {
  const fs::path Dir = fs::temp_directory_path() / ("orvo-chain-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  InitWorkingFolders();  // beside the test executable, where the build put vag.dat
  BuildCircleWorkspace();
  TRunOptions O = ParseRunOptions({"--speed", "12", "--wagons", "2", "--seed", "7", "--compare"});
  O.JsonFile = (Dir / "run.json").string();
  O.TablesDir = (Dir / "tables").string();
  TDefaultStageFactory Factory;
  std::stringstream Out, Err;
  ASSERT_EQ(RunPipeline(O, Factory, Out, Err), kExitOk) << Err.str();
  const std::string Text = Out.str();
  EXPECT_NE(Text.find("fully recognised            yes         yes"), std::string::npos) << Text;
  EXPECT_NE(Text.find("left and right agree: yes"), std::string::npos) << Text;
  std::ifstream Json(O.JsonFile);
  std::stringstream J;
  J << Json.rdbuf();
  EXPECT_NE(J.str().find("\"comparison\":{\"channels\":[{\"pairs\":[{"), std::string::npos);
  EXPECT_NE(J.str().find("\"wagons_counted\":2"), std::string::npos);
  // Eight recognised wheels on each channel, each with a measured diameter.
  std::ifstream Wheels(Dir / "tables" / "wheels1.tsv");
  int Lines = 0;
  for (std::string L; std::getline(Wheels, L);) ++Lines;
  EXPECT_EQ(Lines, 1 + 8);
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace orvo
