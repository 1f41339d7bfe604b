#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "cli/runner.h"
#include "diagnostics/global_error_manager.h"
#include "pipeline/compare_report.h"
#include "pipeline/program_version.h"
#include "pipeline/sweep_rows.h"
#include "shell/stop_signals.h"
#include "support/printed_table.h"
#include "support/process_signal.h"
#include "support/read_text.h"
#include "support/stand_in_stages.h"
#include "trainio/json_document.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture for each test, so the factory and both streams start fresh. The
// process id in the folder name keeps test processes running side by side apart, and the removal
// in SetUp clears what a crashed run with the same id left behind.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-runner-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  // Takes the options by value and overwrites both output paths, so a test cannot choose its own
  // through this method. Only the outer folder is created here; the tables folder is left to the
  // runner. Out and Err collect text over several calls, so a test that calls this in a loop has
  // to empty them itself.
  int Run(TRunOptions O) {
    O.JsonFile = (Dir / "run.json").string();
    O.TablesDir = (Dir / "tables").string();
    fs::create_directories(Dir);
    return RunPipeline(O, Factory, Out, Err);
  }
  fs::path Dir;
  TStandInFactory Factory;
  std::stringstream Out, Err;
};

TEST_F(RunnerTest, AWholeRunWritesTheDocumentAndTheTables) {
  TRunOptions O;
  O.Seed = 12;
  O.SeedRight = 13;
  ASSERT_EQ(Run(O), kExitOk) << Err.str();
  const std::string Json = ReadText(Dir / "run.json");
  // What the document is and which program wrote it come first; the seeds that repeat the run
  // open the printed summary.
  EXPECT_EQ(
      Json.rfind("{\"format\":\"orvo-run/1\",\"version\":\"" + std::string(ProgramVersion()) +
                     "\",\"speed\":7,\"wagons\":7,\"channels\":[{\"channel\":0,\"letter\":\"L\","
                     "\"seed\":12,\"FramesCount\":6,",
                 0),
      0u)
      << Json;
  EXPECT_EQ(Out.str().rfind("seeds: L 12, R 13\nchannel 0 (L): ", 0), 0u) << Out.str();
  EXPECT_NE(Json.find("{\"channel\":1,\"letter\":\"R\",\"seed\":13,"), std::string::npos);
  EXPECT_NE(Json.find("\"stages\":{\"EMUL\":{\"seconds\":"), std::string::npos);
  EXPECT_NE(Json.find("\"DIAMETER FIND\":{\"seconds\":"), std::string::npos);
  EXPECT_NE(Json.find("\"outcome\":\"done\"}"), std::string::npos);
  EXPECT_NE(Json.find("\"failed\":null,\"recognition\":{\"result\":0,\"axles\":1,\"wagons\":1,"
                      "\"lines\":7,\"mode\":\"abssum\",\"width\":1.08219,\"correlation\":0.75}}"),
            std::string::npos)
      << Json;
  EXPECT_TRUE(Err.str().empty()) << Err.str();
  EXPECT_EQ(ReadText(Dir / "tables" / "ideal0.tsv"),
            "№\tFrame\t№ wheel\t№ wag\tX\tD\tТ wheel\tТ box\tRail\r\n"
            "0\t0\t1\t1\t442.5\t61\t120\t132\t190\r\n"
            "1\t0\t2\t1\t520\t60\t100\t110\t190\r\n");
  EXPECT_EQ(ReadText(Dir / "tables" / "speed1.tsv"),
            "Frame\tTravel, px\r\n0\t8\r\n1\t8\r\n2\t8\r\n3\t8\r\n");
  for (const char* F : {"ideal1.tsv", "speed0.tsv", "wheels0.tsv", "wheels1.tsv"})
    EXPECT_TRUE(fs::exists(Dir / "tables" / F)) << F;
}

TEST_F(RunnerTest, AFailedStageGivesExitOneWithTheErrorInTheDocument) {
  // The pair is channel, then stage: the right channel fails in CALC SPEED and the left one is not
  // touched.
  Factory.FailAt = std::make_pair(1, stSpeed);
  TRunOptions O;
  O.Seed = 1;
  EXPECT_EQ(Run(O), kExitFailed);
  EXPECT_EQ(Err.str(), "orvo-run: channel R, CALC SPEED: stand-in failure\n");
  const std::string Json = ReadText(Dir / "run.json");
  // The failed stage has a reason and no seconds. The closing braces right after it show that
  // stages which did not run are left out of the JSON, while the text report below lists them as
  // not run.
  EXPECT_NE(Json.find("\"CALC SPEED\":{\"outcome\":\"failed\",\"reason\":\"stand-in failure\"}},"
                      "\"failed\":\"stand-in failure\",\"recognition\":null}"),
            std::string::npos)
      << Json;
  EXPECT_EQ(ReadText(Dir / "tables" / "speed1.tsv"), "Frame\tTravel, px\r\n");  // never filled
  EXPECT_NE(Out.str().find("channel 1 (R): 4 frames, ideal 2 wheels in 1 wagons; average speed "
                           "failed; recognised: not run\n  stages: EMUL done, AVG IMAGE done, "
                           "CALC SPEED failed, TRAIN RECOGNIZE not run, DIAMETER FIND not run\n"),
            std::string::npos)
      << Out.str();
}

// An output a channel did not make this time (its average image after a failed average stage,
// its candidate table after a failed speed stage) leaves no file of an earlier run into the same
// folder standing as this run's; the other channel's is this run's.
TEST_F(RunnerTest, AnOutputAChannelDidNotMakeLeavesNoEarlierRunsFile) {
  struct TCase {
    std::string TRunOptions::*Folder;
    TStage Failed;
    const char *Left, *Right;
  } Cases[] = {{&TRunOptions::ImagesDir, stAvg, "avg-L.png", "avg-R.png"},
               {&TRunOptions::DumpCandidatesDir, stSpeed, "kadrs-L.txt", "kadrs-R.txt"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Right);
    fs::remove_all(Dir);
    Factory.FailAt.reset();
    TRunOptions O;
    O.Seed = 1;
    O.*C.Folder = (Dir / "out").string();
    ASSERT_EQ(Run(O), kExitOk) << Err.str();
    ASSERT_TRUE(fs::exists(Dir / "out" / C.Right));
    fs::remove(Dir / "out" / C.Left);
    Factory.FailAt = std::make_pair(1, C.Failed);
    O.Seed = 2;
    EXPECT_EQ(Run(O), kExitFailed);
    EXPECT_TRUE(fs::exists(Dir / "out" / C.Left));  // made again by this run
    EXPECT_FALSE(fs::exists(Dir / "out" / C.Right));
  }
}

// An output that cannot be written is named on stderr with its control characters escaped.
TEST_F(RunnerTest, AnOutputNameIsEchoedWithoutControlCharacters) {
  TRunOptions O;
  O.Seed = 1;
  O.Until = stEmul;
  const fs::path Json = Dir / "no\x1b[2Jsuch" / "run.json";
  fs::create_directories(Dir);
  O.JsonFile = Json.string();
  EXPECT_EQ(RunPipeline(O, Factory, Out, Err), kExitFailed);
  EXPECT_EQ(Err.str(), "orvo-run: Cannot write file " +
                           (Dir / "no\\x1b[2Jsuch" / "run.json").string() + ": its folder " +
                           (Dir / "no\\x1b[2Jsuch").string() + ": No such file or directory\n");
}

// Every output option is checked before any work: a folder where a file goes, a file where a
// folder goes, a folder at a table's or picture's name, another run's frames in --frames are
// refused by name, and nothing is generated.
TEST_F(RunnerTest, AnOutputThatCannotBeWrittenIsRefusedBeforeAnyWork) {
  const struct {
    const char* What;
    std::function<void(TRunOptions&)> Set;
    std::string Message;  // after "orvo-run: "
  } Cases[] = {
      {"a folder at --json", [&](TRunOptions& O) { O.JsonFile = (Dir / "folder").string(); },
       "Cannot write file " + (Dir / "folder").string() + ": it is a folder"},
      {"a folder at --summary", [&](TRunOptions& O) { O.SummaryFile = (Dir / "folder").string(); },
       "Cannot write file " + (Dir / "folder").string() + ": it is a folder"},
      {"a file at --tables", [&](TRunOptions& O) { O.TablesDir = (Dir / "file").string(); },
       "Cannot write into folder " + (Dir / "file").string() + ": it is a file"},
      {"a file above --images",
       [&](TRunOptions& O) { O.ImagesDir = (Dir / "file" / "images").string(); },
       "Cannot write into folder " + (Dir / "file" / "images").string() + ": " +
           (Dir / "file").string() + " is a file"},
      {"a folder at a table's name", [&](TRunOptions& O) { O.TablesDir = Dir.string(); },
       "Cannot write file " + (Dir / "wheels1.tsv").string() + ": it is a folder"},
      {"a folder at an average image's name", [&](TRunOptions& O) { O.ImagesDir = Dir.string(); },
       "Cannot write file " + (Dir / "avg-R.png").string() + ": it is a folder"},
      {"another run's frames", [&](TRunOptions& O) { O.FramesDir = (Dir / "frames").string(); },
       "Frames refused: " + (Dir / "frames").string() +
           " holds 2 frame files of another run (L-00025.png, ...) that would stand among this "
           "run's frames; write the frames into an empty folder or remove them"},
      {"a file at --save-train", [&](TRunOptions& O) { O.SaveTrainDir = (Dir / "file").string(); },
       "Cannot write into folder " + (Dir / "file").string() + ": it is a file"},
  };
  fs::create_directories(Dir / "folder");
  fs::create_directories(Dir / "wheels1.tsv");
  fs::create_directories(Dir / "avg-R.png");
  std::ofstream(Dir / "file") << "a file";
  // The default train has 1310 frames: every 50th is written up to L-01300.png; L-01350.png is
  // of a longer train, L-00025.png of another step.
  fs::create_directories(Dir / "frames");
  for (const char* Frame : {"L-00000.png", "R-01300.png", "L-01350.png", "L-00025.png", "L-1.txt"})
    std::ofstream(Dir / "frames" / Frame) << "x";
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TRunOptions O;
    O.Seed = 1;
    C.Set(O);
    std::stringstream Out, Err;
    EXPECT_EQ(RunPipeline(O, Factory, Out, Err), kExitFailed);
    EXPECT_EQ(Err.str(), "orvo-run: " + C.Message + "\n");
    EXPECT_EQ(Factory.Created[stEmul].load(), 0) << "nothing generated";
  }
  EXPECT_EQ(ReadText(Dir / "file"), "a file");
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "frames"), {}), 5);
}

// The frames a run writes are known for certain only once its videos are there: a frame file no
// video of this run has is still refused then, before any frame is written.
TEST_F(RunnerTest, AnotherRunsFramesAreRefusedAlsoWhenTheVideosAreShorterThanForeseen) {
  fs::create_directories(Dir / "frames");
  std::ofstream(Dir / "frames" / "L-00050.png")
      << "x";  // the stand-in's videos have 6 and 4 frames
  TRunOptions O;
  O.Seed = 1;
  O.Until = stEmul;
  O.FramesDir = (Dir / "frames").string();
  EXPECT_EQ(RunPipeline(O, Factory, Out, Err), kExitFailed);
  EXPECT_EQ(Err.str(), "orvo-run: Frames refused: " + (Dir / "frames").string() +
                           " holds 1 frame file of another run (L-00050.png) that would stand "
                           "among this run's frames; write the frames into an empty folder or "
                           "remove them\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "frames"), {}), 1);
}

// A train opened from a folder has its frame counts once it is read: another run's frames in
// --frames are refused then, before any stage runs.
TEST_F(RunnerTest, AnOpenedTrainsFramesFolderIsCheckedBeforeAnyStage) {
  TRunOptions Save;
  Save.Seed = 1;
  Save.Until = stEmul;
  Save.SaveTrainDir = (Dir / "train").string();
  fs::create_directories(Dir);
  ASSERT_EQ(RunPipeline(Save, Factory, Out, Err), kExitOk) << Err.str();
  fs::create_directories(Dir / "frames");
  std::ofstream(Dir / "frames" / "R-00050.png") << "x";
  TRunOptions O;
  O.LoadTrainDir = Save.SaveTrainDir;
  O.FramesDir = (Dir / "frames").string();
  O.JsonFile = (Dir / "run.json").string();
  std::stringstream Err2;
  EXPECT_EQ(RunPipeline(O, Factory, Out, Err2), kExitFailed);
  EXPECT_EQ(Err2.str(), "orvo-run: Frames refused: " + (Dir / "frames").string() +
                            " holds 1 frame file of another run (R-00050.png) that would stand "
                            "among this run's frames; write the frames into an empty folder or "
                            "remove them\n");
  EXPECT_EQ(Factory.Created[stAvg].load(), 0) << "no stage ran";
  EXPECT_FALSE(fs::exists(Dir / "run.json"));
}

// A failure while the outputs are written (here a full device behind each output's name) is no
// success: exit 1 with the file and the error on stderr, for each kind of output.
TEST_F(RunnerTest, AFailureWritingAnOutputExitsOneWithTheError) {
  fs::create_directories(Dir);
  const fs::path Full = Dir / "full";  // the test's own /dev/full node
  if (::mknod(Full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "no device node can be made here";
  const struct {
    const char* What;
    fs::path Name;  // a link to the full device
    std::function<void(TRunOptions&)> Set;
  } Cases[] = {
      {"--json", Dir / "run.json",
       [&](TRunOptions& O) { O.JsonFile = (Dir / "run.json").string(); }},
      {"--summary", Dir / "row.tsv",
       [&](TRunOptions& O) { O.SummaryFile = (Dir / "row.tsv").string(); }},
      {"--tables", Dir / "tables" / "speed0.tsv",
       [&](TRunOptions& O) { O.TablesDir = (Dir / "tables").string(); }},
      {"--frames", Dir / "frames" / "R-00000.png",
       [&](TRunOptions& O) { O.FramesDir = (Dir / "frames").string(); }},
      {"--images", Dir / "images" / "avg-L.png",
       [&](TRunOptions& O) { O.ImagesDir = (Dir / "images").string(); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    fs::create_directories(C.Name.parent_path());
    fs::create_symlink(Full, C.Name);
    TRunOptions O;
    O.Seed = 1;
    C.Set(O);
    std::stringstream Out, Err;
    EXPECT_EQ(RunPipeline(O, Factory, Out, Err), kExitFailed);
    EXPECT_EQ(Err.str(),
              "orvo-run: Cannot write file " + C.Name.string() + ": No space left on device\n");
    EXPECT_TRUE(fs::is_symlink(C.Name));
  }
  EXPECT_EQ(Factory.Created[stEmul].load(), 2 * 5) << "each run generated its train";
}

// A train refused for memory fails the EMUL stage of both channels, with the refusal as reason.
TEST_F(RunnerTest, ATrainRefusedForMemoryFailsBothChannelsEmulStage) {
  Factory.Bytes = uint64_t(1) << 60;
  TRunOptions O;
  O.Seed = 1;
  EXPECT_EQ(Run(O), kExitFailed);
  const std::string Stderr = Err.str();
  EXPECT_EQ(Stderr.rfind("orvo-run: channel L, EMUL: Virtual train refused: needs ", 0), 0u)
      << Stderr;
  EXPECT_NE(Stderr.find("\norvo-run: channel R, EMUL: Virtual train refused: needs "),
            std::string::npos)
      << Stderr;
  EXPECT_EQ(std::count(Stderr.begin(), Stderr.end(), '\n'), 2) << Stderr;
  EXPECT_EQ(Factory.Created[stEmul].load(), 0);
  const std::string Json = ReadText(Dir / "run.json");
  EXPECT_NE(Json.find("\"EMUL\":{\"outcome\":\"failed\",\"reason\":\"Virtual train refused: "),
            std::string::npos)
      << Json;
  EXPECT_NE(Json.find("\"failed\":\"Virtual train refused: "), std::string::npos) << Json;
}

// A train that is not accepted is no success: exit 1, one line for that channel, and --result
// prints what the JSON's "recognition" member holds.
TEST_F(RunnerTest, ATrainNotAcceptedGivesExitOneAndItsResult) {
  // A negative stage ends normally with a negative answer. That is why "failed" stays null below
  // and "recognition" still holds an object, unlike after a failed stage, although both give exit
  // 1.
  Factory.NegativeAt = std::make_pair(0, stRecognize);
  TRunOptions O;
  O.Seed = 1;
  O.Result = true;
  EXPECT_EQ(Run(O), kExitFailed);
  EXPECT_EQ(Err.str(), "orvo-run: channel L: train not recognised (result 4)\n");
  // Both lines are in one literal, so L must come first with nothing between them. What this text
  // calls wheels is the JSON's axles.
  EXPECT_NE(Out.str().find("result L: result 4, wheels 0, wagons 0, lines 7, mode sum, width 1.2, "
                           "correlation 0\n"
                           "result R: result 0, wheels 1, wagons 1, lines 7, mode abssum, "
                           "width 1.08219, correlation 0.75\n"),
            std::string::npos)
      << Out.str();
  EXPECT_NE(Out.str().find("; recognised: nothing (result 4)\n"), std::string::npos) << Out.str();
  const std::string Json = ReadText(Dir / "run.json");
  EXPECT_NE(Json.find("\"failed\":null,\"recognition\":{\"result\":4,\"axles\":0,\"wagons\":0,"
                      "\"lines\":7,\"mode\":\"sum\",\"width\":1.2,\"correlation\":0}}"),
            std::string::npos)
      << Json;
}

// A failure of the last stage is a failed stage like any other: exit 1, its error on stderr
// and in the document's "failed", its outcome "failed", and the run's row says so.
TEST_F(RunnerTest, AFailedDiameterStageFailsTheRunWithItsText) {
  Factory.FailAt = std::make_pair(1, stDiameter);
  TRunOptions O;
  O.Seed = 1;
  O.SummaryFile = (Dir / "row.tsv").string();
  EXPECT_EQ(Run(O), kExitFailed);
  EXPECT_EQ(Err.str(), "orvo-run: channel R, DIAMETER FIND: stand-in failure\n");
  const TJson Doc = ParseJson(ReadText(Dir / "run.json"), "run.json");
  const TJson& Right = Doc["channels"][1];
  EXPECT_EQ(Right["failed"], "stand-in failure");
  EXPECT_EQ(Right["stages"]["DIAMETER FIND"]["outcome"], "failed");
  EXPECT_EQ(Right["stages"]["DIAMETER FIND"]["reason"], "stand-in failure");
  EXPECT_TRUE(Doc["channels"][0]["failed"].is_null());
  EXPECT_EQ(Doc["channels"][0]["stages"]["DIAMETER FIND"]["outcome"], "done");
  EXPECT_NE(Out.str().find("TRAIN RECOGNIZE done, DIAMETER FIND failed\n"), std::string::npos)
      << Out.str();
  const std::vector<std::string> Row = RowFields(SummaryRows(ReadText(Dir / "row.tsv")).back());
  EXPECT_EQ(Row.at(SweepColumn("status")), "failed: channel R, DIAMETER FIND: stand-in failure");
}

// --summary FILE is a table: a new or empty file gets the header line, a file that holds the
// table gains the run's row, every line ends in CR LF; a file holding something else is refused
// before any work and left as it was.
TEST_F(RunnerTest, TheSummaryFileIsATableThatGainsARowEachRun) {
  TRunOptions O;
  O.Seed = 1;
  O.SummaryFile = (Dir / "rows.tsv").string();
  const std::string Header = SweepHeader() + "\r\n";
  fs::create_directories(Dir);
  std::ofstream(Dir / "rows.tsv").flush();  // an empty file
  ASSERT_EQ(Run(O), kExitOk) << Err.str();
  const std::string First = ReadText(Dir / "rows.tsv");
  ASSERT_EQ(First.rfind(Header, 0), 0u) << First;
  const std::string Row = First.substr(Header.size());
  EXPECT_EQ(Row.find('\n'), Row.size() - 1);
  EXPECT_EQ(Row.rfind("7\t7\t1\t", 0), 0u) << Row;
  EXPECT_EQ(Row.substr(Row.size() - 2), "\r\n");
  O.Seed = 2;
  ASSERT_EQ(Run(O), kExitOk) << Err.str();
  const std::string Second = ReadText(Dir / "rows.tsv");
  ASSERT_EQ(Second.rfind(First, 0), 0u);
  EXPECT_EQ(Second.substr(First.size()).rfind("7\t7\t2\t", 0), 0u) << Second;
  EXPECT_EQ(SummaryRows(Second).size(), 2u);

  std::ofstream(Dir / "rows.tsv") << "speed\twagons\r\n";
  fs::remove(Dir / "run.json");
  Err.str("");
  EXPECT_EQ(Run(O), kExitFailed);
  EXPECT_EQ(Err.str(), "orvo-run: --summary " + (Dir / "rows.tsv").string() +
                           ": not a table of sweep rows (its first line is not the header); "
                           "give a new file\n");
  EXPECT_EQ(ReadText(Dir / "rows.tsv"), "speed\twagons\r\n");
  EXPECT_FALSE(fs::exists(Dir / "run.json"));
}

// A run until recognition is "ok" only when both trains were accepted; a recognition that ended
// without an accepted train is "not recognised" with exit 1. Its diameters were not measured.
TEST_F(RunnerTest, ARunUntilRecognitionIsOkOnlyWithBothTrainsAccepted) {
  const std::vector<std::string> Header = RowFields(SweepHeader());
  const auto Column = [&](const char* Name) {
    return static_cast<size_t>(std::find(Header.begin(), Header.end(), Name) - Header.begin());
  };
  struct TCase {
    std::optional<std::pair<int, TStage>> Negative;
    int Code;
    const char* Status;
  } Cases[] = {
      {std::nullopt, kExitOk, "ok"},
      {std::make_pair(0, stRecognize), kExitFailed, "not recognised"},
      {std::make_pair(1, stRecognize), kExitFailed, "not recognised"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Status);
    TStandInFactory Stages;
    Stages.NegativeAt = C.Negative;
    TRunOptions O;
    O.Seed = 1;
    O.Until = stRecognize;
    O.SummaryFile = (Dir / "row.tsv").string();
    fs::create_directories(Dir);
    EXPECT_EQ(RunPipeline(O, Stages, Out, Err), C.Code);
    const std::vector<std::string> Row = RowFields(SummaryRows(ReadText(Dir / "row.tsv")).back());
    ASSERT_EQ(Row.size(), Header.size());
    EXPECT_EQ(Row.at(SweepColumn("status")), C.Status);
    EXPECT_EQ(Row[Column("mean_abs_dD_L")], "-");
    EXPECT_EQ(Row[Column("mean_abs_dD_R")], "-");
  }
}

// SIGINT or SIGTERM while the right channel's speed stage runs: the workers are asked to stop,
// no output file is written, the status is 130 / 143 and the event log has one line saying so.
TEST_F(RunnerTest, StopSignalEndsTheRunInOrderWithoutOutputs) {
  for (const int Signal : {SIGINT, SIGTERM}) {
    auto Log = std::make_shared<tErrorManager>((Dir.string() + ".err"));
    std::vector<std::string> Lines;
    Log->SetOnLogEvent([&](std::string& Event, tEventType&) { Lines.push_back(Event); });
    const auto Previous = SetGlobalErrorManager(Log);
    TStandInFactory Stages;
    Stages.Hold[1][stSpeed].Set(false);  // released only by the stop request
    TRunOptions O;
    O.Seed = 3;
    O.JsonFile = (Dir / "run.json").string();
    O.TablesDir = (Dir / "tables").string();
    fs::create_directories(Dir);
    InstallStopSignals();
    std::thread Sender([&] {
      while (Stages.Created[stSpeed] < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      KillProcessFromThisThread(Signal);
    });
    const int Code = RunPipeline(O, Stages, Out, Err);
    Sender.join();
    RemoveStopSignals();
    SetGlobalErrorManager(Previous);
    fs::remove(Dir.string() + ".err");
    EXPECT_EQ(Code, Signal == SIGINT ? kExitInterrupted : kExitTerminated);
    EXPECT_EQ(Code, 128 + Signal);
    EXPECT_FALSE(fs::exists(Dir / "run.json"));
    EXPECT_FALSE(fs::exists(Dir / "tables"));
    const std::string Expected = std::string("Run stopped by ") +
                                 (Signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                 ": workers asked to stop, no further output written";
    EXPECT_EQ(std::count(Lines.begin(), Lines.end(), Expected), 1) << Signal;
    EXPECT_NE(Err.str().find(Expected), std::string::npos);
  }
}

// Quantities a run did not measure are shown as such, never as numbers; channels that found
// nothing are not said to agree.
TEST_F(RunnerTest, TheComparisonShowsWhatARunDidNotMeasure) {
  struct TCase {
    TStage Until;
    std::vector<std::string> Shown;
  } Cases[] = {
      {stRecognize,
       {"mean/max |dD| px     not measured  not measured\n",
        "mean |dT box|        not measured  not measured\n",
        "speed meas/true      0.00/-7.00  0.00/-7.00\n", "left and right agree: yes\n",
        "\"mean_abs_dD\":null", "\"AverageSpeed\":0,"}},
      {stSpeed,
       {"found axles          not measured  not measured\n",
        "left and right: nothing recognised on either channel\n", "\"nothing_recognised\":true"}},
      {stAvg,
       {"speed meas/true      not measured/-7.00  not measured/-7.00\n", "\"AverageSpeed\":null"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(kStageNames[C.Until]);
    Out.str("");
    TRunOptions O;
    O.Seed = 1;
    O.Until = C.Until;
    O.Compare = true;
    ASSERT_EQ(Run(O), kExitOk) << Err.str();
    const std::string Text = Out.str() + ReadText(Dir / "run.json");
    for (const std::string& S : C.Shown) EXPECT_TRUE(HoldsRow(Text, S)) << S << Text;
    EXPECT_FALSE(HoldsRow(Text, "fully recognised yes"));
  }
}

// The runner shows no progress: a stage's progress reports return at once, also while the
// runner's thread is busy (here: making the right channel's average-image worker until the left
// one has gone past its report).
TEST_F(RunnerTest, AStagesProgressReportsWaitForNoOne) {
  bool LeftWentOn = false;
  // Holds up the creation of the right channel's worker until the left one has logged its stage.
  // If a progress report waited for the runner's thread, the left worker would be stuck; the five
  // second limit then turns the deadlock into a failed check.
  Factory.OnCreate = [&](TStage Stage, int Channel) {
    if (Stage != stAvg || Channel != 1) return;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto Passed = [&] {
      const auto Log = Factory.Log();
      return std::find(Log.begin(), Log.end(), "0 AVG IMAGE") != Log.end();
    };
    // The assignment inside the condition keeps the last answer, so LeftWentOn tells after the
    // loop whether it ended by success or by the time limit.
    while (!(LeftWentOn = Passed()) && std::chrono::steady_clock::now() < Until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  TRunOptions O;
  O.Seed = 1;
  EXPECT_EQ(Run(O), kExitOk);
  EXPECT_TRUE(LeftWentOn);
}

TEST_F(RunnerTest, UntilEmulStopsAfterGeneration) {
  TRunOptions O;
  O.Seed = 1;
  O.Until = stEmul;
  ASSERT_EQ(Run(O), kExitOk);
  // An entry of a later stage would mean that the run went on past Until.
  for (const auto& L : Factory.Log()) EXPECT_NE(L.find("EMUL"), std::string::npos) << L;
  // The ideal wheels are not counted as recognised ones.
  EXPECT_NE(Out.str().find("channel 0 (L): 6 frames, ideal 2 wheels in 1 wagons; average speed not "
                           "run; recognised: not run\n"),
            std::string::npos)
      << Out.str();
  // The table is still written, with its header alone.
  EXPECT_EQ(ReadText(Dir / "tables" / "wheels0.tsv"),
            "№\tFrame\t№ wheel\t№ wag\tX\tD\tТ wheel\tТ box\tRail\r\n");
}

}  // namespace
}  // namespace orvo
