// Any wheel list scored as the station's chain is: the wheels of a real run, read back from its
// JSON document and scored against the saved train's ideal wheels, give the run's own comparison
// and alarms member for member; a results file that is not of the results' shape is refused with
// the member at fault named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/runner.h"
#include "diameter/circle_workspace.h"
#include "pipeline/scored_results.h"
#include "pipeline/stage_factory.h"
#include "shell/working_folders.h"
#include "support/read_text.h"
#include "trainio/json_document.h"
#include "trainio/saved_train.h"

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
    std::vector<std::string> Args = {"--wagons",
                                     "1",
                                     "--seed",
                                     "3",
                                     "--hot-box",
                                     "R:2:60",
                                     "--compare",
                                     "--json",
                                     (Dir / "run.json").string(),
                                     "--save-train",
                                     (Dir / "train").string()};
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

// --score of a run's own document gives the run's comparison, alarms, printed table and exit
// status; a file that is not of the results' shape fails the run with the member named.
TEST_F(ScoredResults, ScoringARunsDocumentGivesTheRunsOutcome) {
  const TJson Run = RunSmallTrain({"--speed", "40"});  // no motion measured: exit status 1
  std::stringstream RunOut;
  {
    // The same run again for its printed comparison (the seed makes it the same train).
    TDefaultStageFactory Factory;
    std::stringstream Err;
    EXPECT_EQ(RunPipeline(ParseRunOptions({"--speed", "40", "--wagons", "1", "--seed", "3",
                                           "--hot-box", "R:2:60", "--compare"}),
                          Factory, RunOut, Err),
              kExitFailed);
  }
  const auto Score = [&](const fs::path& Results, std::stringstream& Out, std::stringstream& Err) {
    TDefaultStageFactory Factory;
    return RunPipeline(
        ParseRunOptions({"--load-train", (Dir / "train").string(), "--score", Results.string(),
                         "--compare", "--json", (Dir / "scored.json").string()}),
        Factory, Out, Err);
  };
  std::stringstream Out, Err;
  EXPECT_EQ(Score(Dir / "run.json", Out, Err), kExitFailed);
  EXPECT_EQ(Err.str(),
            "orvo-run: channel L: no motion measured\norvo-run: channel R: no motion measured\n");
  const TJson Scored = ParseJson(ReadText(Dir / "scored.json"), "scored.json");
  EXPECT_EQ(JsonText(Scored["comparison"]), JsonText(Run["comparison"]));
  EXPECT_EQ(JsonText(Scored["alarms"]), JsonText(Run["alarms"]));
  EXPECT_EQ(Scored["score_file"], (Dir / "run.json").string());
  for (int c = 0; c < 2; ++c) EXPECT_TRUE(Scored["channels"][c]["AverageSpeed"].is_null());
  // The printed comparison from the alarms line on is the run's.
  const auto FromAlarms = [](const std::string& Text) { return Text.substr(Text.find("alarms:")); };
  EXPECT_EQ(FromAlarms(Out.str()), FromAlarms(RunOut.str()));

  std::ofstream(Dir / "bad.json")
      << R"({"channels":[{"letter":"L","wheels":[{"Frame":1,"X":"1","Y":1,"R":1,"car":1,"axel":1}]}]})";
  std::stringstream BadOut, BadErr;
  EXPECT_EQ(Score(Dir / "bad.json", BadOut, BadErr), kExitFailed);
  EXPECT_EQ(BadErr.str(), "orvo-run: Results refused: " + (Dir / "bad.json").string() +
                              ": channels[0].wheels[0].X: not a number\n");
  EXPECT_EQ(BadOut.str(), "");
}

// Each document of the table of cases is accepted or refused with its member named, and the
// results schema alone judges it as the table says (as Debian's jsonschema does, in the Python
// check of the same table).
TEST(ResultsDocuments, AreJudgedAsTheTableOfCasesSays) {
  const TJson Cases =
      ParseJson(ReadText(fs::path(ORVO_TEST_DATA) / "results_cases.json"), "cases")["cases"];
  for (const TJson& Case : Cases) {
    SCOPED_TRACE(Case["name"].get<std::string>());
    EXPECT_EQ(ResultsSchema().FirstFault(Case["document"]).has_value(),
              !Case["schema_valid"].get<bool>());
    std::string Fault;
    try {
      ScoredResultsOf(Case["document"]);
    } catch (const std::runtime_error& E) {
      Fault = E.what();
    }
    EXPECT_EQ(Fault, Case["fault"].is_null() ? "" : Case["fault"].get<std::string>());
  }
  // What the first case says of each channel.
  const TScoredResults R = ScoredResultsOf(Cases[0]["document"]);
  EXPECT_TRUE(R.Channel[1].Measured);
  EXPECT_EQ(R.Channel[1].AverageSpeed, -7.25);
  EXPECT_EQ(R.Channel[1].Speed, (TLongIntArray{0, -7, -14}));
  EXPECT_EQ(R.Channel[1].Wheels.at(0).wagtype, 2);
  EXPECT_EQ(R.Channel[1].Wheels.at(0).BuksaTemp, 160.5);
  EXPECT_FALSE(R.Channel[0].Measured);
  EXPECT_FALSE(R.Channel[0].AverageSpeed);
  EXPECT_EQ(R.Channel[0].Wheels.at(0).wagtype, -1);
  // A run document of the workbench is a results document.
  EXPECT_NO_THROW(
      ScoredResultsOf(ParseJson(ReadText(fs::path(ORVO_TEST_DATA) / "run.json"), "run")));
}

// The file itself: read bounded, nested no deeper than a results file may, JSON.
TEST(ResultsDocuments, FilesThatAreNoResultsAreRefusedWithTheirReason) {
  const fs::path Dir = fs::temp_directory_path() / ("orvo-results-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  std::ofstream(Dir / "text.json") << "{\"channels\": [";
  std::ofstream(Dir / "deep.json") << std::string(17, '[') << std::string(17, ']');
  const struct {
    fs::path File;
    std::string Why;
  } Cases[] = {
      {Dir / "text.json", "not a JSON document (at byte 15)"},
      {Dir / "deep.json", "nests lists and objects more than 16 deep; a results file needs 6"},
      {Dir, "not a regular file"},
  };
  for (const auto& C : Cases) {
    std::string Fault;
    try {
      ReadScoredResults(C.File);
    } catch (const std::runtime_error& E) {
      Fault = E.what();
    }
    EXPECT_EQ(Fault, "Results refused: " + C.File.string() + ": " + C.Why);
  }
  fs::remove_all(Dir);
  // The validator refuses a schema that relies on a keyword it does not check.
  EXPECT_THROW(TJsonSchema(TJson{{"type", "string"}, {"pattern", "^L$"}}), std::invalid_argument);
}

}  // namespace
}  // namespace orvo
