// Any wheel list scored as the station's chain is: the wheels of a real run, read back from its
// JSON document and scored against the saved train's ideal wheels, give the run's own comparison
// and alarms member for member; a results file that is not of the results' shape is refused with
// the member at fault named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "cli/runner.h"
#include "diameter/circle_workspace.h"
#include "pipeline/json_document.h"
#include "pipeline/saved_train.h"
#include "pipeline/scored_results.h"
#include "pipeline/stage_factory.h"
#include "shell/working_folders.h"
#include "support/read_text.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

class ScoredResults : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-scored-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    InitWorkingFolders();
    BuildCircleWorkspace();
  }
  void TearDown() override {
    FreeCircleWorkspace();
    fs::remove_all(Dir);
  }
  // The real chain on a small train with a hot box, its train saved and its document read back.
  TJson RunSmallTrain(std::vector<std::string> Extra) {
    std::vector<std::string> Args = {"--wagons", "1", "--seed", "3",
                                     "--hot-box", "R:2:60", "--compare",
                                     "--json", (Dir / "run.json").string(),
                                     "--save-train", (Dir / "train").string()};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    TDefaultStageFactory Factory;
    std::stringstream Out, Err;
    RunPipeline(ParseRunOptions(Args), Factory, Out, Err);
    return ParseJson(ReadText(Dir / "run.json"), "run.json");
  }
  fs::path Dir;
};

TEST_F(ScoredResults, TheWheelsOfARunScoreAsTheRunItself) {
  // No motion measured at 40 pixels a frame; a measured speed under noise at 20.
  const std::vector<std::vector<std::string>> Cases = {
      {"--speed", "40", "--circle-method", "faithful"},
      {"--speed", "20", "--noise", "4", "--circle-method", "precise"}};
  for (const std::vector<std::string>& Case : Cases) {
    SCOPED_TRACE(Case[1]);
    const TJson Run = RunSmallTrain(Case);
    ASSERT_TRUE(Run["comparison"].contains("channels"));
    const TWheelScore Score =
        ScoreWheels(IdealTrainOf(LoadTrain(Dir / "train")), ScoredResultsOf(Run));
    EXPECT_EQ(JsonText(ScoreComparisonJson(Score)), JsonText(Run["comparison"]));
    EXPECT_EQ(JsonText(AlarmsJson(Score.Alarms)), JsonText(Run["alarms"]));
    fs::remove_all(Dir / "train");
  }
}

}  // namespace
}  // namespace orvo
