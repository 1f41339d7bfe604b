// A train saved by the runner, as PNG frames or as TIFF pages, and opened again gives the
// generated train's results bit for bit; the same frames without train.json run as a recording
// with no ground truth.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/runner.h"
#include "diameter/circle_workspace.h"
#include "pipeline/json_document.h"
#include "pipeline/stage_factory.h"
#include "shell/working_folders.h"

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

TEST(SavedTrains, AnOpenedTrainGivesTheGeneratedTrainsResultsBitForBit) {
  const fs::path Dir = fs::temp_directory_path() / ("orvo-saved-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  InitWorkingFolders();
  BuildCircleWorkspace();
  TDefaultStageFactory Factory;
  auto Run = [&](std::vector<std::string> Args, std::string* ErrText = nullptr) {
    TRunOptions O = ParseRunOptions(Args);
    std::stringstream Out, Err;
    const int Code = RunPipeline(O, Factory, Out, Err);
    if (ErrText) *ErrText = Err.str();
    return Code;
  };
  const std::string Train = (Dir / "train").string();
  ASSERT_EQ(Run({"--speed", "12", "--wagons", "2", "--seed", "7", "--compare", "--save-train",
                 Train, "--json", (Dir / "generated.json").string()}),
            kExitOk);
  ASSERT_EQ(Run({"--load-train", Train, "--compare", "--json", (Dir / "opened.json").string()}),
            kExitOk);
  const TJson Generated = ReadDocument(Dir / "generated.json");
  EXPECT_EQ(JsonText(Generated), JsonText(ReadDocument(Dir / "opened.json")));
  EXPECT_TRUE(Generated["comparison"]["channels"][0]["summary"]["fully_recognised"].get<bool>());

  // The same train kept as one multi-page TIFF a channel opens to the same results.
  const fs::path Tiff = Dir / "tiff";
  ASSERT_EQ(Run({"--speed", "12", "--wagons", "2", "--seed", "7", "--until", "emul",
                 "--save-train", Tiff.string(), "--train-format", "tiff"}),
            kExitOk);
  EXPECT_TRUE(fs::is_regular_file(Tiff / "R.tif"));
  EXPECT_FALSE(fs::exists(Tiff / "R"));
  ASSERT_EQ(Run({"--load-train", Tiff.string(), "--compare", "--json",
                 (Dir / "opened-tiff.json").string()}),
            kExitOk);
  EXPECT_EQ(JsonText(Generated), JsonText(ReadDocument(Dir / "opened-tiff.json")));
  // Pages into a folder of PNG frames would leave the channel kept twice: refused, named.
  std::string SaveErr;
  EXPECT_EQ(Run({"--speed", "12", "--wagons", "2", "--seed", "7", "--until", "emul",
                 "--save-train", Train, "--train-format", "tiff"}, &SaveErr),
            kExitFailed);
  EXPECT_NE(SaveErr.find("Saving refused: " + (fs::path(Train) / "L").string()),
            std::string::npos) << SaveErr;
  EXPECT_FALSE(fs::exists(fs::path(Train) / "L.tif"));

  // Without train.json the frames are a recording: the chain runs, nothing to compare with.
  for (const fs::path& Folder : {fs::path(Train), Tiff}) {
    fs::remove(Folder / "train.json");
    ASSERT_EQ(Run({"--load-train", Folder.string(), "--compare", "--json",
                   (Dir / "recording.json").string()}),
              kExitOk);
    const TJson Recording = ReadDocument(Dir / "recording.json");
    EXPECT_TRUE(Recording["speed"].is_null());
    EXPECT_TRUE(Recording["channels"][1]["seed"].is_null());
    EXPECT_EQ(Recording["comparison"]["verdict"], "no ground truth");
    EXPECT_EQ(Recording["channels"][0]["wheels"], Generated["channels"][0]["wheels"]);
  }

  // A folder that cannot be read: exit 1, the file named, no run.
  fs::remove(fs::path(Train) / "R" / "000003.png");
  std::string Err;
  EXPECT_EQ(Run({"--load-train", Train}, &Err), kExitFailed);
  EXPECT_NE(Err.find((fs::path(Train) / "R" / "000003.png").string()), std::string::npos) << Err;
  FreeCircleWorkspace();
  fs::remove_all(Dir);
}

}  // namespace
}  // namespace orvo
