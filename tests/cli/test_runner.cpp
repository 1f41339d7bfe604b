#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/runner.h"
#include "cli/stop_signals.h"
#include "diagnostics/global_error_manager.h"
#include "support/stand_in_stages.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-runner-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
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
  EXPECT_EQ(Json.rfind("{\"speed\":7,\"wagons\":7,\"channels\":[{\"channel\":0,\"letter\":\"L\","
                       "\"seed\":12,\"FramesCount\":6,",
                       0),
            0u)
      << Json;
  EXPECT_NE(Json.find("{\"channel\":1,\"letter\":\"R\",\"seed\":13,"), std::string::npos);
  EXPECT_NE(Json.find("\"stages\":{\"EMUL\":{\"seconds\":"), std::string::npos);
  EXPECT_NE(Json.find("\"DIAMETER FIND\":{\"seconds\":"), std::string::npos);
  EXPECT_NE(Json.find("\"failed\":null}"), std::string::npos);
  EXPECT_EQ(ReadText(Dir / "tables" / "ideal0.tsv"),
            "№\tFrame\t№ wheel\t№ wag\tX\tD\tТ wheel\tТ box\tRail\r\n"
            "0\t0\t1\t1\t442.5\t61\t120\t132\t190\r\n"
            "1\t0\t2\t1\t520\t60\t100\t110\t190\r\n");
  EXPECT_EQ(ReadText(Dir / "tables" / "speed1.tsv"), "Frame\tTravel, px\r\n0\t8\r\n1\t8\r\n2\t8\r\n3\t8\r\n");
  for (const char* F : {"ideal1.tsv", "speed0.tsv", "wheels0.tsv", "wheels1.tsv"})
    EXPECT_TRUE(fs::exists(Dir / "tables" / F)) << F;
}

TEST_F(RunnerTest, AFailedStageGivesExitOneWithTheErrorInTheDocument) {
  Factory.FailAt = std::make_pair(1, stSpeed);
  TRunOptions O;
  O.Seed = 1;
  EXPECT_EQ(Run(O), kExitFailed);
  EXPECT_NE(Err.str().find("Channel R, stage \"CALC SPEED\" failed: stand-in failure"), std::string::npos);
  const std::string Json = ReadText(Dir / "run.json");
  EXPECT_NE(Json.find("\"failed\":\"Channel R, stage \\\"CALC SPEED\\\" failed: stand-in failure\""),
            std::string::npos);
  EXPECT_EQ(ReadText(Dir / "tables" / "speed1.tsv"), "Frame\tTravel, px\r\n");  // never filled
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
      ::kill(::getpid(), Signal);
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

TEST_F(RunnerTest, UntilEmulStopsAfterGeneration) {
  TRunOptions O;
  O.Seed = 1;
  O.Until = stEmul;
  ASSERT_EQ(Run(O), kExitOk);
  for (const auto& L : Factory.Log()) EXPECT_NE(L.find("EMUL"), std::string::npos) << L;
  EXPECT_EQ(ReadText(Dir / "tables" / "wheels0.tsv"),
            "№\tFrame\t№ wheel\t№ wag\tX\tD\tТ wheel\tТ box\tRail\r\n");
}

}  // namespace
}  // namespace orvo
