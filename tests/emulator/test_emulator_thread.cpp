/*
 * Checks that a TEmulatorThread fills its TTaskResults with a generated train and reports through
 * window messages. The fixture registers one queue as both windows, and its handler records a copy
 * of each message. Each fixture test starts workers, pumps the queue until the wanted number of
 * completions has arrived, then checks the records and the task. The seed conversion is tested on
 * its own, without a thread.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulator/emulator_thread.h"
#include "emulator/virtual_train.h"
#include "shell/message_queue.h"
#include "shell/working_folders.h"

namespace orvo {
namespace {

struct TReceived {
  unsigned Msg;
  TTrainMassageInfo Info;
};

// Both windows in one queue on the test thread, as the controller and progress window see them.
class EmulatorWorker : public ::testing::Test {
 protected:
  EmulatorWorker()
      : Queue([this](unsigned Msg, PTrainMassageInfo I) {
          Received.push_back({Msg, *I});
        }) {
    // One queue plays both windows, so progress and completion messages land in Received in a
    // single order.
    SetProgressWindow(&Queue);
    SetMainWindow(&Queue);
    for (int c = 0; c < 2; ++c) {
      Task[c].RailLine = 50;
      Task[c].Diameter = 60;
      Task[c].ChannelNum = static_cast<uint8_t>(c);
      Task[c].TrainNumber = 40 + c;
    }
  }
  // Runs before the members are destroyed, so neither window still points at Queue when it goes
  // away.
  ~EmulatorWorker() override {
    SetProgressWindow(nullptr);
    SetMainWindow(nullptr);
  }
  int Ended() const {
    int n = 0;
    for (const TReceived& R : Received) n += R.Msg == WM_STAGE_DONE;
    return n;
  }
  // Count is a running total since Received was last cleared, failed stages included. The loop
  // gives up after 4000 passes, about 20 s if each waits its full 5 ms. The ASSERT leaves only
  // this helper; the calling test goes on.
  void PumpUntilEnded(int Count) {
    for (int i = 0; i < 4000 && Ended() < Count; ++i)
      Queue.ProcessMessages(std::chrono::milliseconds(5));
    ASSERT_EQ(Ended(), Count);
  }
  // Keeps arrival order, so indexes follow one channel even when the messages of two workers
  // interleave.
  std::vector<TReceived> Of(int Channel) const {
    std::vector<TReceived> Out;
    for (const TReceived& R : Received)
      if (R.Info.Channel == Channel) Out.push_back(R);
    return Out;
  }

  // Declared before Queue, whose handler writes to it, so it is built earlier and destroyed later.
  std::vector<TReceived> Received;
  TMessageQueueWindow Queue;
  std::array<TTaskResults, 2> Task;
};

TEST_F(EmulatorWorker, BothChannelsGenerateNameTheirVideosAndReportTheEnd) {
  std::array<std::unique_ptr<TEmulatorThread>, 2> Worker;
  for (int c = 0; c < 2; ++c)
    Worker[c] =
        std::make_unique<TEmulatorThread>(&Task[c], 60, static_cast<uint8_t>(c), 1, 0, 4242u);
  PumpUntilEnded(2);
  for (int c = 0; c < 2; ++c) {
    Worker[c]->WaitFor();  // as the controller does on the completion message
    // Checked after WaitFor, as the completion message can be handled while the thread is still
    // finishing.
    EXPECT_TRUE(Worker[c]->Finished());
    EXPECT_EQ(Worker[c]->Seed(), 4242u);
    EXPECT_EQ(Worker[c]->TrainLength(), 1859);
    const std::vector<TReceived> M = Of(c);
    // M[0] to M[4] are progress and M[5] is the completion. Fatal, since the fixed indexes below
    // depend on it.
    ASSERT_EQ(M.size(), 1u + 4u + 1u);
    EXPECT_EQ(M[0].Info.LogMessage, "Emule start");
    for (size_t i = 0; i + 1 < M.size(); ++i) {
      EXPECT_EQ(M[i].Msg, WM_STAGE_PROGRESS);
      EXPECT_EQ(M[i].Info.ModuleName, "EMUL");
      EXPECT_EQ(M[i].Info.TrainNum, 0);
    }
    EXPECT_EQ(M[4].Info.LogMessage, "Emule frame");
    const TReceived& Done = M.back();
    EXPECT_EQ(Done.Msg, WM_STAGE_DONE);
    EXPECT_EQ(Done.Info.ModuleName, "EMUL");
    EXPECT_EQ(Done.Info.LogMessage, "Stop EMIL");
    EXPECT_EQ(Done.Info.PercentComplete, 100);
    EXPECT_EQ(Done.Info.TrainNum, 40 + c);  // the task's train number
    ASSERT_TRUE(Task[c].Video && Task[c].Wheels && Task[c].Constructive);
    // 1859 / 60 = 30.98, rounded to 31.
    EXPECT_EQ(Task[c].FramesCount, 31);
    EXPECT_EQ(Task[c].Video->Count(), 31);
    EXPECT_EQ(Task[c].Wheels->Count(), 4);
    EXPECT_EQ(Task[c].Constructive->Count(), 1);
    EXPECT_EQ(Task[c].Video->FileName, VideoFileName(c));
    const std::string Tail = std::string("AVI") + std::filesystem::path::preferred_separator +
                             "video" + std::to_string(c) + ".avi";
    EXPECT_TRUE(Task[c].Video->FileName.ends_with(Tail)) << Task[c].Video->FileName;
    EXPECT_EQ(Task[c].Direction, dRight2Left);
  }
  // The same seed gives both channels the same train.
  for (int i = 0; i < 31; ++i)
    ASSERT_EQ(*Task[0].Video->GetPFrame(i), *Task[1].Video->GetPFrame(i)) << "frame " << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Task[0].Wheels->Get(i), Task[1].Wheels->Get(i));
}

// Had the second run added to the first, there would be 4 + 8 = 12 wheels and 1 + 2 = 3
// constructives instead of 8 and 2.
TEST_F(EmulatorWorker, ANewGenerationReplacesTheTasksObjects) {
  auto First = std::make_unique<TEmulatorThread>(&Task[0], 60, 0, 1, 0, 1u);
  PumpUntilEnded(1);
  First.reset();
  auto Second = std::make_unique<TEmulatorThread>(&Task[0], 50, 0, 2, 0, 2u);
  PumpUntilEnded(2);
  EXPECT_EQ(Task[0].FramesCount, 62);  // round(3078 / 50 = 61.56)
  EXPECT_EQ(Task[0].Video->Count(), 62);
  EXPECT_EQ(Task[0].Wheels->Count(), 8);
  EXPECT_EQ(Task[0].Constructive->Count(), 2);
}

TEST_F(EmulatorWorker, SpeedZeroFailsTheStageAndKeepsThePreviousTrain) {
  auto First = std::make_unique<TEmulatorThread>(&Task[0], 60, 0, 1, 0, 1u);
  PumpUntilEnded(1);
  First.reset();
  const TVideo* Previous = Task[0].Video.get();
  // Makes the next count of 1 and the size check cover the failed run alone.
  Received.clear();
  auto Bad = std::make_unique<TEmulatorThread>(&Task[0], 0, 0, 1, 0, 1u);
  PumpUntilEnded(1);
  ASSERT_EQ(Received.size(), 1u);  // no progress, a failed completion
  EXPECT_EQ(Received[0].Msg, WM_STAGE_DONE);
  EXPECT_EQ(Received[0].Info.Outcome, soFailed);
  EXPECT_EQ(Received[0].Info.ModuleName, "EMUL");
  EXPECT_NE(Received[0].Info.LogMessage.find("speed must not be 0"), std::string::npos);
  EXPECT_EQ(Task[0].Video.get(), Previous);
  EXPECT_EQ(Task[0].FramesCount, 31);
}

// 0.1234566 gives 123456.6 and so 123457. Rounding up at the end of the day makes 1000000 a
// possible seed.
TEST(EmulatorSeed, IsTheRoundedMillionthOfTheDay) {
  const std::pair<double, uint32_t> Cases[] = {
      {0.0, 0},
      {0.5, 500000},
      {0.25, 250000},
      {0.1234564, 123456},
      {0.1234566, 123457},
      {0.9999996, 1000000},
      {0.0000025, 2},  // 2.5 goes to the even neighbour
  };
  for (const auto& [t, Seed] : Cases) EXPECT_EQ(SeedFromDayFraction(t), Seed) << t;
}

// Without a seed the worker takes the time of day when it is created.
TEST_F(EmulatorWorker, WithoutASeedTheTimeOfDayIsTaken) {
  const uint32_t Before = TimeOfDaySeed();
  auto W = std::make_unique<TEmulatorThread>(&Task[0], 60, 0, 0, 0);
  // Read before pumping, so the upper bound holds only if the constructor itself takes the time.
  const uint32_t After = TimeOfDaySeed();
  PumpUntilEnded(1);
  EXPECT_LE(After, 1000000u);
  // Past midnight the value starts again near 0, say 999999 before and 3 after, and the bounds
  // mean nothing.
  if (Before <= After) {  // not across midnight
    EXPECT_GE(W->Seed(), Before);
    EXPECT_LE(W->Seed(), After);
  }
  EXPECT_EQ(Task[0].FramesCount, 11);  // the empty track: round(640 / 60)
}

}  // namespace
}  // namespace orvo
