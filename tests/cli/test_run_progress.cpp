#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_progress.h"
#include "support/read_text.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using TClock = TRunProgress::TClock;
using namespace std::chrono_literals;

PTrainMassageInfo Report(const char* Stage, uint8_t Channel, uint8_t Percent) {
  auto Info = std::make_unique<TTrainMassageInfo>();
  Info->ModuleName = Stage;
  Info->Channel = Channel;
  Info->PercentComplete = Percent;
  return Info;
}

// The lines follow the stages: a line a started stage, channel L first, its percentage from the
// workers' reports (sent from their own threads), full once it ran to its end, and how it ended
// otherwise; the time stops at the stage's end.
TEST(RunProgress, ALineAStartedStageWithItsPercentageOrEndAndItsTime) {
  TClock::time_point Now{};
  std::ostringstream Out;
  TRunProgress P(Out, 0, [&] { return Now; });
  P.StageStarted(1, stEmul);
  P.StageStarted(0, stEmul);
  std::thread Worker([&] {
    P.SendMessage(WM_STAGE_PROGRESS, Report(kStageEmul, 0, 40));
    P.PostMessage(WM_STAGE_PROGRESS, Report(kStageEmul, 1, 7));
    P.PostMessage(WM_STAGE_PROGRESS, Report(kTrainFiles, 0, 50));  // no line of its own
  });
  Worker.join();
  Now += 1300ms;
  EXPECT_EQ(P.Lines(), (std::vector<std::string>{"L  EMUL                  40 %     1.3 s",
                                                 "R  EMUL                   7 %     1.3 s"}));
  P.StageEnded(0, stEmul, soDone);  // its last report said 40 %
  P.StageEnded(1, stEmul, soDone);
  P.StageStarted(0, stAvg), P.StageStarted(1, stAvg);
  Now += 2s;
  P.StageEnded(0, stAvg, soDone);
  P.StageStarted(0, stSpeed), P.StageStarted(1, stSpeed);
  P.StageEnded(0, stSpeed, soNegative);
  P.StageEnded(1, stSpeed, soFailed);
  P.StageStarted(0, stRecognize);
  P.StageEnded(0, stRecognize, soStopped);
  Now += 10s;
  EXPECT_EQ(
      P.Lines(),
      (std::vector<std::string>{
          "L  EMUL                 100 %     1.3 s", "L  AVG IMAGE            100 %     2.0 s",
          "L  CALC SPEED       no result     0.0 s", "L  TRAIN RECOGNIZE    stopped     0.0 s",
          "R  EMUL                 100 %     1.3 s", "R  AVG IMAGE              0 %    12.0 s",
          "R  CALC SPEED          failed     0.0 s"}));
}

// However often the runner's loop asks, the lines are drawn at most once in 100 ms; nothing is
// drawn before a stage starts, and Clear takes the drawn lines away.
TEST(RunProgress, RedrawsAtMostTenTimesASecond) {
  TClock::time_point Now{};
  std::ostringstream Out;
  TRunProgress P(Out, 0, [&] { return Now; });
  P.Update();
  EXPECT_EQ(Out.str(), "");
  P.StageStarted(0, stEmul);
  int Draws = 0;
  for (int Tick = 0; Tick < 100; ++Tick, Now += 5ms) {  // the loop's turns over half a second
    const size_t Before = Out.str().size();
    P.Update();
    Draws += Out.str().size() > Before;
  }
  EXPECT_EQ(Draws, 5);
  Out.str("");
  P.Clear();
  EXPECT_EQ(Out.str(), "\r\x1b[1A\x1b[J");
}

// orvo-run as a person sees it on a terminal, and as a log or a pipe gets it.
class RunnerOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("orvo-run-progress-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // The program on a pseudo-terminal (stdout and stderr both), TERM as given; what the terminal
  // got, byte for byte (the terminal's output processing off: a "\n" stays "\n").
  std::string OnTerminal(const std::vector<std::string>& Args, const char* Term, int& Status) {
    int Master = -1;
    const pid_t Child = forkpty(&Master, nullptr, nullptr, nullptr);
    if (Child == 0) {
      termios Mode{};
      tcgetattr(STDOUT_FILENO, &Mode);
      Mode.c_oflag &= ~OPOST;
      tcsetattr(STDOUT_FILENO, TCSANOW, &Mode);
      setenv("TERM", Term, 1);
      std::vector<char*> Argv{const_cast<char*>(ORVO_RUN_PROGRAM)};
      for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
      Argv.push_back(nullptr);
      execv(ORVO_RUN_PROGRAM, Argv.data());
      _exit(127);
    }
    EXPECT_GT(Child, 0);
    std::string Got;
    char Buffer[4096];
    for (ssize_t n; (n = read(Master, Buffer, sizeof Buffer)) > 0;) Got.append(Buffer, n);
    close(Master);  // the child has closed its side: read ends with EIO
    waitpid(Child, &Status, 0);
    return Got;
  }

  // The program with stdout and stderr into files.
  int IntoFiles(const std::vector<std::string>& Args, std::string& Out, std::string& Err) {
    std::string Command = ORVO_RUN_PROGRAM;
    for (const std::string& A : Args) Command += " '" + A + "'";
    Command += " >'" + (Dir / "out").string() + "' 2>'" + (Dir / "err").string() + "'";
    const int Status = std::system(Command.c_str());
    Out = ReadText(Dir / "out"), Err = ReadText(Dir / "err");
    return Status;
  }

  // The run's document without the stages' times, which differ from run to run.
  std::string Document(const fs::path& File) {
    return std::regex_replace(ReadText(File), std::regex("\"seconds\":[-0-9.e+]+"),
                              "\"seconds\":_");
  }

  std::vector<std::string> Train(const std::string& Json) {
    return {"--speed", "7", "--wagons", "1", "--seed", "1", "--json", (Dir / Json).string()};
  }
  fs::path Dir;
};

// On a terminal the stage lines are drawn and redrawn in place and taken away before the summary,
// which then stands exactly as a log gets it; a log or a pipe gets no progress at all, and the
// results are the same.
TEST_F(RunnerOnATerminal, StageLinesAreDrawnAndTakenAwayBeforeTheSummary) {
  std::string Out, Err;
  ASSERT_EQ(IntoFiles(Train("files.json"), Out, Err), 0) << Err;
  EXPECT_EQ(Err, "");
  ASSERT_NE(Out.find("seeds: L 1, R 1\n"), std::string::npos) << Out;

  int Status = -1;
  const std::string Shown = OnTerminal(Train("terminal.json"), "xterm", Status);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Shown;
  EXPECT_NE(Shown.find("L  EMUL  "), std::string::npos) << Shown;
  EXPECT_NE(Shown.find("R  EMUL  "), std::string::npos) << Shown;
  EXPECT_TRUE(std::regex_search(Shown, std::regex("L  EMUL +[0-9]+ % +[0-9]+\\.[0-9] s\x1b\\[K\n")))
      << Shown;
  const size_t Cleared = Shown.rfind("\x1b[J");
  ASSERT_NE(Cleared, std::string::npos) << Shown;
  EXPECT_EQ(Shown.substr(Cleared + 3), Out);
  EXPECT_EQ(Document(Dir / "terminal.json"), Document(Dir / "files.json"));
}

// --quiet, or a terminal that takes no cursor movement (TERM=dumb): the terminal gets what a file
// gets, not a byte of progress.
TEST_F(RunnerOnATerminal, QuietOrADumbTerminalGetsNoProgress) {
  std::string Out, Err;
  ASSERT_EQ(IntoFiles(Train("files.json"), Out, Err), 0) << Err;
  struct TCase {
    bool Quiet;
    const char* Term;
  };
  for (const TCase& C : {TCase{true, "xterm"}, TCase{false, "dumb"}}) {
    std::vector<std::string> Args = Train("terminal.json");
    if (C.Quiet) Args.push_back("--quiet");
    int Status = -1;
    EXPECT_EQ(OnTerminal(Args, C.Term, Status), Out) << C.Term;
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  }
}

}  // namespace
}  // namespace orvo
