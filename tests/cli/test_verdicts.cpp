// What the runner judged and why, on real trains: a one-wagon train at 44 pixels a frame, accepted
// on neither side, whose injected fault is not judged rather than missed; a one-wagon train at 1
// pixel a frame, every axle found but its wagon counted as the wrong type, whose verdict gives
// that reason in the printed table, the JSON, the sweep row and, with --strict, the exit status;
// a hot box found or let pass by the alarm limits given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "cli/runner.h"
#include "diameter/circle_workspace.h"
#include "pipeline/compare_report.h"
#include "pipeline/stage_factory.h"
#include "pipeline/sweep_rows.h"
#include "shell/working_folders.h"
#include "support/printed_table.h"
#include "support/read_text.h"
#include "trainio/json_document.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

class Verdicts : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-verdicts-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    InitWorkingFolders();  // beside the test executable, where the build put vag.dat
    BuildCircleWorkspace();
  }
  void TearDown() override {
    FreeCircleWorkspace();
    fs::remove_all(Dir);
  }
  // Runs the real chain with Args, the JSON document and the sweep row written into Dir.
  int Run(std::vector<std::string> Args) {
    Args.insert(Args.end(),
                {"--json", (Dir / "run.json").string(), "--summary", (Dir / "row.tsv").string()});
    TDefaultStageFactory Factory;
    Out.str(""), Err.str("");
    const int Code = RunPipeline(ParseRunOptions(Args), Factory, Out, Err);
    Json = ParseJson(ReadText(Dir / "run.json"), "run.json");
    Row = RowFields(SummaryRows(ReadText(Dir / "row.tsv")).back());
    return Code;
  }
  std::string Column(const char* Name) const { return Row.at(SweepColumn(Name)); }

  fs::path Dir;
  std::stringstream Out, Err;
  TJson Json;
  std::vector<std::string> Row;
};

TEST_F(Verdicts, ATrainNotRecognisedOnEitherSideIsNotJudged) {
  EXPECT_EQ(
      Run({"--speed", "44", "--wagons", "1", "--seed", "1", "--hot-box", "R:2:40", "--compare"}),
      kExitFailed);
  for (int c = 0; c < 2; ++c) ASSERT_EQ(Json["channels"][c]["recognition"]["result"], 4);
  EXPECT_NE(Out.str().find("\nalarms: not judged on L, R (train not recognised)\n"),
            std::string::npos)
      << Out.str();
  EXPECT_TRUE(Json["alarms"].is_null());
  EXPECT_EQ(Json["alarms_judged"], TJson::array());
  const TJson& Score = Json["comparison"]["alarms"];
  EXPECT_EQ(JsonText(Score),
            "{\"faults\":1,\"detected\":0,\"missed\":0,\"false\":0,\"not_judged\":1,\"judged\":[],"
            "\"sides\":[{\"side\":\"L\",\"faults\":0,\"detected\":0,\"missed\":0,\"false\":0,"
            "\"not_judged\":0,\"judged\":false},{\"side\":\"R\",\"faults\":1,\"detected\":0,"
            "\"missed\":0,\"false\":0,\"not_judged\":1,\"judged\":false}]}");
  const std::vector<std::string> Reasons = {
      "4 ideal axles missed", "wagon types: counted none, generated Virtual 4-axle wagon × 1"};
  for (int c = 0; c < 2; ++c)
    EXPECT_EQ(Json["comparison"]["channels"][c]["reasons"].get<std::vector<std::string>>(),
              Reasons);
  EXPECT_EQ(Column("status"), "not recognised");
  EXPECT_EQ(Column("reason"), "L, R: 4 ideal axles missed");
  EXPECT_EQ(Column("faults") + Column("detected") + Column("missed") + Column("not_judged"),
            "1001");
}

TEST_F(Verdicts, AWrongWagonTypeIsTheReasonAndStrictMakesItAFailure) {
  EXPECT_EQ(Run({"--speed", "1", "--wagons", "1", "--seed", "1", "--compare", "--strict"}),
            kExitFailed);
  const std::string Reason =
      "wagon types: counted Tank wagon 4-axle × 1, generated Virtual 4-axle wagon × 1";
  // Every stage came to its result: the exit status is the verdict's alone, one line a channel.
  EXPECT_EQ(Err.str(), "orvo-run: channel L: not fully recognised: " + Reason +
                           "\norvo-run: channel R: not fully recognised: " + Reason + "\n");
  EXPECT_TRUE(HoldsRow(Out.str(), "fully recognised no no\n")) << Out.str();
  EXPECT_NE(Out.str().find("not fully recognised L: " + Reason +
                           "\nnot fully recognised R: " + Reason + "\n"),
            std::string::npos)
      << Out.str();
  for (int c = 0; c < 2; ++c) {
    const TJson& Channel = Json["comparison"]["channels"][c];
    EXPECT_EQ(Channel["summary"]["missed_axles"], 0);
    EXPECT_EQ(Channel["summary"]["phantom_axles"], 0);
    EXPECT_EQ(Channel["reasons"].get<std::vector<std::string>>(), std::vector<std::string>{Reason});
  }
  EXPECT_EQ(Column("status"), "ok");
  EXPECT_EQ(Column("recognised_L") + Column("recognised_R"), "nono");
  EXPECT_EQ(Column("reason"), "L, R: " + Reason);
}

// A recording has no ground truth: --strict cannot pass it.
TEST_F(Verdicts, StrictHasNoVerdictOnARecording) {
  const std::string Train = (Dir / "train").string();
  ASSERT_EQ(Run({"--speed", "20", "--wagons", "1", "--seed", "3", "--until", "emul", "--save-train",
                 Train}),
            kExitOk);
  fs::remove(fs::path(Train) / "train.json");
  EXPECT_EQ(Run({"--load-train", Train, "--strict"}), kExitFailed);
  EXPECT_NE(Err.str().find("orvo-run: --strict: no verdict without ground truth (a recording)\n"),
            std::string::npos)
      << Err.str();
}

// A box 40 levels hot on the right stands about 37 above the left one: the default margins
// find it, margins of 40 and 200 let it pass; the document records the limits it used.
TEST_F(Verdicts, TheLimitsGivenDecideTheAlarmsAndAreRecorded) {
  const std::vector<std::string> Train = {"--speed", "20",        "--wagons", "1",        "--seed",
                                          "3",       "--hot-box", "R:2:40",   "--compare"};
  ASSERT_EQ(Run(Train), kExitOk);
  EXPECT_EQ(JsonText(Json["alarm_limits"]),
            "{\"box\":{\"warm\":250,\"hot\":300},\"wheel\":{\"warm\":230,\"hot\":280},"
            "\"median\":{\"warm\":120,\"hot\":150},\"sides\":{\"warm\":10,\"hot\":25}}");
  EXPECT_EQ(Column("detected") + Column("missed") + Column("false_alarms"), "100");
  std::vector<std::string> High = Train;
  High.insert(High.end(), {"--alarm-sides", "40:60", "--alarm-median", "200:250"});
  ASSERT_EQ(Run(High), kExitOk);
  EXPECT_EQ(Json["alarm_limits"]["sides"], TJson({{"warm", 40}, {"hot", 60}}));
  EXPECT_EQ(Json["alarm_limits"]["median"], TJson({{"warm", 200}, {"hot", 250}}));
  EXPECT_EQ(Json["alarm_limits"]["box"], TJson({{"warm", 250}, {"hot", 300}}));
  EXPECT_TRUE(Json["alarms"].empty());
  EXPECT_EQ(Json["comparison"]["alarms"]["missed"], 1);
  EXPECT_EQ(Column("detected") + Column("missed") + Column("false_alarms"), "010");
}

// Judged at several scales, the same train gives one row a scale: the 20-level box is found
// with the limits halved and as given, missed with them doubled; halved they raise false alarms.
TEST_F(Verdicts, ARunJudgedAtEveryScaleWritesARowEach) {
  ASSERT_EQ(Run({"--speed", "20", "--wagons", "1", "--seed", "3", "--hot-box", "R:2:20",
                 "--alarm-scale-list", "0.5,1,2"}),
            kExitOk);
  std::vector<std::string> Cells;
  for (const std::string& Row : SummaryRows(ReadText(Dir / "row.tsv"))) {
    const std::vector<std::string> F = RowFields(Row);
    Cells.push_back(F.at(SweepColumn("alarm_scale")) + ":" + F.at(SweepColumn("detected")) + ":" +
                    (F.at(SweepColumn("false_alarms")) == "0" ? "none" : "some"));
  }
  EXPECT_EQ(Cells, (std::vector<std::string>{"0.5:1:some", "1:1:none", "2:0:none"}));
  EXPECT_EQ(Json["alarm_limits"]["sides"], TJson({{"warm", 10}, {"hot", 25}}));  // as given
}

}  // namespace
}  // namespace orvo
