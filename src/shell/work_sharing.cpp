#include "shell/work_sharing.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo {

int CoresPerChannel() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  int Cores = 0;
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) Cores = CPU_COUNT(&Set);
  if (Cores <= 0) Cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, Cores / 2);
}

void ShareWork(int Count, int Threads, const std::function<void(int Item, int Worker)>& Job) {
  if (Count <= 0) return;
  Threads = std::clamp(Threads, 1, Count);
  std::atomic<int> Next{0};
  std::atomic<bool> Failed{false};
  std::mutex Lock;
  std::exception_ptr First;
  auto Work = [&](int Worker) {
    for (int Item; !Failed.load() && (Item = Next.fetch_add(1)) < Count;) {
      try {
        Job(Item, Worker);
      } catch (...) {
        const std::lock_guard<std::mutex> Guard(Lock);
        if (!First) First = std::current_exception();
        Failed = true;
      }
    }
  };
  {
    std::vector<std::jthread> Helpers;
    Helpers.reserve(static_cast<size_t>(Threads - 1));
    for (int w = 1; w < Threads; ++w) Helpers.emplace_back(Work, w);
    Work(0);
  }  // the helpers are joined here
  if (First) std::rethrow_exception(First);
}

}  // namespace orvo
