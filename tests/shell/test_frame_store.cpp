/*
 * Pins down who owns what in the lists a train task carries, and the arithmetic around them. Video
 * frames enter by pointer, by value or through AddFrame, are read back as copies or through their
 * own address, and can be drawn into a grey buffer. Wheel lists follow the same index and copy
 * rules. The remaining tests cover how a rectangle is rounded to whole numbers and which task
 * fields ClearTask resets.
 */
#include <gtest/gtest.h>

#include "shell/frame_store.h"
#include "shell/task_results.h"

namespace orvo {
namespace {

TEST(FrameStore, AddByPointerKeepsTheBlockAndByValueCopies) {
  TVideo Video;
  EXPECT_GE(Video.Capacity(), 1024u);
  // The raw block passes to the list when it is added, so the test never deletes it.
  auto* Block = new T320x240x16bit{};
  (*Block)[5] = 42;
  int i = Video.Add(Block);
  EXPECT_EQ(Video.GetPFrame(i), Block);

  T320x240x16bit Value{};
  Value[7] = 9;
  int j = Video.Add(Value);
  EXPECT_NE(Video.GetPFrame(j), &Value);
  Value[7] = 10;
  EXPECT_EQ(Video.Get(j)[7], 9);

  T320x240x16bit Copy = Video.Get(i);
  Copy[5] = 1;
  EXPECT_EQ((*Video.GetPFrame(i))[5], 42);
  // Put writes into the storage the frame already has, so an address taken earlier with GetPFrame
  // stays good and shows the new pixels.
  Video.Put(i, Copy);
  EXPECT_EQ((*Video.GetPFrame(i))[5], 1);
  EXPECT_EQ(Video.GetPFrame(i), Block);
}

// Frames in large blocks beside a caller's own block: a reservation holds consecutive frames,
// the video grows by new blocks past it, lowering the count frees the blocks it empties, and the
// room left in a block is used again.
TEST(FrameStore, FramesLiveInLargeBlocksThatLeaveWithTheirFrames) {
  TVideo Video;
  Video.Reserve(3);
  p320x240x16bit First = Video.AddFrame();
  First->fill(1);
  EXPECT_EQ(Video.AddFrame(), First + 1);
  EXPECT_EQ(Video.Add(*First), 2);
  EXPECT_EQ(Video.GetPFrame(2), First + 2);
  EXPECT_EQ(Video.Get(2)[76799], 1);
  EXPECT_EQ(Video.BlockCount(), 1);

  auto* Own = new T320x240x16bit{};
  EXPECT_EQ(Video.Add(Own), 3);
  EXPECT_EQ(Video.GetPFrame(3), Own);
  // These land on indices 4 to 63, after three reserved frames and the caller's block, so frame 63
  // holds 59.
  for (int k = 0; k < 60; ++k) Video.AddFrame()->fill(static_cast<uint16_t>(k));
  EXPECT_EQ(Video.Count(), 64);
  EXPECT_EQ(Video.BlockCount(), 2);  // the reserved one, then one of 64 frames
  EXPECT_EQ(Video.Get(63)[0], 59);
  Video.AddFrame();
  Video.AddFrame();
  Video.AddFrame();
  Video.AddFrame();
  Video.AddFrame();  // the 61st frame past the reservation needs a third block
  EXPECT_EQ(Video.BlockCount(), 3);

  // Two is also below the three frames of the reserved block, so its last slot becomes free while
  // First stays valid.
  Video.SetCount(2);  // frees the caller's block, empties the second block
  EXPECT_EQ(Video.BlockCount(), 1);
  EXPECT_EQ(Video.AddFrame(), First + 2);  // the room left in the reserved block
  EXPECT_EQ(Video.Get(0)[0], 1);
  Video.Clear();
  EXPECT_EQ(Video.Count(), 0);
  EXPECT_EQ(Video.BlockCount(), 0);
  // SetCount does not grow an emptied list; it throws instead.
  EXPECT_THROW(Video.SetCount(1), EListError);
}

TEST(FrameStore, IndexOutsideTheListIsAnErrorAndChangesNothing) {
  TVideo Video;
  Video.Add(T320x240x16bit{});
  T320x240x16bit F{};
  // A marker value: had the rejected Put reached frame 0, the last check would read 3 instead of
  // 0.
  F[0] = 3;
  EXPECT_THROW(Video.Get(1), EListError);
  EXPECT_THROW(Video.Put(-1, F), EListError);
  EXPECT_THROW(Video.GetPFrame(1), EListError);
  EXPECT_THROW(Video.DrawFrame(1), EListError);
  EXPECT_EQ(Video.Count(), 1);
  EXPECT_EQ(Video.Get(0)[0], 0);

  TWheelList Wheels;
  EXPECT_THROW(Wheels.Get(0), EListError);
  EXPECT_THROW(Wheels.SetCount(1), EListError);
}

TEST(FrameStore, WheelListHandsOutCopiesAndFreesOnCountZero) {
  TWheelList Wheels;
  TWheelData W;
  W.X = 442;
  Wheels.Add(W);
  // This overload takes ownership of the wheel, while the one above copies W.
  Wheels.Add(std::make_unique<TWheelData>(W));
  TWheelData Copy = Wheels.Get(0);
  Copy.X = 1;
  EXPECT_EQ(Wheels.Get(0).X, 442);
  Wheels.Put(0, Copy);
  EXPECT_EQ(Wheels.Get(0).X, 1);
  Wheels.SetCount(0);
  EXPECT_EQ(Wheels.Count(), 0);
  TConstructiveList Bodies;
  EXPECT_GE(Bodies.Capacity(), 256u);
}

TEST(FrameStore, RenderingTakesTheLowByteAndKeepsFrameRows) {
  TVideo Video;
  T320x240x16bit F{};
  F[0] = 255;                  // frame row 0 = bottom picture line
  F[1] = 256;                  // wraps to 0
  F[2] = 300;                  // wraps to 44
  F[239 * 320 + 319] = 65535;  // top-right corner
  Video.Add(F);
  // Only the low byte of each pixel survives: 300 - 256 = 44, and 65535 gives 255. Nothing is
  // clamped or scaled, and index 239 * 320 + 319 = 76799 is the last pixel in both layouts.
  const TGreyBuffer& G = Video.DrawFrame(0);
  EXPECT_EQ(G[0], 255);
  EXPECT_EQ(G[1], 0);
  EXPECT_EQ(G[2], 44);
  EXPECT_EQ(G[239 * 320 + 319], 255);
  EXPECT_EQ(G[3], 0);
}

TEST(TaskTypes, RectAroundPointRoundsHalvesToEven) {
  // 442 - 30.5 = 411.5 goes up to 412 and 472.5 goes down to 472, each to the even neighbour; 128
  // and 189 are exact.
  EXPECT_EQ(RectAroundPoint(442, 158.5, 30.5), (TRect{412, 128, 472, 189}));
  EXPECT_EQ(RectAroundPoint(0, 0, 0.5), (TRect{0, 0, 0, 0}));  // -0.5 -> 0, 0.5 -> 0
  EXPECT_EQ(RectAroundPoint(1, 1, 0.5), (TRect{0, 0, 2, 2}));
  EXPECT_EQ(ShiftRectX(TRect{1, 2, 3, 4}, -7), (TRect{-6, 2, -4, 4}));
  // The trailing arguments are all different, so two swapped fields would show up below.
  TWheelData W = MakeWheelData(442, 158.5, 30.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  EXPECT_EQ(W.Rect, (TRect{412, 128, 472, 189}));
  EXPECT_EQ(W.car, 2);
  EXPECT_EQ(W.wagtype, 3);
  EXPECT_EQ(W.axel, 4);
  EXPECT_EQ(W.TormozTemp, 11);
}

TEST(TaskResults, ClearTaskFreesObjectsAndKeepsTheRest) {
  TTaskResults Task;
  ClearTask(Task);  // nothing to free: stays valid
  EXPECT_EQ(Task.Direction, dRight2Left);
  Task.Video = std::make_unique<TVideo>();
  Task.Wheels = std::make_unique<TWheelList>();
  Task.Constructive = std::make_unique<TConstructiveList>();
  // Nonzero values from here on, so a field that was reset can be told from one that was kept.
  Task.FramesCount = 3;
  Task.speed = {1, 2, 3};
  Task.errors = {1};
  Task.minerrors = {1};
  Task.avgimgerrors = {1.5};
  Task.RailLine = 50;
  Task.Diameter = 60;
  Task.AverageSpeed = -7;
  Task.ChannelLetter = u'R';
  Task.ChannelNum = 1;
  ClearTask(Task);
  EXPECT_FALSE(Task.Video);
  EXPECT_FALSE(Task.Wheels);
  EXPECT_FALSE(Task.Constructive);
  EXPECT_EQ(Task.FramesCount, 0);
  EXPECT_TRUE(Task.speed.empty() && Task.errors.empty() && Task.minerrors.empty());
  EXPECT_EQ(Task.avgimgerrors.size(), 1u);
  EXPECT_EQ(Task.RailLine, 0);
  EXPECT_EQ(Task.Diameter, 60);
  EXPECT_EQ(Task.AverageSpeed, -7);
  EXPECT_EQ(Task.ChannelLetter, u'R');
  EXPECT_EQ(Task.ChannelNum, 1);
}

}  // namespace
}  // namespace orvo
