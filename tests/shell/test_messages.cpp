/*
 * Drives stage reports from worker threads through a message queue that the test thread empties.
 * Some senders block until the handler has run, others post and return, and both kinds arrive in
 * the same handler. The fixture registers one queue as both the progress and the main window, so
 * every report ends up in a single record. Handlers run inside ProcessMessages, so a blocked
 * sender gets free only while some thread keeps calling it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shell/message_queue.h"
#include "shell/stage_messages.h"

namespace orvo {
namespace {

struct TRecorded {
  unsigned Msg;
  TTrainMassageInfo Info;
};

class MessagesTest : public ::testing::Test {
 protected:
  MessagesTest()
      : Queue([this](unsigned Msg, PTrainMassageInfo Info) {
          Handled.store(Handled.load() + 1);
          // Stores a copy of the contents, so the record does not depend on how long the message
          // object lives.
          Received.push_back({Msg, *Info});
        }) {
    SetProgressWindow(&Queue);
    SetMainWindow(&Queue);
  }
  ~MessagesTest() override {
    // Unregistered before the members are destroyed, so no report can find a queue that is gone.
    SetProgressWindow(nullptr);
    SetMainWindow(nullptr);
  }
  std::atomic<int> Handled{0};
  std::vector<TRecorded> Received;
  // Declared last, so the counter and the record its handler uses are built before it and
  // destroyed after it.
  TMessageQueueWindow Queue;
};

TEST_F(MessagesTest, SynchronousSendersReturnOnlyAfterTheWindowHandledTheMessage) {
  using TSender = void (*)(const std::string&, uint8_t, uint8_t, int32_t);
  for (TSender Sender : {&ReportEmulProgress, &ReportAvgProgress, &ReportSpeedProgress}) {
    Handled = 0;
    std::atomic<int> SeenBySender{-1};
    std::thread Worker([&] {
      Sender("Emule frame", 1, 37, 5);
      SeenBySender = Handled.load();
    });
    // The worker may not have sent yet, so an empty wait of 10 ms is simply repeated until one
    // message has been handled.
    while (Queue.ProcessMessages(std::chrono::milliseconds(10)) == 0) {
    }
    Worker.join();
    // A sender that returned early could have read 0 here.
    EXPECT_EQ(SeenBySender.load(), 1);
  }
  ASSERT_EQ(Received.size(), 3u);
  EXPECT_EQ(Received[0].Info.ModuleName, "EMUL");
  EXPECT_EQ(Received[1].Info.ModuleName, "AVG IMAGE");
  EXPECT_EQ(Received[2].Info.ModuleName, "CALC SPEED");
  EXPECT_EQ(Received[2].Msg, WM_STAGE_PROGRESS);
  EXPECT_EQ(Received[2].Info.PercentComplete, 37);
  EXPECT_EQ(Received[2].Info.Channel, 1);
  EXPECT_EQ(Received[2].Info.TrainNum, 5);
}

TEST_F(MessagesTest, QueuedSendersReturnAtOnceAndKeepTheirOrder) {
  std::thread Worker([] {
    ReportRecognizeProgress("", 0, 10, 0);
    ReportDiameterProgress("Wheel diameter frame", 1, 20, 0);
    ReportStageDone("DIAMETER FIND", "Stop find circle", 1, 3);
  });
  Worker.join();  // would hang if a post waited for the receiver
  EXPECT_EQ(Handled.load(), 0);
  Queue.ProcessMessages();
  ASSERT_EQ(Received.size(), 3u);
  EXPECT_EQ(Received[0].Info.ModuleName, "TRAIN RECOGNIZE");
  EXPECT_EQ(Received[1].Info.ModuleName, "DIAMETER FIND");
  EXPECT_EQ(Received[1].Msg, WM_STAGE_PROGRESS);
  EXPECT_EQ(Received[2].Msg, WM_STAGE_DONE);
  EXPECT_EQ(Received[2].Info.PercentComplete, 100);  // whatever the last progress was
  EXPECT_EQ(Received[2].Info.LogMessage, "Stop find circle");
  EXPECT_EQ(Received[2].Info.TrainNum, 3);
}

TEST(MessageQueue, ABlockedSenderIsReleasedWhenTheHandlerThrows) {
  // The exception leaves through ProcessMessages, and the waiting sender must be woken on that
  // path too.
  TMessageQueueWindow Queue([](unsigned, PTrainMassageInfo) { throw std::runtime_error("bad"); });
  std::thread Worker(
      [&] { Queue.SendMessage(WM_STAGE_PROGRESS, std::make_unique<TTrainMassageInfo>()); });
  bool Thrown = false;
  while (!Thrown) {
    try {
      Queue.ProcessMessages(std::chrono::milliseconds(10));
    } catch (const std::runtime_error&) {
      Thrown = true;
    }
  }
  Worker.join();  // would hang if the sender stayed blocked
}

TEST(StageNames, AreComparedExactly) {
  EXPECT_EQ(WM_STAGE_PROGRESS, 0x465u);
  EXPECT_EQ(WM_STAGE_DONE, 0x466u);
  EXPECT_EQ(StageIndex("EMUL"), 0);
  EXPECT_EQ(StageIndex("DIAMETER FIND"), 4);
  // Case and a trailing blank both count; an unknown name gives -1.
  EXPECT_EQ(StageIndex("emul"), -1);
  EXPECT_EQ(StageIndex("AVG IMAGE "), -1);
}

}  // namespace
}  // namespace orvo
