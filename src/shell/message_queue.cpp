#include "shell/message_queue.h"

namespace orvo {

TMessageQueueWindow::TMessageQueueWindow(THandler Handler)
    : FHandler(std::move(Handler)), FOwner(std::this_thread::get_id()) {}

void TMessageQueueWindow::SendMessage(unsigned Msg, PTrainMassageInfo Info, std::stop_token Stop) {
  if (std::this_thread::get_id() == FOwner) {
    FHandler(Msg, std::move(Info));
    return;
  }
  bool Handled = false;
  std::unique_lock<std::mutex> Guard(FLock);
  const bool Stopping = Stop.stop_requested();
  FQueue.push_back(TEntry{Msg, std::move(Info), Stopping ? nullptr : &Handled});
  FQueued.notify_all();
  if (Stopping || FHandledSignal.wait(Guard, Stop, [&] { return Handled; })) return;
  // Stopped while waiting: a message still queued stays queued as a posted one; one the owner
  // is handling right now is waited for, since its entry points at Handled.
  for (TEntry& E : FQueue)
    if (E.Handled == &Handled) {
      E.Handled = nullptr;
      return;
    }
  FHandledSignal.wait(Guard, [&] { return Handled; });
}

void TMessageQueueWindow::PostMessage(unsigned Msg, PTrainMassageInfo Info) {
  std::lock_guard<std::mutex> Guard(FLock);
  FQueue.push_back(TEntry{Msg, std::move(Info), nullptr});
  FQueued.notify_all();
}

int TMessageQueueWindow::ProcessMessages(std::chrono::milliseconds Timeout) {
  int Count = 0;
  std::unique_lock<std::mutex> Guard(FLock);
  if (FQueue.empty() && Timeout.count() > 0)
    FQueued.wait_for(Guard, Timeout, [&] { return !FQueue.empty(); });
  while (!FQueue.empty()) {
    TEntry E = std::move(FQueue.front());
    FQueue.pop_front();
    Guard.unlock();
    // A blocked sender is released whatever the handler does, also when it throws.
    auto Release = [&] {
      Guard.lock();
      if (E.Handled) {
        *E.Handled = true;
        FHandledSignal.notify_all();
      }
    };
    try {
      FHandler(E.Msg, std::move(E.Info));
    } catch (...) {
      Release();
      throw;
    }
    ++Count;
    Release();
  }
  return Count;
}

}  // namespace orvo
