/*
 * Holds the speed cleaning to hand-made inputs whose result can be worked out by head. Each
 * cleaning test builds a task record from raw speeds, one error value and per-frame deviations,
 * runs CleanSpeed on it, then compares the average, the speed array and the debug files.
 * CleanSpeed works in place and turns the speeds per frame into travel summed from frame 0, so a
 * record is built anew before it is cleaned again. The debug files go to the fixture's temporary
 * folder and are compared as bytes, line ends included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "diagnostics/global_error_manager.h"
#include "shell/working_folders.h"
#include "speed/speed_clean.h"
#include "speed/speed_debug_files.h"
#include "speed_tables.h"
#include "speed_test_support.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using speed_test::Fill;
using speed_test::ReadBytes;
using D = std::vector<double>;

// A task record carrying only the per-frame results the cleaning reads.
TTaskResults SpeedTask(const D& Raw, double Error, const D& Deviations) {
  TTaskResults Task;
  Task.FramesCount = static_cast<int32_t>(Raw.size());
  for (double v : Raw) Task.speed.push_back(static_cast<int32_t>(v));
  Task.errors.assign(Raw.size(), static_cast<int32_t>(Error));
  // A value unlike the errors of 100 the tests pass, so the two columns of a delta file can be
  // told apart.
  Task.minerrors.assign(Raw.size(), 40);
  Task.avgimgerrors = Deviations;
  return Task;
}

// Deviation 0 before the train arrives (frames 0..First-1), 1000 with the train in view.
D TrainInView(size_t N, int First) {
  D Dev(N, 1000.0);
  Fill(Dev, 0, First - 1, 0.0);
  return Dev;
}

// The expected speed array after cleaning at an even speed. The sum includes the frame itself: at
// speed 7 frame 0 holds 7 and frame 50 holds 357.
std::vector<int32_t> Travel(int N, int Speed) {
  std::vector<int32_t> T(N);
  for (int i = 0; i < N; ++i) T[i] = Speed * (i + 1);
  return T;
}

class CleanSpeedTest : public ::testing::Test {
 protected:
  // Declared before Video, so the working folders are set up before VideoFileName runs. Each test
  // gets its own fixture and starts with an empty folder.
  speed_test::TTempFolders Folders;
  const std::string Video = VideoFileName(0);
};

TEST_F(CleanSpeedTest, ShortVideosKeepTheirRawSpeeds) {
  D Raw(50, 7.0);
  // An outlier that cleaning would remove: it must survive at 50 frames and be gone at 51, where
  // frame 3 holds a travel of 28.
  Raw[3] = -2;
  TTaskResults Task = SpeedTask(Raw, 100, D(50, 1000.0));
  double Average = 123;
  CleanSpeed(&Task, true, Video, Average);
  EXPECT_EQ(Average, 123);
  EXPECT_EQ(Task.speed[3], -2);
  EXPECT_EQ(Task.speed[49], 7);
  EXPECT_FALSE(fs::exists(PlatformFileName(Video, 1)));

  Raw.push_back(7);  // 51 frames are cleaned
  Task = SpeedTask(Raw, 100, D(51, 1000.0));
  CleanSpeed(&Task, true, Video, Average);
  EXPECT_EQ(Average, 7);
  EXPECT_EQ(Task.speed, Travel(51, 7));
}

TEST_F(CleanSpeedTest, TravelTakesTheTrainsDirection) {
  // Raw speeds 0 before the train arrives at frame 10: those frames take the first platform's
  // speed, and their zero does not come back.
  for (int Speed : {7, -7}) {
    // Speed -7 guards the restoring of slow frames: were the sign not dropped before comparing
    // with the slow limit, the raw zeros would return and frame 9 would hold 0 instead of -70.
    D Raw(100, Speed);
    Fill(Raw, 0, 9, 0);
    TTaskResults Task = SpeedTask(Raw, 100, TrainInView(100, 10));
    CleanSpeed(&Task, false, Video, Task.AverageSpeed);
    EXPECT_EQ(Task.AverageSpeed, Speed);
    EXPECT_EQ(Task.speed, Travel(100, Speed)) << Speed;
    EXPECT_EQ(Task.errors[5], 100);  // errors and minerrors are not touched
    EXPECT_EQ(Task.minerrors[5], 40);
  }
}

TEST_F(CleanSpeedTest, ASpikeIsDroppedAndInterpolatedOver) {
  // The spike is a run of speed 12 in frames 42..46. With it replaced by 7, the travel at frame 46
  // is 47 * 7 = 329.
  TTaskResults Task = SpeedTask(speed_test::SpikeSpeeds(), 100, TrainInView(81, 10));
  CleanSpeed(&Task, false, Video, Task.AverageSpeed);
  EXPECT_EQ(Task.AverageSpeed, 7);
  EXPECT_EQ(Task.speed, Travel(81, 7));
}

TEST_F(CleanSpeedTest, ASlowTrainKeepsItsRawSpeeds) {
  // Speeds 0, 1, 0, 1, ...: one slow platform, which the cleaning spreads over the video;
  // every cleaned speed is below 1.1, so every frame gets its raw entry back.
  D Raw(60);
  for (int i = 0; i < 60; ++i) Raw[i] = i % 2;
  TTaskResults Task = SpeedTask(Raw, 100, D(60, 500.0));
  CleanSpeed(&Task, true, Video, Task.AverageSpeed);
  EXPECT_EQ(Task.AverageSpeed, 1);
  std::vector<int32_t> Expected(60);
  // The raw entries 0, 1, 0, 1, ... add up to 0, 1, 1, 2, ..., reaching 30 at frame 59.
  std::partial_sum(Raw.begin(), Raw.end(), Expected.begin());
  EXPECT_EQ(Task.speed, Expected);
  // Restored frames keep their raw minimum error in delta file 2.
  const std::string Delta2 = ReadBytes(DeltaFileName(Video, 2));
  // Speed, error, minimum error and deviation of frame 0. The 40.0 marks a restored frame; a frame
  // that keeps its cleaned speed shows 0.0 there.
  const std::string First = "0.0 \t     100.0 \t      40.0 \t     500.0 \t       0.0\r\n";
  EXPECT_EQ(Delta2.substr(0, First.size()), First);
}

TEST_F(CleanSpeedTest, RefusesArraysShorterThanTheVideo) {
  // The deviations are one entry short of the 60 frames.
  TTaskResults Task = SpeedTask(D(60, 7.0), 100, D(59, 1.0));
  double Average = 0;
  EXPECT_THROW(CleanSpeed(&Task, false, Video, Average), std::invalid_argument);
  EXPECT_EQ(Task.speed[0], 7);
}

TEST_F(CleanSpeedTest, DebugFilesAreWrittenByteForByte) {
  TKadrInfoArray T;
  T.ki = {TKadrInfo{7, true, 12345.25, 3, 19584000, 0, 0}, TKadrInfo{-12, true, 0.04, 0, 2, 0.5, 1},
          TKadrInfo{99, true, 0, 0, 0, 0, 2}};
  // Fewer than the three entries present: the count decides what is written, so the entry with
  // speed 99 must not appear.
  T.realcount = 2;
  ASSERT_TRUE(SaveDeltas(T, DeltaFileName(Video, 0)));
  EXPECT_EQ(ReadBytes(TestFolder() + "video0.delta0.txt"),
            "7.0 \t   12345.2 \t       3.0 \t19584000.0 \t       0.0\r\n"
            "-12.0 \t       0.0 \t       0.0 \t       2.0 \t       0.0\r\n");
  // 12.25 lies exactly between two decimals and comes out as 12.2, as 12345.25 above comes out as
  // 12345.2. The third platform is beyond the count of 2.
  const TPlatformArray P = {{10, 40, 7, 100}, {42, 46, 12.25, 3.14159}, {1, 2, 3, 4}};
  ASSERT_TRUE(SavePlatforms(PlatformFileName(Video, 1), P, 2));
  EXPECT_EQ(ReadBytes(TestFolder() + "video0.platform1.txt"),
            "10\t40\t 7.0\t  100.00\r\n42\t46\t12.2\t    3.14\r\n");
  ASSERT_TRUE(SavePlatforms(PlatformFileName(Video, 2), P, 0));  // written empty
  // Checked apart from the content, because ReadBytes gives an empty string for a missing file
  // too.
  EXPECT_TRUE(fs::exists(PlatformFileName(Video, 2)));
  EXPECT_EQ(ReadBytes(PlatformFileName(Video, 2)), "");
  T.ki.clear();
  T.realcount = 0;
  ASSERT_TRUE(SaveDeltas(T, DeltaFileName(Video, 1)));  // no entries: nothing written
  EXPECT_FALSE(fs::exists(DeltaFileName(Video, 1)));
}

TEST_F(CleanSpeedTest, OneCleaningWritesItsSixFiles) {
  const std::string Right = VideoFileName(1);
  TTaskResults Task = SpeedTask(speed_test::SpikeSpeeds(), 100, TrainInView(81, 10));
  CleanSpeed(&Task, false, Right, Task.AverageSpeed);
  // Without debugging only platform file 1.
  EXPECT_TRUE(fs::exists(TestFolder() + "video1.platform1.txt"));
  for (int n : {0, 1, 2}) EXPECT_FALSE(fs::exists(DeltaFileName(Right, n))) << n;
  for (int n : {2, 3}) EXPECT_FALSE(fs::exists(PlatformFileName(Right, n))) << n;

  // The first run left travel in Task.speed, which must not be cleaned as if it were raw speeds.
  Task = SpeedTask(speed_test::SpikeSpeeds(), 100, TrainInView(81, 10));
  CleanSpeed(&Task, true, Right, Task.AverageSpeed);
  // Frames 41 and 47, at the borders of the spike, belong to no platform.
  EXPECT_EQ(ReadBytes(PlatformFileName(Right, 1)),
            "10\t40\t 7.0\t  100.00\r\n42\t46\t12.0\t  100.00\r\n48\t80\t 7.0\t  100.00\r\n");
  const std::string Merged = "10\t40\t 7.0\t  100.00\r\n48\t80\t 7.0\t  100.00\r\n";
  EXPECT_EQ(ReadBytes(PlatformFileName(Right, 2)), Merged);
  EXPECT_EQ(ReadBytes(PlatformFileName(Right, 3)), Merged);

  auto Lines = [](const std::string& Text) {
    std::vector<std::string> L;
    // Only text closed by a line end counts as a line, so the count of 81 also proves that the
    // last line is terminated.
    for (size_t At = 0, End; (End = Text.find("\r\n", At)) != std::string::npos; At = End + 2)
      L.push_back(Text.substr(At, End - At));
    return L;
  };
  const auto Raw = Lines(ReadBytes(DeltaFileName(Right, 0)));
  const auto Smoothed = Lines(ReadBytes(DeltaFileName(Right, 1)));
  const auto Final = Lines(ReadBytes(DeltaFileName(Right, 2)));
  ASSERT_EQ(Raw.size(), 81u);
  ASSERT_EQ(Smoothed.size(), 81u);
  ASSERT_EQ(Final.size(), 81u);
  EXPECT_EQ(Raw[0], "0.0 \t     100.0 \t      40.0 \t       0.0 \t       0.0");
  EXPECT_EQ(Raw[44], "12.0 \t     100.0 \t      40.0 \t    1000.0 \t       0.0");
  // The spike is five frames long, and smoothing leaves its middle frame at 12; it is the dropping
  // of the platform that removes it.
  EXPECT_EQ(Smoothed[44], Raw[44]);
  // Final speeds: integers, minimum errors 0 (no frame restored), raw errors back.
  EXPECT_EQ(Final[0], "7.0 \t     100.0 \t       0.0 \t       0.0 \t       0.0");
  // Delta file 2 holds speeds per frame, not travel: 7.0 here, where the travel would be 45 * 7 =
  // 315.
  EXPECT_EQ(Final[44], "7.0 \t     100.0 \t       0.0 \t    1000.0 \t       0.0");
}

TEST_F(CleanSpeedTest, AnUnwritableDebugFolderIsLoggedAndTheCleaningGoesOn) {
  // One fixed log name: its lock file is shared by every run of this test.
  const fs::path LogFile = fs::temp_directory_path() / "orvo-speed-tests.err";
  auto Log = std::make_shared<tErrorManager>(LogFile.string());
  std::vector<std::string> Events;
  Log->SetOnLogEvent(
      [&](std::string& Event, tEventType& Type) { Events.push_back(EventTypeTag(Type) + Event); });
  const auto Previous = SetGlobalErrorManager(Log);
  // With the folder gone, opening any debug file for writing fails.
  fs::remove_all(TestFolder());
  TTaskResults Task = SpeedTask(speed_test::SpikeSpeeds(), 100, TrainInView(81, 10));
  CleanSpeed(&Task, true, Video, Task.AverageSpeed);
  // Put back before the checks: a failing ASSERT_EQ leaves the test at once, and the log's
  // callback refers to the local Events.
  SetGlobalErrorManager(Previous);
  fs::remove(LogFile);
  EXPECT_EQ(Task.AverageSpeed, 7);
  EXPECT_EQ(Task.speed, Travel(81, 7));
  ASSERT_EQ(Events.size(), 6u);  // delta files 0, 1, 2 and platform files 1, 2, 3
  EXPECT_EQ(Events[0], "wrn Speed cleaning debug file not written: Cannot write file " +
                           DeltaFileName(Video, 0) + ": No such file or directory");
  EXPECT_NE(Events[2].find(PlatformFileName(Video, 1)), std::string::npos);
  // Called directly, the writer reports the failure by its result and does not throw, even with no
  // platforms to write.
  EXPECT_FALSE(SavePlatforms(PlatformFileName(Video, 1), TPlatformArray{}, 0));
}

}  // namespace
}  // namespace orvo
