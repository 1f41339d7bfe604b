// An external algorithm beside the station's chain: a command that succeeds is scored like the
// chain (copying the chain's own wheels gives the chain's comparison), one that fails, hangs or
// writes garbage gets a failed status with its reason and output and never changes the chain's
// part of the document; the command's process group does not outlive it, its temporary train
// folder is removed, and a path with spaces and quotes cannot change the command. A sweep gives
// each run's external status and measures in its ext_* columns.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/runner.h"
#include "diameter/circle_workspace.h"
#include "pipeline/compare_report.h"
#include "pipeline/external_run.h"
#include "pipeline/stage_factory.h"
#include "pipeline/sweep_rows.h"
#include "shell/working_folders.h"
#include "support/process_group.h"
#include "support/read_text.h"
#include "sweep/heat_map.h"
#include "sweep/sweep.h"
#include "trainio/json_document.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// The document with the timings of the stages left out: they differ from run to run.
TJson WithoutTimings(TJson Document) {
  for (TJson& Channel : Document["channels"])
    for (auto& [Name, Stage] : Channel["stages"].items()) Stage.erase("seconds");
  return Document;
}

class ExternalRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-external-test-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    // The command's temporary folders go into a folder whose name a shell would split and
    // unquote, were it not quoted.
    Tmp = Dir / "tmp dir 'q' $(x)";
    fs::create_directories(Tmp);
    if (const char* Old = getenv("TMPDIR")) OldTmp = Old;
    setenv("TMPDIR", Tmp.c_str(), 1);
    InitWorkingFolders();
    BuildCircleWorkspace();
  }
  void TearDown() override {
    FreeCircleWorkspace();
    if (OldTmp)
      setenv("TMPDIR", OldTmp->c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(Dir);
  }
  int Run(std::vector<std::string> Extra, const fs::path& Json) {
    std::vector<std::string> Args = {"--speed",   "20",     "--wagons",   "1",
                                     "--seed",    "3",      "--hot-box",  "R:2:60",
                                     "--compare", "--json", Json.string()};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    TDefaultStageFactory Factory;
    Out.str(""), Err.str("");
    return RunPipeline(ParseRunOptions(Args), Factory, Out, Err);
  }
  fs::path Dir, Tmp;
  std::optional<std::string> OldTmp;
  std::stringstream Out, Err;
};

TEST_F(ExternalRuns, EachFateOfTheCommandIsAStatusAndTheChainStaysAsItWas) {
  ASSERT_EQ(Run({}, Dir / "chain.json"), kExitOk);
  const TJson Chain = ParseJson(ReadText(Dir / "chain.json"), "chain.json");
  const std::string Seen = (Dir / "seen").string(), Group = (Dir / "group").string();
  const struct {
    const char* Name;
    std::string Command;
    std::vector<std::string> Extra;
    const char* Status;
    const char* Output;  // a line of its output on stderr
  } Cases[] = {
      {"copies the chain's wheels",
       "cp '" + (Dir / "chain.json").string() + "' {out}; ls {train}/L/000000.png > '" + Seen +
           "'; echo copied",
       {},
       "ok",
       "external| copied\n"},
      {"fails",
       "echo 'no luck' >&2; exit 3 # {out}",
       {},
       "failed: exit status 3",
       "external| no luck\n"},
      {"writes nothing", "true {out}", {}, "failed: no results file written", nullptr},
      {"writes garbage",
       "echo '{\"channels\": 7}' > {out}",
       {},
       "failed: results channels: not an array",
       nullptr},
      {"writes no JSON",
       "printf 'L 161 159' > {out}",
       {},
       "failed: results not a JSON document (at byte 1)",
       nullptr},
      {"hangs, with a child",
       "echo $$ > '" + Group + "'; sleep 100 & sleep 100 # {out}",
       {"--external-timeout", "1"},
       "timeout",
       nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Extra = {"--external", C.Command};
    Extra.insert(Extra.end(), C.Extra.begin(), C.Extra.end());
    // The chain's outcome decides the exit status.
    EXPECT_EQ(Run(Extra, Dir / "run.json"), kExitOk) << Err.str();
    TJson Document = ParseJson(ReadText(Dir / "run.json"), "run.json");
    const TJson External = Document["external"];
    Document.erase("external");
    EXPECT_EQ(JsonText(WithoutTimings(Document)), JsonText(WithoutTimings(Chain)));
    EXPECT_EQ(External["command"], C.Command);
    EXPECT_EQ(External["status"], C.Status);
    EXPECT_NE(Out.str().find(std::string("external: ") + C.Status), std::string::npos);
    if (C.Output) {
      EXPECT_NE(Err.str().find(C.Output), std::string::npos) << Err.str();
    }
    const bool Ok = std::string(C.Status) == "ok";
    EXPECT_EQ(Err.str().find("orvo-run: external: " + std::string(C.Status)) != std::string::npos,
              !Ok)
        << Err.str();
    if (Ok) {
      EXPECT_EQ(JsonText(External["comparison"]), JsonText(Chain["comparison"]));
      EXPECT_EQ(JsonText(External["alarms"]), JsonText(Chain["alarms"]));
      EXPECT_TRUE(External["seconds"].is_number());
      EXPECT_NE(Out.str().find("ext. L"), std::string::npos);
      // The train was there while the command ran, and is gone now.
      EXPECT_NE(ReadText(Seen).find("/train/L/000000.png"), std::string::npos);
    } else {
      EXPECT_TRUE(External["comparison"].is_null());
      EXPECT_TRUE(External["alarms"].is_null());
      EXPECT_EQ(Out.str().find("ext. L"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(Tmp)) << "a temporary folder was left";
  }
  // The hanging command's group was killed whole, its background child with it.
  const pid_t Pgid = std::stoi(ReadText(Group));
  EXPECT_EQ(LiveProcessesOfGroup(Pgid), 0);
  // The chain's own wheels handed back score as the chain at every scale of the alarm limits.
  ASSERT_EQ(Run({"--summary", (Dir / "rows.tsv").string(), "--alarm-scale-list", "0.2,1",
                 "--external", "cp '" + (Dir / "chain.json").string() + "' {out}"},
                Dir / "run.json"),
            kExitOk);
  int Count = 0;
  for (const std::string& Line : SummaryRows(ReadText(Dir / "rows.tsv"))) {
    ++Count;
    const std::vector<std::string> F = RowFields(Line);
    ASSERT_EQ(F.size(), RowFields(SweepHeader()).size());
    for (const char* Column :
         {"recognised_L", "missed_R", "mean_abs_dD_L", "detected", "false_alarms", "not_judged"})
      EXPECT_EQ(F[SweepColumn(std::string("ext_") + Column)], F[SweepColumn(Column)]) << Column;
    EXPECT_EQ(F[SweepColumn("ext_status")], "ok");
  }
  EXPECT_EQ(Count, 2);
  // --strict needs the external status ok as well.
  EXPECT_EQ(Run({"--strict", "--external", "exit 3 {out}"}, Dir / "run.json"), kExitFailed);
  EXPECT_NE(Err.str().find("orvo-run: --strict: the external status is not ok\n"),
            std::string::npos);
}

TEST(ExternalCommand, PlaceholdersBecomeQuotedWordsAndNothingElse) {
  EXPECT_EQ(ExternalCommandLine("algo {train} --out={out} {train}", "/t/a b", "/t/it's"),
            "algo '/t/a b' --out='/t/it'\\''s' '/t/a b'");
  // A path holding a placeholder is not replaced again; other braces stay.
  EXPECT_EQ(ExternalCommandLine("x {out} {y}", "t", "/t/{train}"), "x '/t/{train}' {y}");
  EXPECT_EQ(DefaultExternalTimeoutSeconds(1000), 160);
}

// The heat map of the external algorithm reads its columns and status; the station's its own.
TEST(ExternalSweep, TheHeatMapOfEitherMethod) {
  TRunComparison Full;
  for (TChannelComparison& C : Full.Channel) {
    C.IdealAxles = C.FoundAxles = 4;
    C.WagonsGenerated = C.WagonsCounted = 1;
    C.RecognitionRan = true;
    C.CountedWagonTypeIds = {0};
    C.GeneratedWagonType = 0;
  }
  TRunComparison Missed = Full;
  Missed.Channel[1].MissedAxles = 1;
  TSweepExtras Ok, Timeout, NotFull;
  Ok.External = &Full, Ok.ExternalStatus = "ok";
  Timeout.ExternalStatus = "timeout";
  NotFull.External = &Missed, NotFull.ExternalStatus = "ok";
  std::vector<TSweepRun> Runs;
  for (const TSweepExtras* X : {&Ok, &Timeout, &NotFull})
    Runs.push_back({20, 1, uint32_t(Runs.size() + 1),
                    SweepRow(20, 1, uint32_t(Runs.size() + 1), Full, 1, "ok", *X)});
  const THeatCell Station = SweepHeatMap(Runs).Cells.at(0).at(0);
  EXPECT_EQ(Station.Ok, 3);
  EXPECT_EQ(Station.Full, 3);
  const THeatMap Map = SweepHeatMap(Runs, true);
  const THeatCell External = Map.Cells.at(0).at(0);
  EXPECT_EQ(External.Runs, 3);
  EXPECT_EQ(External.Ok, 2);
  EXPECT_EQ(External.Full, 1);
  EXPECT_EQ(External.NotOk.at("timeout"), 1);
  EXPECT_NE(HeatMapTitle(Map).find("external algorithm"), std::string::npos);
  EXPECT_EQ(HeatMapTitle(SweepHeatMap(Runs)).find("external"), std::string::npos);
}

// A sweep with an external command: per speed a fate of the command, each in its row's
// ext_status, the chain's columns as without it.
TEST(ExternalSweep, EachRunsExternalStatusIsInItsRow) {
  const fs::path Dir =
      fs::temp_directory_path() / ("orvo-external-sweep-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  const std::string Command =
      "case $(grep -o '\"speed\":[0-9]*' {train}/train.json) in "
      "*20) echo '{\"channels\":[{\"letter\":\"L\",\"wheels\":[]},{\"letter\":\"R\",\"wheels\":"
      "[]}]}' > {out};; "
      "*19) echo 'bad input' >&2; exit 3;; "
      "*18) echo $$ > '" +
      (Dir / "group").string() +
      "'; sleep 100 & sleep 100;; "
      "*) echo '[' > {out};; esac";
  TRunOptions O = ParseRunOptions({"--sweep", "--speeds", "17-20", "--wagons-list", "1", "--tables",
                                   Dir.string(), "--external", Command, "--external-timeout", "2",
                                   "--heat-map", "external", "--strict"});
  TSweepSetup Setup;
  Setup.Program = ORVO_RUN_PROGRAM;
  Setup.Parallelism = 4;
  std::stringstream Out, Err;
  // Every run is ok, but --strict also needs each external status ok.
  EXPECT_EQ(RunSweep(O, Setup, Out, Err), kExitFailed) << Err.str();
  EXPECT_NE(Out.str().find("sweep: 4 runs: 4 ok"), std::string::npos) << Out.str();
  EXPECT_NE(Out.str().find("sweep: --strict: 3 of 4 runs not ok"), std::string::npos) << Out.str();
  std::map<int, std::vector<std::string>> Rows;
  std::istringstream Tsv(ReadText(Dir / "sweep.tsv"));
  std::string Line;
  std::getline(Tsv, Line);
  EXPECT_EQ(RowFields(Line), RowFields(SweepHeader()));
  while (std::getline(Tsv, Line)) {
    const std::vector<std::string> F = RowFields(Line);
    ASSERT_EQ(F.size(), RowFields(SweepHeader()).size());
    Rows[std::stoi(F[0])] = F;
  }
  ASSERT_EQ(Rows.size(), 4u);
  const auto Cell = [&](int Speed, const char* Column) { return Rows[Speed][SweepColumn(Column)]; };
  EXPECT_EQ(Cell(20, "ext_status"), "ok");
  EXPECT_EQ(Cell(20, "ext_missed_L"), "4");
  EXPECT_EQ(Cell(20, "ext_recognised_L"), "no");
  EXPECT_EQ(Cell(20, "ext_mean_abs_dD_L"), "-");
  EXPECT_EQ(Cell(19, "ext_status"), "failed: exit status 3");
  EXPECT_EQ(Cell(18, "ext_status"), "timeout");
  EXPECT_EQ(Cell(17, "ext_status"), "failed: results not a JSON document (at byte 3)");
  for (int Speed : {17, 18, 19, 20}) {
    SCOPED_TRACE(Speed);
    EXPECT_EQ(Cell(Speed, "status"), "ok");
    EXPECT_EQ(Cell(Speed, "recognised_L"), "yes");
    if (Speed != 20) {
      EXPECT_EQ(Cell(Speed, "ext_missed_L"), "-");
    }
  }
  // The failing command's output is in its run's log.
  EXPECT_NE(ReadText(Dir / "sweep-logs" / "v19-w1-s1.txt").find("external| bad input"),
            std::string::npos);
  EXPECT_EQ(LiveProcessesOfGroup(std::stoi(ReadText(Dir / "group"))), 0);
  EXPECT_TRUE(fs::is_regular_file(Dir / "sweep.png"));
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace orvo
