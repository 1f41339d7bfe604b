// The diameter stage's circle marks over the real stage workers: the frames stay as generated, a
// second recognition of the same train gives the first one's results bit for bit, every picture
// shown or written "as shown" is the frame with the marks the stage used to draw into it, and a
// recognised train saves and opens again as it was generated.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diameter/circle_workspace.h"
#include "diameter/wheel_sampling.h"
#include "pipeline/compare_report.h"
#include "pipeline/run_report.h"
#include "pipeline/stage_factory.h"
#include "shell/grid_tables.h"
#include "shell/message_queue.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"
#include "trainio/png_file.h"
#include "trainio/saved_train.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// One hash a frame: a frame that changed by a single sample hashes apart.
std::vector<size_t> FrameDigests(const TVideo& Video) {
  std::vector<size_t> Out;
  for (int k = 0; k < Video.Count(); ++k)
    Out.push_back(std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(Video.GetPFrame(k)->data()), kFrameBytes)));
  return Out;
}

// How the diameter stage drew a wheel's marks into its stored frame before the marks were kept
// apart: a ring search wheel set its sampled tread area (the pixels inside the disc with
// R + (row - Yc) <= 0.35 R) and its outline around (X, 239 - Y) to 255; a precise wheel only its
// outline, around (X - 0.5, 239.5 - Y).
void DrawMarksAsBefore(T320x240x16bit& Frame, const TWheelData& W, TCircleMethod Method) {
  const TCircleTable& Outline = CircleWorkspace()->Outline;
  if (Method == cmPrecise) {
    DrawCircle(Outline, Frame, W.X - 0.5, (kFrameHeight - 0.5) - W.Y, W.R);
    return;
  }
  const double Yc = (kFrameHeight - 1) - W.Y;
  for (int Row = 0; Row < kFrameHeight; ++Row)
    for (int Column = 0; Column < kFrameWidth; ++Column)
      if ((Column - W.X) * (Column - W.X) + (Row - Yc) * (Row - Yc) <= W.R * W.R &&
          W.R + (Row - Yc) <= 0.35 * W.R)
        Frame[static_cast<size_t>(Row * kFrameWidth + Column)] = kMarkLevel;
  DrawCircle(Outline, Frame, W.X, Yc, W.R);
}

TGreyBuffer GreyOf(const T320x240x16bit& Frame) {
  TGreyBuffer Buffer;
  FrameToGrey(Frame, Buffer);
  return Buffer;
}

std::string ReadBytes(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// What a recognition left on both channels, every field of every wheel and the run's document
// with its comparison (the stages' times left out: they differ from run to run).
struct TRunResults {
  std::vector<TWheelData> Wheels[2];
  std::vector<TWheelData> Precise[2];
  std::vector<TCircleMark> Marks[2];
  std::string Document;
};

class CircleMarks : public ::testing::Test {
 protected:
  CircleMarks()
      : Queue([this](unsigned Msg, PTrainMassageInfo Info) {
          if (Msg != WM_STAGE_PROGRESS) Controller.HandleMessage(Msg, std::move(Info));
        }),
        Controller(Factory, View),
        Dir(fs::temp_directory_path() / ("orvo-marks-" + std::to_string(::getpid()))) {
    InitWorkingFolders();  // beside the test executable, where the build put vag.dat
    BuildCircleWorkspace();
    SetProgressWindow(nullptr);
    SetMainWindow(&Queue);
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  ~CircleMarks() override {
    Controller.Shutdown();
    SetMainWindow(nullptr);
    fs::remove_all(Dir);
  }

  template <class F>
  void PumpUntil(F Done) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Done() && std::chrono::steady_clock::now() < Deadline)
      Queue.ProcessMessages(std::chrono::milliseconds(5));
    ASSERT_TRUE(Done());
  }
  void Generate() {
    ASSERT_TRUE(Controller.MakeBtnClick(12, 2, 7, 7));
    PumpUntil([&] { return !Controller.WorkersAlive(); });
    ASSERT_TRUE(Controller.StageSucceeded(0, stEmul) && Controller.StageSucceeded(1, stEmul));
  }
  void Recognise(TCircleMethod Method, TRunResults& Out) {
    for (TTaskResults& T : Controller.Task) T.CircleMethod = Method;
    ASSERT_TRUE(Controller.Button1Click());
    PumpUntil([&] { return !Controller.WorkersAlive(); });
    TJson Document = RunDocument(Controller, ComparisonJson(CompareRun(Controller, Method)));
    for (TJson& Channel : Document["channels"]) Channel.erase("stages");
    Out.Document = JsonText(Document);
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(Controller.ChannelSucceeded(c)) << Controller.ChannelSummary(c);
      Out.Wheels[c] = WheelsOf(Controller.Task[c].Wheels.get());
      Out.Precise[c].clear();
      for (const TPreciseWheel& P : Controller.Task[c].PreciseWheels)
        Out.Precise[c].push_back(P.Wheel);
      Out.Marks[c] = Controller.Task[c].CircleMarks;
      ASSERT_EQ(Out.Marks[c].size(), Out.Wheels[c].size());
    }
  }
  void ExpectSameResults(const TRunResults& A, const TRunResults& B) {
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(c);
      EXPECT_EQ(A.Wheels[c], B.Wheels[c]);
      EXPECT_EQ(A.Precise[c], B.Precise[c]);
      EXPECT_EQ(A.Marks[c], B.Marks[c]);
    }
    EXPECT_EQ(A.Document, B.Document);
  }

  TDefaultStageFactory Factory;
  TPipelineView View;
  TMessageQueueWindow Queue;
  TPipelineController Controller;
  const fs::path Dir;
};

TEST_F(CircleMarks, ASecondRecognitionOfTheSameTrainGivesTheFirstsResultsBitForBit) {
  for (TCircleMethod Method : {cmFaithful, cmPrecise, cmBoth}) {
    SCOPED_TRACE(CircleMethodName(Method));
    Generate();
    const std::vector<size_t> Generated[2] = {FrameDigests(*Controller.Task[0].Video),
                                              FrameDigests(*Controller.Task[1].Video)};
    TRunResults First, Second;
    Recognise(Method, First);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(FrameDigests(*Controller.Task[c].Video), Generated[c]);
    Recognise(Method, Second);
    ExpectSameResults(First, Second);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(FrameDigests(*Controller.Task[c].Video), Generated[c]);
  }
}

// The window's pictures and --frames: by default each frame with the marks drawn as the stage
// drew them into the samples, byte for byte; without the marks the frame as it is.
TEST_F(CircleMarks, ShownAndWrittenFramesCarryTheMarksAsTheyWereDrawnIntoTheFrames) {
  for (TCircleMethod Method : {cmFaithful, cmPrecise}) {
    SCOPED_TRACE(CircleMethodName(Method));
    Generate();
    TRunResults Run;
    Recognise(Method, Run);
    const fs::path Frames = Dir / CircleMethodName(Method);
    WriteRunFrames(Frames.string(), 1, Controller);
    for (int c = 0; c < 2; ++c) {
      const TVideo& Video = *Controller.Task[c].Video;
      int Marked = 0;
      for (int k = 0; k < Video.Count(); ++k) {
        SCOPED_TRACE(k);
        T320x240x16bit Reference = *Video.GetPFrame(k);
        for (const TWheelData& W : Run.Wheels[c])
          if (W.Frame == k) DrawMarksAsBefore(Reference, W, Method);
        Marked += Reference != *Video.GetPFrame(k);
        const TGreyBuffer Expected = GreyOf(Reference);
        ASSERT_TRUE(Controller.RenderFrame(c, k) == Expected);
        ASSERT_EQ(ReadBytes(Frames / Format("%c-%05d.png", c == 0 ? 'L' : 'R', k)),
                  EncodePng(kFrameWidth, kFrameHeight, false, PicturePixels(Expected)));
      }
      EXPECT_EQ(Marked, int(Run.Wheels[c].size()));  // every wheel in a frame of its own
    }
    Controller.SetShowMarks(false);
    for (int c = 0; c < 2; ++c)
      for (const TWheelData& W : Run.Wheels[c])
        ASSERT_TRUE(Controller.RenderFrame(c, W.Frame) ==
                    GreyOf(*Controller.Task[c].Video->GetPFrame(W.Frame)));
    Controller.SetShowMarks(true);
  }
}

// Saving after recognition writes the generated frames; the train opens again without the
// marks and is recognised to the same results.
TEST_F(CircleMarks, ARecognisedTrainIsSavedAsGenerated) {
  Generate();
  const std::vector<size_t> Generated[2] = {FrameDigests(*Controller.Task[0].Video),
                                            FrameDigests(*Controller.Task[1].Video)};
  TRunResults First, Opened;
  Recognise(cmFaithful, First);
  SaveTrain(Dir / "train", Controller);
  ASSERT_TRUE(Controller.OpenTrain(LoadTrain(Dir / "train")));
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(FrameDigests(*Controller.Task[c].Video), Generated[c]);
    EXPECT_TRUE(Controller.Task[c].CircleMarks.empty());
  }
  Recognise(cmFaithful, Opened);
  ExpectSameResults(First, Opened);
}

}  // namespace
}  // namespace orvo
