// A message window without a window toolkit: messages are queued and handled on the thread
// that owns the queue (the runner's main thread, or a test's). SendMessage from another thread
// blocks until the owner has handled the message, or until the sender's stop is requested (the
// message then stays queued as a posted one); from the owner thread it is handled at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "shell/stage_messages.h"

namespace orvo {

class TMessageQueueWindow : public TMessageWindow {
 public:
  using THandler = std::function<void(unsigned Msg, PTrainMassageInfo Info)>;
  explicit TMessageQueueWindow(THandler Handler);

  void SendMessage(unsigned Msg, PTrainMassageInfo Info, std::stop_token Stop = {}) override;
  void PostMessage(unsigned Msg, PTrainMassageInfo Info) override;

  // Owner thread: handles every queued message, waiting up to Timeout for the first one.
  // Returns the number handled.
  int ProcessMessages(std::chrono::milliseconds Timeout = std::chrono::milliseconds(0));

 private:
  struct TEntry {
    unsigned Msg;
    PTrainMassageInfo Info;
    bool* Handled;  // set for a blocking send
  };
  THandler FHandler;
  std::thread::id FOwner;
  std::mutex FLock;
  std::condition_variable FQueued;
  std::condition_variable_any FHandledSignal;
  std::deque<TEntry> FQueue;
};

}  // namespace orvo
