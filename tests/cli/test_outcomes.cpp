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
#include "diameter/circle_workspace.h"
#include "emulator/virtual_train.h"
#include "pipeline/compare_report.h"
#include "pipeline/stage_factory.h"
#include "pipeline/sweep_rows.h"
#include "shell/memory_admission.h"
#include "shell/pipeline_controller.h"
#include "shell/working_folders.h"
#include "support/printed_table.h"
#include "support/read_text.h"
#include "trainio/json_document.h"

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
    TRunOptions O = ParseRunOptions(
        {"--speed", std::to_string(Speed), "--wagons", "1", "--seed", "5", "--until", "recognize"});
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
            "orvo-run: channel L: no motion measured; train not recognised "
            "(result 4)\n"
            "orvo-run: channel R: no motion measured; train not recognised "
            "(result 4)\n");
  for (const TJson& Channel : Json["channels"]) {
    EXPECT_TRUE(Channel["failed"].is_null());
    EXPECT_EQ(Channel["stages"]["CALC SPEED"]["outcome"], "negative");
    EXPECT_EQ(Channel["recognition"]["result"], 4);
    EXPECT_EQ(Channel["recognition"]["axles"], 0);
    EXPECT_TRUE(Channel["wheels"].empty());
  }
}

// No figure for what a run did not measure, in any medium: a train neither channel accepts
// (speed 44, one wagon), runs that end at the speed stage and at recognition, and the whole
// chain as the measured control. Each case says what the run measured; every figure of the
// printed table and summary, the JSON document, the run's sweep row and the wheel tables is
// then a number or "not measured" / null / "-" accordingly.
TEST_F(RunOutcomes, WhatARunDidNotMeasureIsNoFigureInAnyOutput) {
  ShippedCatalogue();
  BuildCircleWorkspace();
  struct TCase {
    const char* What;
    std::vector<std::string> Args;
    int Code;
    bool Speed, Wheels, Accepted, Diameters;  // what the run measured
  } Cases[] = {
      {"speed 44, one wagon: not accepted",
       {"--speed", "44"},
       kExitFailed,
       false,
       true,
       false,
       false},
      {"until speed", {"--speed", "20", "--until", "speed"}, kExitOk, true, false, false, false},
      {"until recognize",
       {"--speed", "20", "--until", "recognize"},
       kExitOk,
       true,
       true,
       true,
       false},
      {"whole chain", {"--speed", "20"}, kExitOk, true, true, true, true},
  };
  const std::vector<std::string> Header = RowFields(SweepHeader());
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<std::string> Args = {"--wagons", "1", "--seed", "1", "--compare"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    TRunOptions O = ParseRunOptions(Args);
    O.JsonFile = (Root / "run.json").string();
    O.SummaryFile = (Root / "row.tsv").string();
    O.TablesDir = (Root / "tables").string();
    Out.str("");
    TDefaultStageFactory Factory;
    ASSERT_EQ(RunPipeline(O, Factory, Out, Err), C.Code) << Err.str();
    const TJson Doc = ParseJson(ReadText(O.JsonFile), O.JsonFile);
    const std::string Text = Out.str();
    const bool D = C.Diameters;
    // The printed table and summary, however the table's columns are spaced.
    const auto Printed = [&](const std::string& Line) { return HoldsRow(Text, Line); };
    EXPECT_EQ(Printed("mean/max |dD| px     not measured  not measured\n"), !D) << Text;
    EXPECT_EQ(Printed("mean |dT wheel|      not measured  not measured\n"), !D) << Text;
    EXPECT_EQ(Printed("mean |dT box|        not measured  not measured\n"), !D) << Text;
    EXPECT_EQ(Printed("speed meas/true      not measured/-"), !C.Speed) << Text;
    EXPECT_EQ(Printed("average speed not measured;"), !C.Speed) << Text;
    EXPECT_FALSE(Printed("0.00/0 ")) << Text;
    // Recognition's counts of a run it never reached count nothing.
    EXPECT_EQ(Printed("missed axles         not measured  not measured\n"), !C.Wheels) << Text;
    EXPECT_EQ(Printed("wagons gen/counted   1/not measured  1/not measured\n"), !C.Wheels) << Text;
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      // The comparison's summary and pairs.
      const TJson& Summary = Doc["comparison"]["channels"][c]["summary"];
      for (const char* Key :
           {"mean_abs_dD", "max_abs_dD", "mean_abs_dWheelTemp", "max_abs_dWheelTemp",
            "mean_abs_dBuksaTemp", "max_abs_dBuksaTemp", "mean_dD_width", "max_abs_dD_height",
            "diameter_within_target", "mean_dWheelTemp", "box_temp_within_target"})
        EXPECT_EQ(Summary[Key].is_null(), !D) << Key;
      EXPECT_EQ(Summary["AverageSpeed"].is_null(), !C.Speed);
      for (const char* Key :
           {"found_axles", "missed_axles", "phantom_axles", "wagons_counted", "wagon_types"})
        EXPECT_EQ(Summary[Key].is_null(), !C.Wheels) << Key;
      EXPECT_EQ(Summary["ideal_axles"], 4);
      EXPECT_TRUE(Summary["true_speed"].is_number());
      for (const TJson& Pair : Doc["comparison"]["channels"][c]["pairs"]) {
        EXPECT_TRUE(Pair["dX"].is_number());  // recognition measured the column
        for (const char* Key : {"dD", "dDmm", "dWheelTemp", "dBuksaTemp", "dRail", "dDWidth"})
          EXPECT_EQ(Pair[Key].is_null(), !D) << Key;
      }
      // The channel's own figures and wheels.
      const TJson& Channel = Doc["channels"][c];
      EXPECT_EQ(Channel["AverageSpeed"].is_null(), !C.Speed);
      EXPECT_EQ(Channel["MaximumSpeed"].is_null(), !C.Accepted);
      EXPECT_EQ(Channel["wheels"].empty(), !C.Accepted);
      for (const TJson& W : Channel["wheels"]) {
        EXPECT_TRUE(W["X"].is_number());
        for (const char* Key : {"Y", "R", "BuksaTemp", "WheelTemp"})
          EXPECT_EQ(W[Key].is_null(), !D) << Key;
      }
      // The sweep row's error columns.
      const std::vector<std::string> Row =
          RowFields(SummaryRows(ReadText(Root / "row.tsv")).back());
      ASSERT_EQ(Row.size(), Header.size());
      const auto Cell = [&](const char* Column) {
        const std::string Name = Column + std::string(c == 0 ? "L" : "R");
        return Row.at(
            static_cast<size_t>(std::find(Header.begin(), Header.end(), Name) - Header.begin()));
      };
      for (const char* Column : {"mean_abs_dD_", "mean_abs_dT_wheel_", "mean_abs_dT_box_"})
        EXPECT_EQ(Cell(Column) == "-", !D) << Column;
      for (const char* Column : {"missed_", "phantom_", "wagons_counted_"})
        EXPECT_EQ(Cell(Column) == "-", !C.Wheels) << Column;
      // The wheel table: the diameter stage's cells.
      const std::string Table = ReadText(Root / "tables" / ("wheels" + std::to_string(c) + ".tsv"));
      if (C.Accepted) {
        EXPECT_EQ(Table.find("\t-\t-\t-\t-\r\n") != std::string::npos, !D) << Table;
      }
    }
    EXPECT_EQ(RowStatus(SummaryRows(ReadText(Root / "row.tsv")).back()),
              C.Code == kExitOk ? "ok" : "not recognised");
  }
  FreeCircleWorkspace();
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
