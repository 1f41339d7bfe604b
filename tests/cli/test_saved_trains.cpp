// A train saved by the runner, as PNG frames or as TIFF pages, and opened again gives the
// generated train's results bit for bit; the same frames without train.json run as a recording
// with no ground truth.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/runner.h"
#include "diameter/circle_workspace.h"
#include "pipeline/compare_report.h"
#include "pipeline/stage_factory.h"
#include "shell/working_folders.h"
#include "trainio/folder_save.h"
#include "trainio/json_document.h"
#include "trainio/saved_train.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

TJson ReadDocument(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  TJson Doc = ParseJson(S.str(), P.string());
  for (TJson& Channel : Doc["channels"]) Channel.erase("stages");  // times differ from run to run
  return Doc;
}

// A --summary file's row without its time column, which differs from run to run.
std::string RowWithoutSeconds(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::string Row;
  std::getline(In, Row);  // the header line
  std::getline(In, Row);
  if (!Row.empty() && Row.back() == '\r') Row.pop_back();
  std::vector<std::string> Cells;
  for (size_t Pos = 0;;) {
    const size_t Tab = Row.find('\t', Pos);
    Cells.push_back(Row.substr(Pos, Tab == std::string::npos ? std::string::npos : Tab - Pos));
    if (Tab == std::string::npos) break;
    Pos = Tab + 1;
  }
  Cells.erase(Cells.begin() + static_cast<std::ptrdiff_t>(SweepColumn("seconds")));
  std::string Out;
  for (const std::string& Cell : Cells) Out += (Out.empty() ? "" : "\t") + Cell;
  return Out;
}

TEST(SavedTrains, AnOpenedTrainGivesTheGeneratedTrainsResultsBitForBit) {
  const fs::path Dir = fs::temp_directory_path() / ("orvo-saved-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  InitWorkingFolders();
  BuildCircleWorkspace();
  TDefaultStageFactory Factory;
  std::string Printed;  // what the last run printed
  auto Run = [&](std::vector<std::string> Args, std::string* ErrText = nullptr) {
    TRunOptions O = ParseRunOptions(Args);
    std::stringstream Out, Err;
    const int Code = RunPipeline(O, Factory, Out, Err);
    if (ErrText) *ErrText = Err.str();
    Printed = Out.str();
    return Code;
  };
  const std::string Train = (Dir / "train").string();
  ASSERT_EQ(Run({"--speed", "12", "--wagons", "2", "--seed", "7", "--hot-box", "L:3:30",
                 "--compare", "--save-train", Train, "--json", (Dir / "generated.json").string(),
                 "--summary", (Dir / "generated.tsv").string()}),
            kExitOk);
  ASSERT_EQ(Run({"--load-train", Train, "--compare", "--json", (Dir / "opened.json").string(),
                 "--summary", (Dir / "opened.tsv").string()}),
            kExitOk);
  EXPECT_EQ(Printed.rfind("seeds: L 7, R 7\n", 0), 0u) << Printed;  // the train.json's seeds
  const TJson Generated = ReadDocument(Dir / "generated.json");
  EXPECT_EQ(JsonText(Generated), JsonText(ReadDocument(Dir / "opened.json")));
  EXPECT_TRUE(Generated["comparison"]["channels"][0]["summary"]["fully_recognised"].get<bool>());
  // The opened train's row names its own speed, wagons, seed and fault, not the options'
  // defaults (7, 7, a seed from the clock, no fault).
  const std::string Row = RowWithoutSeconds(Dir / "generated.tsv");
  EXPECT_EQ(Row.rfind("12\t2\t7\t", 0), 0u) << Row;
  EXPECT_NE(Row.find("\t30\t"), std::string::npos) << Row;
  EXPECT_EQ(RowWithoutSeconds(Dir / "opened.tsv"), Row);

  // The same train kept as one multi-page TIFF a channel opens to the same results.
  const fs::path Tiff = Dir / "tiff";
  ASSERT_EQ(Run({"--speed", "12", "--wagons", "2", "--seed", "7", "--hot-box", "L:3:30", "--until",
                 "emul", "--save-train", Tiff.string(), "--train-format", "tiff"}),
            kExitOk);
  EXPECT_TRUE(fs::is_regular_file(Tiff / "R.tif"));
  EXPECT_FALSE(fs::exists(Tiff / "R"));
  ASSERT_EQ(Run({"--load-train", Tiff.string(), "--compare", "--json",
                 (Dir / "opened-tiff.json").string()}),
            kExitOk);
  EXPECT_EQ(JsonText(Generated), JsonText(ReadDocument(Dir / "opened-tiff.json")));
  // A train saved before is replaced whole, also by pages: its PNG frames go with the old folder.
  const fs::path Replaced = Dir / "replaced";
  fs::copy(Train, Replaced, fs::copy_options::recursive);
  ASSERT_EQ(Run({"--speed", "12", "--wagons", "2", "--seed", "7", "--hot-box", "L:3:30", "--until",
                 "emul", "--save-train", Replaced.string(), "--train-format", "tiff"}),
            kExitOk);
  EXPECT_TRUE(fs::is_regular_file(Replaced / "L.tif"));
  EXPECT_FALSE(fs::exists(Replaced / "L"));
  ASSERT_EQ(Run({"--load-train", Replaced.string(), "--compare", "--json",
                 (Dir / "replaced.json").string()}),
            kExitOk);
  EXPECT_EQ(JsonText(Generated), JsonText(ReadDocument(Dir / "replaced.json")));
  // Pages into a recording's folder of PNG frames would leave the channel kept twice: refused,
  // named, nothing written.
  fs::remove_all(Replaced);
  fs::copy(Train, Replaced, fs::copy_options::recursive);
  fs::remove(Replaced / "train.json");
  std::string SaveErr;
  EXPECT_EQ(Run({"--speed", "12", "--wagons", "2", "--seed", "7", "--until", "emul", "--save-train",
                 Replaced.string(), "--train-format", "tiff"},
                &SaveErr),
            kExitFailed);
  EXPECT_NE(SaveErr.find("Saving refused: " + (Replaced / "L").string()), std::string::npos)
      << SaveErr;
  EXPECT_FALSE(fs::exists(Replaced / "L.tif"));

  // Without train.json the frames are a recording: the chain runs, nothing to compare with.
  for (const fs::path& Folder : {fs::path(Train), Tiff}) {
    fs::remove(Folder / "train.json");
    ASSERT_EQ(Run({"--load-train", Folder.string(), "--compare", "--json",
                   (Dir / "recording.json").string()}),
              kExitOk);
    EXPECT_EQ(Printed.rfind("seeds: none (a recording)\n", 0), 0u) << Printed;
    const TJson Recording = ReadDocument(Dir / "recording.json");
    EXPECT_TRUE(Recording["speed"].is_null());
    EXPECT_TRUE(Recording["channels"][1]["seed"].is_null());
    EXPECT_EQ(Recording["comparison"]["verdict"], "no ground truth");
    EXPECT_EQ(Recording["channels"][0]["wheels"], Generated["channels"][0]["wheels"]);
    // A sweep row compares with the ideal train: a recording has none, and no row is made up.
    std::string RowErr;
    EXPECT_EQ(Run({"--load-train", Folder.string(), "--summary", (Dir / "recording.tsv").string()},
                  &RowErr),
              kExitFailed);
    EXPECT_NE(RowErr.find("orvo-run: --summary: no sweep row without ground truth (a recording)\n"),
              std::string::npos)
        << RowErr;
    EXPECT_FALSE(fs::exists(Dir / "recording.tsv"));
  }

  // A folder that cannot be read: exit 1, the file named, no run.
  fs::remove(fs::path(Train) / "R" / "000003.png");
  std::string Err;
  EXPECT_EQ(Run({"--load-train", Train}, &Err), kExitFailed);
  EXPECT_NE(Err.find((fs::path(Train) / "R" / "000003.png").string()), std::string::npos) << Err;
  FreeCircleWorkspace();
  fs::remove_all(Dir);
}

// The runner's save killed (SIGKILL) after different delays, as a user's kill or a crash ends it
// anywhere, also halfway through a file: the folder then opens as the old train or the new one,
// whole, and the next save leaves nothing beside it.
TEST(SavedTrains, ARunnerKilledWhileSavingLeavesTheOldTrainOrTheNewOne) {
  const fs::path Dir = fs::temp_directory_path() / ("orvo-killed-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  const auto Save = [&](uint32_t Seed, const fs::path& Folder) -> pid_t {
    const std::string SeedText = std::to_string(Seed), FolderText = Folder.string();
    const char* const Args[] = {
        ORVO_RUN_PROGRAM,   "--speed",        "40",      "--wagons", "1",
        "--seed",           SeedText.c_str(), "--until", "emul",     "--save-train",
        FolderText.c_str(), nullptr};
    posix_spawn_file_actions_t Quiet;
    posix_spawn_file_actions_init(&Quiet);
    posix_spawn_file_actions_addopen(&Quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t Child = -1;
    posix_spawn(&Child, ORVO_RUN_PROGRAM, &Quiet, nullptr, const_cast<char* const*>(Args), environ);
    posix_spawn_file_actions_destroy(&Quiet);
    return Child;
  };
  const auto Ended = [](pid_t Child) {
    int Status = -1;
    ::waitpid(Child, &Status, 0);
    return Status;
  };
  ASSERT_EQ(Ended(Save(1, Dir / "old")), 0);
  ASSERT_EQ(Ended(Save(2, Dir / "new")), 0);
  const TLoadedTrain Old = LoadTrain(Dir / "old"), New = LoadTrain(Dir / "new");
  const auto Same = [](const TLoadedTrain& A, const TLoadedTrain& B) {
    for (int c = 0; c < 2; ++c) {
      if (A.Seeds != B.Seeds || A.Channel[c].TrueTravel != B.Channel[c].TrueTravel ||
          A.Channel[c].Ideal.size() != B.Channel[c].Ideal.size() ||
          A.Channel[c].Video->Count() != B.Channel[c].Video->Count())
        return false;
      for (int i = 0; i < A.Channel[c].Video->Count(); ++i)
        if (*A.Channel[c].Video->GetPFrame(i) != *B.Channel[c].Video->GetPFrame(i)) return false;
    }
    return true;
  };
  const fs::path Target = Dir / "train";
  int Olds = 0, News = 0;
  for (const int Delay : {10, 40, 70, 100, 160}) {
    fs::remove_all(Target);
    fs::copy(Dir / "old", Target, fs::copy_options::recursive);
    const pid_t Child = Save(2, Target);
    std::this_thread::sleep_for(std::chrono::milliseconds(Delay));
    ::kill(Child, SIGKILL);
    Ended(Child);
    const TLoadedTrain Opened = LoadTrain(Target);
    const bool IsOld = Same(Opened, Old), IsNew = Same(Opened, New);
    EXPECT_TRUE(IsOld || IsNew) << "killed after " << Delay << " ms";
    Olds += IsOld;
    News += IsNew;
    ASSERT_EQ(Ended(Save(2, Target)), 0);
    EXPECT_TRUE(Same(LoadTrain(Target), New));
    for (const fs::directory_entry& E : fs::directory_iterator(Dir))
      EXPECT_EQ(E.path().filename().string().find(kUnfinishedSaveMark), std::string::npos)
          << E.path() << " after the kill at " << Delay << " ms";
  }
  RecordProperty("KilledOld", Olds);
  RecordProperty("KilledNew", News);
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace orvo
