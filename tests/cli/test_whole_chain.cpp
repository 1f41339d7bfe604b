// The runner over the real stage workers: a short virtual train from generation to the
// diameters, compared with its ideal wheels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cli/runner.h"
#include "diameter/circle_workspace.h"
#include "pipeline/compare_report.h"
#include "pipeline/stage_factory.h"
#include "shell/working_folders.h"
#include "support/printed_table.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

TEST(WholeChain, AShortTrainIsRecognisedOnBothChannels) {
  const fs::path Dir = fs::temp_directory_path() / ("orvo-chain-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  InitWorkingFolders();  // beside the test executable, where the build put vag.dat
  BuildCircleWorkspace();
  // --strict: a fully recognised train passes the verdict's gate.
  TRunOptions O =
      ParseRunOptions({"--speed", "12", "--wagons", "2", "--seed", "7", "--compare", "--strict"});
  O.JsonFile = (Dir / "run.json").string();
  O.TablesDir = (Dir / "tables").string();
  TDefaultStageFactory Factory;
  std::stringstream Out, Err;
  ASSERT_EQ(RunPipeline(O, Factory, Out, Err), kExitOk) << Err.str();
  const std::string Text = Out.str();
  EXPECT_TRUE(HoldsRow(Text, "fully recognised yes yes")) << Text;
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

// A hot box on the right: the alarms name it, the comparison scores it, the tables list both.
TEST(WholeChain, AnInjectedHotBoxIsRaisedScoredAndWritten) {
  const fs::path Dir = fs::temp_directory_path() / ("orvo-alarms-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  InitWorkingFolders();
  BuildCircleWorkspace();
  TRunOptions O = ParseRunOptions({"--speed", "12", "--wagons", "2", "--seed", "3", "--hot-box",
                                   "R:5:40", "--compare", "--tables", (Dir / "t").string(),
                                   "--json", (Dir / "run.json").string()});
  TDefaultStageFactory Factory;
  std::stringstream Out, Err;
  ASSERT_EQ(RunPipeline(O, Factory, Out, Err), kExitOk) << Err.str();
  EXPECT_NE(Out.str().find("alarms: 1 hot (wagon 2 axle 1, right box, +"), std::string::npos)
      << Out.str();
  std::stringstream J;
  J << std::ifstream(Dir / "run.json").rdbuf();
  EXPECT_NE(
      J.str().find("\"faults\":[{\"side\":\"R\",\"train_axle\":5,\"part\":\"box\",\"delta\":40}]"),
      std::string::npos);
  EXPECT_NE(J.str().find("\"alarms\":[{\"side\":\"R\",\"train_axle\":5,\"wagon\":2,\"axle\":1,"
                         "\"part\":\"box\",\"level\":\"hot\",\"rule\":\"sides\""),
            std::string::npos);
  EXPECT_NE(J.str().find("\"alarms\":{\"faults\":1,\"detected\":1,\"missed\":0,\"false\":0"),
            std::string::npos);
  std::stringstream T;
  T << std::ifstream(Dir / "t" / "faults.tsv").rdbuf();
  EXPECT_EQ(T.str(), "Side\tAxle\tPart\tDelta\r\nR\t5\tbox\t40\r\n");
  EXPECT_TRUE(fs::exists(Dir / "t" / "alarms.tsv"));
  // The next run into the same folder raises no alarm (it stops after the speed stage): the
  // folder holds its tables only, no alarms.tsv of the run before that names a hot box.
  std::stringstream Out2, Err2;
  ASSERT_EQ(RunPipeline(ParseRunOptions({"--speed", "12", "--wagons", "2", "--seed", "4", "--until",
                                         "speed", "--tables", (Dir / "t").string()}),
                        Factory, Out2, Err2),
            kExitOk)
      << Err2.str();
  EXPECT_FALSE(fs::exists(Dir / "t" / "alarms.tsv"));
  std::stringstream T2;
  T2 << std::ifstream(Dir / "t" / "faults.tsv").rdbuf();
  EXPECT_EQ(T2.str(), "Side\tAxle\tPart\tDelta\r\n");
  fs::remove_all(Dir);
}

// Both measurement methods on the same recognised wheels: the document holds the ring search's
// wheels and the precise ones with their sub-pixel members, and the printed comparison puts the
// two side by side, the precise one within its targets on every wheel.
TEST(WholeChain, BothMethodsAreMeasuredAndComparedSideBySide) {
  const fs::path Dir = fs::temp_directory_path() / ("orvo-methods-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  InitWorkingFolders();
  BuildCircleWorkspace();
  TRunOptions O = ParseRunOptions(
      {"--speed", "12", "--wagons", "2", "--seed", "3", "--compare", "--circle-method", "both"});
  O.JsonFile = (Dir / "run.json").string();
  TDefaultStageFactory Factory;
  std::stringstream Out, Err;
  ASSERT_EQ(RunPipeline(O, Factory, Out, Err), kExitOk) << Err.str();
  const std::string Text = Out.str();
  EXPECT_NE(Text.find("L faithful   L precise  R faithful   R precise"), std::string::npos) << Text;
  const size_t Row = Text.find("dD within 0.3 px");
  ASSERT_NE(Row, std::string::npos) << Text;
  std::istringstream Line(Text.substr(Row, Text.find('\n', Row) - Row));
  std::vector<std::string> Cells;
  for (std::string Cell; Line >> Cell;) Cells.push_back(Cell);
  ASSERT_EQ(Cells.size(), 8u);  // the row's name in four words, then four columns
  EXPECT_EQ(Cells[5], "100.0%");
  EXPECT_EQ(Cells[7], "100.0%");
  std::ifstream Json(O.JsonFile);
  std::stringstream J;
  J << Json.rdbuf();
  const std::string Doc = J.str();
  EXPECT_NE(Doc.find("\"circle_method\":\"both\""), std::string::npos);
  EXPECT_NE(Doc.find("\"precise_wheels\":[{"), std::string::npos);
  EXPECT_NE(Doc.find("\"Xf\":"), std::string::npos);
  EXPECT_EQ(Doc.find("\"measured\":"), std::string::npos);  // every wheel read by its edges
  EXPECT_NE(Doc.find("\"precise\":{\"channels\":[{\"pairs\":[{"), std::string::npos);
  fs::remove_all(Dir);
}

// Every camera effect at once, on a braking train: the chain still runs to the diameters, and
// the comparison follows the wheels at their true, changing positions.
TEST(WholeChain, ADegradedBrakingTrainRunsThroughTheWholeChain) {
  InitWorkingFolders();
  BuildCircleWorkspace();
  TRunOptions O = ParseRunOptions({"--speed", "14",   "--speed-end", "8",   "--wagons",        "2",
                                   "--seed",  "3",    "--noise",     "4",   "--fixed-pattern", "2",
                                   "--blur",  "0.8",  "--smear",     "0.5", "--uneven-heat",   "10",
                                   "--rail",  "2:60", "--compare"});
  const fs::path Json = fs::temp_directory_path() / ("orvo-scene-" + std::to_string(::getpid()));
  O.JsonFile = Json.string();
  TDefaultStageFactory Factory;
  std::stringstream Out, Err;
  EXPECT_EQ(RunPipeline(O, Factory, Out, Err), kExitOk) << Err.str() << Out.str();
  EXPECT_TRUE(HoldsRow(Out.str(), "found axles 8 8")) << Out.str();
  EXPECT_TRUE(HoldsRow(Out.str(), "phantom axles 0 0"));
  // The document records the options and each channel's true travel, frame by frame.
  std::stringstream J;
  J << std::ifstream(Json).rdbuf();
  fs::remove(Json);
  EXPECT_NE(J.str().find("\"scene\":{\"noise\":4,\"fixed_pattern\":2,\"blur\":0.8,\"smear\":0.5,"
                         "\"uneven_heat\":10,\"rail_rows\":2,\"rail_level\":60,\"speed_end\":8,"),
            std::string::npos);
  EXPECT_NE(J.str().find("\"truetravel\":[0,-14,-28,-42,-56,-70,-84,-97,"), std::string::npos);
}

}  // namespace
}  // namespace orvo
