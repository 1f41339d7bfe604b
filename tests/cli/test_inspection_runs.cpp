// The runner's inspection options over the real stage workers on a short virtual train: the
// candidate tables of a fixed detection, the recognition's debug files and its run log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/candidate_dump.h"
#include "cli/runner.h"
#include "diagnostics/executable_path.h"
#include "diameter/circle_workspace.h"
#include "pipeline/stage_factory.h"
#include "shell/text_file.h"
#include "shell/working_folders.h"
#include "speed/speed_test_support.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using speed_test::ReadBytes;

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Out;
  std::istringstream In(Text);
  for (std::string L; std::getline(In, L);) Out.push_back(L);
  return Out;
}

// The frames of a candidate table whose verdict is "Is good", with their centres.
struct TCandidateRow {
  int Frame;
  double Xcenter;
};
std::vector<TCandidateRow> CandidateRows(const std::string& Table) {
  std::vector<TCandidateRow> Rows;
  const std::vector<std::string> L = Lines(Table);
  for (size_t i = 1; i < L.size(); ++i) {
    std::istringstream Fields(L[i]);
    int Frame = 0, It = 0;
    double X = 0;
    Fields >> Frame >> It >> X;
    if (It == -1) Rows.push_back({Frame, X});
  }
  return Rows;
}

int RunsOf(const std::vector<TCandidateRow>& Rows) {
  int Runs = 0;
  for (size_t i = 0; i < Rows.size(); ++i) Runs += i == 0 || Rows[i].Frame != Rows[i - 1].Frame + 1;
  return Runs;
}

// A run of a short train (speed 12, 2 wagons) in working folders of its own, with the shipped
// wagon catalogue beside them.
class InspectionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("orvo-inspect-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    InitWorkingFolders(Dir);
    fs::copy_file(RunningExecutablePath().parent_path() / "vag.dat", Dir / "vag.dat");
  }
  void TearDown() override { fs::remove_all(Dir); }
  int Run(std::vector<std::string> Args) {
    for (const char* A : {"--speed", "12", "--wagons", "2", "--seed", "7"}) Args.push_back(A);
    const TRunOptions O = ParseRunOptions(Args);
    TDefaultStageFactory Factory;
    Factory.RecognitionDebug = O.Debug;
    Factory.RecognitionLogging = O.Log;
    Out.str(""), Err.str("");
    return RunPipeline(O, Factory, Out, Err);
  }
  std::vector<std::string> DebugFiles() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(TestFolder())) {
      const std::string N = E.path().filename().string();
      if (N.rfind("video", 0) == 0 && N.find(".delta") == std::string::npos &&
          N.find(".platform") == std::string::npos)
        Names.push_back(N);
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  fs::path Dir;
  std::stringstream Out, Err;
};

TEST_F(InspectionRun, CandidateTablesAfterTheSpeedStageAndAnEmptyWheelList) {
  const fs::path Dump = Dir / "dump";
  ASSERT_EQ(Run({"--until", "speed", "--dump-candidates", Dump.string(), "--json",
                 (Dir / "run.json").string(), "--tables", (Dir / "tables").string()}),
            kExitOk)
      << Err.str();
  const std::string Header = Utf8ToCp1251(
      "Frame\tIs good\tXcenter\tSigSumm\tWidthSig\tWidth>0\tDirection\tSKO<Amp\t"
      "ширина в норме\r");
  const std::string Json = ReadBytes(Dir / "run.json");
  std::string Default[2];
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    Default[c] = ReadBytes(CandidateTableFileName(Dump.string(), c));
    const std::vector<std::string> L = Lines(Default[c]);
    ASSERT_FALSE(L.empty());
    EXPECT_EQ(L[0], Header);
    const std::string Frames = "\"FramesCount\":";
    const size_t At = Json.find(Frames, c == 0 ? 0 : Json.find("\"channel\":1"));
    ASSERT_NE(At, std::string::npos);
    EXPECT_EQ(L.size(), 1 + std::stoul(Json.substr(At + Frames.size())));
    EXPECT_EQ(RunsOf(CandidateRows(Default[c])), 8);  // one run of frames per axle
  }
  EXPECT_EQ(CandidateTableFileName(Dump.string(), 0), (Dump / "kadrs-L.txt").string());
  EXPECT_EQ(CandidateTableFileName(Dump.string(), 1), (Dump / "kadrs-R.txt").string());
  // As on "CALC SPEED" in the chain, the wheel list no longer holds the ideal wheels.
  EXPECT_EQ(Json.find("\"wheels\":[{"), std::string::npos);
  EXPECT_EQ(ReadBytes(Dir / "tables" / "wheels0.tsv"),
            "№\tFrame\t№ wheel\t№ wag\tX\tD\tТ wheel\tТ box\tRail\r\n");
  EXPECT_EQ(Lines(ReadBytes(Dir / "tables" / "ideal0.tsv")).size(), 1u + 8);

  // In the whole chain the tables are made before the later stages run, from the frames as
  // generated.
  BuildCircleWorkspace();
  ASSERT_EQ(Run({"--dump-candidates", Dump.string()}), kExitOk) << Err.str();
  EXPECT_EQ(ReadBytes(CandidateTableFileName(Dump.string(), 0)), Default[0]);
  EXPECT_EQ(ReadBytes(CandidateTableFileName(Dump.string(), 1)), Default[1]);

  // Other settings: the narrow span 100..220 of factor 1.0 holds every candidate centre.
  ASSERT_EQ(Run({"--until", "speed", "--dump-candidates", Dump.string(), "--method", "1", "--lines",
                 "9", "--width", "1.0", "--mode", "abssum"}),
            kExitOk)
      << Err.str();
  const std::string Narrow = ReadBytes(CandidateTableFileName(Dump.string(), 0));
  EXPECT_NE(Narrow, Default[0]);
  const std::vector<TCandidateRow> Rows = CandidateRows(Narrow);
  EXPECT_FALSE(Rows.empty());
  for (const TCandidateRow& R : Rows) {
    EXPECT_GE(R.Xcenter, 100) << R.Frame;
    EXPECT_LE(R.Xcenter, 220) << R.Frame;
  }
}

// A file where the tables' folder goes is refused before any work; a table whose write fails
// (a full device behind its name) fails the run with its reason while the run itself goes on.
TEST_F(InspectionRun, ATableThatCannotBeWrittenFailsTheRunWithItsReason) {
  std::ofstream(Dir / "plain-file") << "x";
  EXPECT_EQ(Run({"--until", "speed", "--dump-candidates", (Dir / "plain-file").string()}),
            kExitFailed);
  EXPECT_EQ(Err.str(), "orvo-run: Cannot write into folder " + (Dir / "plain-file").string() +
                           ": it is a file\n");
  EXPECT_EQ(Out.str(), "");

  const fs::path Full = Dir / "full", Dump = Dir / "dump";
  if (::mknod(Full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "no device node can be made here";
  fs::create_directories(Dump);
  for (int c = 0; c < 2; ++c) fs::create_symlink(Full, CandidateTableFileName(Dump.string(), c));
  Err.str("");
  EXPECT_EQ(Run({"--until", "speed", "--dump-candidates", Dump.string()}), kExitFailed);
  EXPECT_NE(
      Err.str().find("orvo-run: Candidate table of channel L not written: Cannot write file " +
                     CandidateTableFileName(Dump.string(), 0) + ": No space left on device"),
      std::string::npos)
      << Err.str();
  EXPECT_NE(Err.str().find("orvo-run: Candidate table of channel R not written: "),
            std::string::npos);
  EXPECT_NE(Out.str().find("channel 0 (L)"), std::string::npos);  // the run itself went on
}

TEST_F(InspectionRun, DebugFilesAndTheRunLogOnlyWhenAskedFor) {
  ASSERT_EQ(Run({"--until", "recognize"}), kExitOk) << Err.str();
  EXPECT_EQ(DebugFiles(), std::vector<std::string>{});

  ASSERT_EQ(Run({"--until", "recognize", "--debug", "--log"}), kExitOk) << Err.str();
  const std::vector<std::string> Files = DebugFiles();
  for (const char* Video : {"video0", "video1"}) {
    SCOPED_TRACE(Video);
    auto Has = [&](const std::string& Prefix, const std::string& Suffix) {
      for (const std::string& N : Files)
        if (N.rfind(Prefix, 0) == 0 && N.size() >= Prefix.size() + Suffix.size() &&
            N.compare(N.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
          return true;
      return false;
    };
    const std::string V = Video;
    EXPECT_TRUE(Has(V + "-7-50-", ".prn"));   // the signal grid: scount, rail line, span
    EXPECT_TRUE(Has(V + "K.txt", ""));        // the axle table
    EXPECT_TRUE(Has(V + ".Kadrs-", ".log"));  // the candidate tables
    const std::string Log = ReadBytes(TestFolder() + V + ".log");
    EXPECT_NE(Log.find(Utf8ToCp1251("Совмещение - распознавание удачно, колёс: 8, Вагонов: 2; ")),
              std::string::npos);
    EXPECT_NE(Log.find(Utf8ToCp1251("Расстояния в вагонах\r\n")), std::string::npos);
  }
  const std::string K = ReadBytes(TestFolder() + "video1K.txt");
  EXPECT_EQ(Lines(K).size(), 2u + 8);
}

}  // namespace
}  // namespace orvo
