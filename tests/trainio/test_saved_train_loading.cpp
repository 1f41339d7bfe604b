// Folders of frames read back: a recording and a saved train exactly, in PNG frames, TIFF
// frames or TIFF pages, over every core, with the opening's progress and memory that runs out.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "trainio/saved_train_fixture.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadToTheEnd;
using testing::Samples;
using testing::SavedTrain;
using testing::SystemWith;
using testing::TrainJson;

TEST_F(SavedTrain, ARecordingIsReadSampleForSampleWithNoGroundTruth) {
  const TLoadedTrain T = LoadTrain(Dir);
  EXPECT_FALSE(T.GroundTruth);
  EXPECT_EQ(T.RailLine, kRailLine);
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(T.Channel[c].Video->Count(), kFrames[c]);
    EXPECT_TRUE(T.Channel[c].Ideal.empty());
    for (int i = 0; i < kFrames[c]; ++i) {
      const T320x240x16bit& F = *T.Channel[c].Video->GetPFrame(i);
      EXPECT_EQ(FrameSamples(F), Samples(c, i)) << c << " " << i;
      EXPECT_EQ(F[239 * 320], Samples(c, i)[0]);  // the file's top line is frame row 239
    }
  }
}

TEST_F(SavedTrain, TiffFramesAndPagesAreReadSampleForSample) {
  KeepAsTiffPages();
  ExpectFramesRead();
  WriteText(Dir / "train.json", TrainJson(3, 3));  // a saved train kept as TIFF pages
  EXPECT_TRUE(LoadTrain(Dir).GroundTruth);
  fs::remove(Dir / "train.json");
  TearDown();
  SetUp();
  KeepAsTiffFiles({.Compression = COMPRESSION_LZW, .BigEndian = true});
  ExpectFramesRead();
}

// A long train is read over every core: PNG frames one at a time, a channel's TIFF pages in runs
// of consecutive pages, each run by its own reader sent to its first page; every frame is read
// to its place. A fault is told for the first frame in file order that has one, though frames
// after it (here two, later in L and in R) fail too and may be met first.
TEST_F(SavedTrain, ManyFramesAreReadInParallelAndTheFirstFaultInOrderIsTold) {
  constexpr int kMany = 150;  // three runs of pages a channel
  const auto Check = [&](const char* Case) {
    const TLoadedTrain T = LoadTrain(Dir);
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(T.Channel[c].Video->Count(), kMany) << Case;
      for (int i = 0; i < kMany; ++i)
        ASSERT_EQ(FrameSamples(*T.Channel[c].Video->GetPFrame(i)), Samples(c, i)) << Case << c << i;
    }
  };
  // Flips a byte inside the compressed rows of frame i of channel c's multi-page file.
  const auto SpoilPage = [&](int c, int i) {
    TIFF* T = TIFFOpen(PagesPath(c).c_str(), "r");
    TIFFSetDirectory(T, static_cast<tdir_t>(i));
    const uint64_t At = TIFFGetStrileOffset(T, 0) + TIFFGetStrileByteCount(T, 0) / 2;
    TIFFClose(T);
    std::fstream F(PagesPath(c), std::ios::in | std::ios::out | std::ios::binary);
    F.seekg(static_cast<std::streamoff>(At));
    const char Byte = static_cast<char>(F.get() ^ 0x5A);
    F.seekp(static_cast<std::streamoff>(At));
    F.put(Byte);
  };
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kMany; ++i) WriteFrame(c, i, EncodePng16(320, 240, Samples(c, i)));
  Check("PNG");
  for (const int i : {140, 77}) WriteFrame(0, i, "broken");
  WriteFrame(1, 5, "broken");
  ExpectRefused(FramePath(0, 77), "PNG", SystemMemoryReaders(), "000077.png: not a PNG file");
  for (int c = 0; c < 2; ++c) {
    fs::remove_all(Dir / kFolder[c]);
    WriteTiff16(PagesPath(c), 320, 240, kMany,
                [c](int i, std::vector<uint16_t>& S) { S = Samples(c, i); });
  }
  Check("TIFF pages");
  for (const auto& [c, i] : {std::pair{0, 140}, {0, 100}, {1, 3}}) SpoilPage(c, i);
  ExpectRefused(PagesPath(0), "TIFF pages", SystemMemoryReaders(), "page 100: ");
}

// The opening's progress (the window's "files" bar) hears of every frame once, one report at a
// time, over files and runs of pages read in parallel, and a report that throws ends the opening
// with its error.
TEST_F(SavedTrain, TheProgressOfAnOpeningCountsEveryFrameOnceAndCanEndIt) {
  constexpr int kMany = 150;
  const auto Reports = [&](const char* Case) {
    std::vector<int> Done;
    std::atomic<bool> Inside{false}, Overlapped{false};
    const TLoadedTrain T = LoadTrain(Dir, SystemMemoryReaders(), [&](int D, int Total) {
      if (Inside.exchange(true)) Overlapped = true;
      EXPECT_EQ(Total, 2 * kMany) << Case;
      Done.push_back(D);
      Inside = false;
    });
    EXPECT_FALSE(Overlapped) << Case;
    ASSERT_FALSE(Done.empty()) << Case;
    EXPECT_TRUE(std::is_sorted(Done.begin(), Done.end()) &&
                std::adjacent_find(Done.begin(), Done.end()) == Done.end())
        << Case;
    EXPECT_EQ(Done.back(), 2 * kMany) << Case;
    EXPECT_EQ(T.Channel[1].Video->Count(), kMany) << Case;
  };
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kMany; ++i) WriteFrame(c, i, EncodePng16(320, 240, Samples(c, i)));
  Reports("PNG");
  EXPECT_THROW(
      {
        try {
          LoadTrain(Dir, SystemMemoryReaders(), [](int D, int) {
            if (D > 10) throw std::runtime_error("asked to stop");
          });
        } catch (const std::runtime_error& E) {
          EXPECT_STREQ(E.what(), "asked to stop");
          throw;
        }
      },
      std::runtime_error);
  for (int c = 0; c < 2; ++c) {
    fs::remove_all(Dir / kFolder[c]);
    WriteTiff16(PagesPath(c), 320, 240, kMany,
                [c](int i, std::vector<uint16_t>& S) { S = Samples(c, i); });
  }
  Reports("TIFF pages");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Memory that runs out while the frames are read (taken by others after the admission) is a
// refusal with a message, never an abort. The test runs itself again as a new process (whose
// heap has no free room left by earlier tests), which reads the folder under an address-space
// limit just above what it uses while its readers claim plenty of room. (The sanitizers reserve
// more address space than such a limit allows.)
TEST_F(SavedTrain, MemoryThatRunsOutWhileReadingIsARefusal) {
  if (const char* Folder = std::getenv("ORVO_TEST_LOAD_UNDER_LIMIT")) {  // the new process
    std::ifstream Status("/proc/self/status");
    uint64_t VmSize = 0;
    for (std::string Line; std::getline(Status, Line);)
      if (Line.rfind("VmSize:", 0) == 0) VmSize = std::stoull(Line.substr(7)) << 10;
    const rlimit Limit{VmSize + (64 << 10), RLIM_INFINITY};
    std::string Said = "read";
    if (VmSize == 0 || ::setrlimit(RLIMIT_AS, &Limit) != 0) Said = "no limit";
    try {
      LoadTrain(Folder, SystemWith(64 << 20));
    } catch (const std::runtime_error& E) {
      Said = E.what();
    } catch (...) {
      Said = "another exception";
    }
    std::fprintf(stderr, "\nloading said: %s\n", Said.c_str());
    std::fflush(stderr);
    TearDown();  // the new process's own fixture folder
    ::_exit(0);
  }
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    ::dup2(Pipe[1], 2);
    ::setenv("ORVO_TEST_LOAD_UNDER_LIMIT", Dir.c_str(), 1);
    ::execl("/proc/self/exe", "test",
            "--gtest_filter=SavedTrain.MemoryThatRunsOutWhileReadingIsARefusal",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(Pipe[1]);
  const std::string Output = ReadToTheEnd(Pipe[0]);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Output;
  EXPECT_NE(Output.find("loading said: " + Dir.string() +
                        ": cannot be opened: the memory ran out while it was read\n"),
            std::string::npos)
      << Output;
}
#endif

}  // namespace
}  // namespace orvo
