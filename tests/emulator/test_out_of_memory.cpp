// Memory running out in the middle of a generation. This program replaces the global operator
// new so that a chosen allocation of video-block or canvas size fails, and counts the live
// blocks of those two sizes to show that nothing leaks. The video block holds all frames of the
// test's train (31 frames); blocks of canvas size are the painting canvases and the video's
// display picture (one per video, allocated with it).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "emulator/emulator_thread.h"
#include "emulator/virtual_train.h"
#include "shell/message_queue.h"

namespace {

constexpr size_t kHeader = 16;  // keeps malloc's alignment; holds the block's size
std::atomic<size_t> GFailingSize{0};
std::atomic<long> GAllocationsBeforeFailure{0};
std::atomic<long> GLiveVideoBlocks{0};
std::atomic<long> GLivePictures{0};  // canvases and display pictures
// The size of the test train's video block, set by each test before it generates (working it
// out allocates, which the counting below must not do).
std::atomic<size_t> GVideoBlockSize{0};

std::atomic<long>* LiveCounter(size_t Size) {
  const size_t VideoBlock = GVideoBlockSize.load();
  if (VideoBlock != 0 && Size == VideoBlock) return &GLiveVideoBlocks;
  if (Size == sizeof(orvo::TGreyCanvas)) return &GLivePictures;
  return nullptr;
}

void* Allocate(size_t Size) {
  if (Size == GFailingSize.load() && GAllocationsBeforeFailure.fetch_sub(1) == 0) {
    GFailingSize = 0;
    throw std::bad_alloc();
  }
  auto* Block = static_cast<unsigned char*>(std::malloc(Size + kHeader));
  if (!Block) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(Block) = Size;
  if (auto* Live = LiveCounter(Size)) ++*Live;
  return Block + kHeader;
}

void Release(void* P) noexcept {
  if (!P) return;
  auto* Block = static_cast<unsigned char*>(P) - kHeader;
  if (auto* Live = LiveCounter(*reinterpret_cast<size_t*>(Block))) --*Live;
  std::free(Block);
}

}  // namespace

void* operator new(size_t Size) {
  return Allocate(Size);
}
void* operator new[](size_t Size) {
  return Allocate(Size);
}
void operator delete(void* P) noexcept {
  Release(P);
}
void operator delete[](void* P) noexcept {
  Release(P);
}
void operator delete(void* P, size_t) noexcept {
  Release(P);
}
void operator delete[](void* P, size_t) noexcept {
  Release(P);
}

namespace orvo {
namespace {

// The video block of the tests' train (60 pixels a frame, one wagon), counted from now on.
size_t VideoBlockSize() {
  GVideoBlockSize = VirtualTrainVideoBytes(60, 1);
  return GVideoBlockSize.load();
}

// Makes the (Before + 1)-th allocation of Size from now on fail.
void FailAllocation(size_t Size, long Before) {
  GAllocationsBeforeFailure = Before;
  GFailingSize = Size;
}

struct TCase {
  const char* What;
  size_t Size;
  long Before;
  int FramesKept;
  long BlocksKept;
};

TEST(OutOfMemory, AFailedAllocationPropagatesAndLeaksNothing) {
  // The video's block is taken before the first frame is painted. The first picture-sized
  // block is the video's display picture, then one canvas for each strip of the track the
  // frames are cut from (four frames wide, painted anew every nine or ten frames at 60 pixels a
  // frame): the fourth is taken for frame 28.
  const size_t VideoBlock = VideoBlockSize();
  const TCase Cases[] = {{"video block", VideoBlock, 0, 0, 0},
                         {"canvas", sizeof(TGreyCanvas), 4, 28, 1}};
  for (const TCase& K : Cases) {
    TVirtualTrain Train;
    std::unique_ptr<TVideo>& Video = Train.Video;
    FailAllocation(K.Size, K.Before);
    EXPECT_THROW(GenerateVirtualTrain({.WagCount = 1, .Seed = 9, .Speed = 60}, Train),
                 std::bad_alloc)
        << K.What;
    ASSERT_TRUE(Video) << K.What;
    EXPECT_EQ(Video->Count(), K.FramesKept) << K.What;  // the frames painted so far stay
    EXPECT_EQ(GLiveVideoBlocks.load(), K.BlocksKept) << K.What;
    EXPECT_EQ(GLivePictures.load(), 1) << K.What;  // the display picture alone
    Video.reset();
    EXPECT_EQ(GLiveVideoBlocks.load(), 0) << K.What;
    EXPECT_EQ(GLivePictures.load(), 0) << K.What;
  }
}

TEST(OutOfMemory, TheWorkerReportsTheFailureInsteadOfItsEnd) {
  std::vector<std::pair<TStageOutcome, std::string>> Ends;
  TMessageQueueWindow Main([&](unsigned Msg, PTrainMassageInfo I) {
    if (Msg == WM_STAGE_DONE) Ends.emplace_back(I->Outcome, I->ModuleName);
  });
  SetMainWindow(&Main);
  TTaskResults Task;
  Task.RailLine = 50;
  Task.Diameter = 60;
  FailAllocation(VideoBlockSize(), 0);
  auto Worker = std::make_unique<TEmulatorThread>(&Task, 60, 0, 1, 0, 9u);
  for (int i = 0; i < 2000 && Ends.empty(); ++i) Main.ProcessMessages(std::chrono::milliseconds(5));
  Worker.reset();
  SetMainWindow(nullptr);
  ASSERT_EQ(Ends.size(), 1u);
  EXPECT_EQ(Ends[0].first, soFailed);
  EXPECT_EQ(Ends[0].second, "EMUL");
  EXPECT_EQ(Task.FramesCount, 0);
  EXPECT_EQ(Task.Video->Count(), 0);  // the video without its block, freed with the task
  ClearTask(Task);
  EXPECT_EQ(GLiveVideoBlocks.load(), 0);
  EXPECT_EQ(GLivePictures.load(), 0);
}

}  // namespace
}  // namespace orvo
