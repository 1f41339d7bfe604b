#include "shell/work_sharing.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvo {

namespace {

int ProcessorsOfThisThread() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  int Cores = 0;
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) Cores = CPU_COUNT(&Set);
  if (Cores <= 0) Cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, Cores);
}

// One call's items and what its threads report back. It lives on the caller's stack; the pool
// reaches it only while it is queued or one of the pool's threads works on it.
struct TBatch {
  TBatch(int Count, const std::function<void(int, int)>& Job) : Count(Count), Job(Job) {}

  // Takes items until none is left or a job has failed.
  void Work(int Worker) {
    for (int Item; !Failed.load() && (Item = Next.fetch_add(1)) < Count;) {
      try {
        Job(Item, Worker);
      } catch (...) {
        const std::lock_guard<std::mutex> Guard(ErrorLock);
        if (!First) First = std::current_exception();
        Failed = true;
      }
    }
  }

  const int Count;
  const std::function<void(int, int)>& Job;
  std::atomic<int> Next{0};
  std::atomic<bool> Failed{false};
  std::mutex ErrorLock;
  std::exception_ptr First;
  // Guarded by the pool's lock: places for helpers still open, helpers at work, the number the
  // next helper takes, and the caller's wait for the helpers at work.
  int Open = 0;
  int Active = 0;
  int NextWorker = 1;
  std::condition_variable Ended;
};

// Helper threads started once, at the first call that asks for more than one thread, and kept
// asleep between calls. A call queues its batch with as many open places as it asks helpers
// for; an idle helper takes a place, works on the batch's items beside the caller and goes back
// to sleep. The caller never waits for a place nobody took: once it finds no item left it
// withdraws the batch and waits only for the helpers at work on it, so a job that itself shares
// work, on a helper or on the caller, cannot wait for a thread that waits for it.
class TWorkPool {
 public:
  // Where the system gives fewer threads than asked, the pool keeps the ones it got.
  explicit TWorkPool(int Helpers) {
    FThreads.reserve(static_cast<size_t>(std::max(Helpers, 0)));
    try {
      for (int i = 0; i < Helpers; ++i) FThreads.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
    }
  }
  ~TWorkPool() {
    {
      const std::lock_guard<std::mutex> Guard(FLock);
      FClosing = true;
    }
    FWake.notify_all();
    for (std::thread& T : FThreads) {
      // The program may end from inside a job on one of the helpers; that one cannot join itself.
      if (T.get_id() == std::this_thread::get_id())
        T.detach();
      else
        T.join();
    }
  }
  TWorkPool(const TWorkPool&) = delete;
  TWorkPool& operator=(const TWorkPool&) = delete;

  int Helpers() const { return static_cast<int>(FThreads.size()); }

  void Run(TBatch& B, int Helpers) {
    {
      const std::lock_guard<std::mutex> Guard(FLock);
      B.Open = Helpers;
      FQueue.push_back(&B);
    }
    if (Helpers == 1)
      FWake.notify_one();
    else
      FWake.notify_all();
    B.Work(0);
    std::unique_lock<std::mutex> Guard(FLock);
    if (B.Open > 0) std::erase(FQueue, &B);
    B.Open = 0;
    B.Ended.wait(Guard, [&] { return B.Active == 0; });
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> Guard(FLock);
    for (;;) {
      FWake.wait(Guard, [&] { return FClosing || !FQueue.empty(); });
      if (FClosing) return;
      TBatch& B = *FQueue.front();
      if (--B.Open == 0) FQueue.pop_front();
      ++B.Active;
      const int Worker = B.NextWorker++;
      Guard.unlock();
      B.Work(Worker);
      Guard.lock();
      if (--B.Active == 0) B.Ended.notify_one();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TBatch*> FQueue;
  bool FClosing = false;
  std::vector<std::thread> FThreads;
};

// Set once the pool has been shut down at the program's end; calls after that run on the caller.
constinit std::atomic<bool> PoolClosed{false};
// Set in a process forked from this one after the pool started. The child has only the forking
// thread: the helpers are not there, and the pool's lock and condition variables stand as
// threads that no longer exist left them (a wake-up half delivered makes the next notify wait
// for ever). The child never touches the pool: its batches run on the caller, and the pool is
// neither used nor taken down at its end.
constinit std::atomic<bool> InForkedChild{false};

void MarkForkedChild() {
  InForkedChild = true;
}

struct TPoolHolder {
  // Every processor but one: the callers are threads of their own.
  TPoolHolder() : Pool(new TWorkPool(ProcessorsOfThisThread() - 1)) {
    pthread_atfork(nullptr, nullptr, MarkForkedChild);
  }
  ~TPoolHolder() {
    PoolClosed = true;
    if (!InForkedChild.load()) delete Pool;  // a child's copy has no threads to end or join
  }
  TWorkPool* const Pool;
};

TWorkPool* SharedPool() {
  if (PoolClosed.load() || InForkedChild.load()) return nullptr;
  static TPoolHolder Holder;
  return Holder.Pool;
}

}  // namespace

int ProcessCores() {
  return ProcessorsOfThisThread();
}

int CoresPerChannel() {
  return std::max(1, ProcessorsOfThisThread() / 2);
}

void ShareWork(int Count, int Threads, const std::function<void(int Item, int Worker)>& Job) {
  if (Count <= 0) return;
  Threads = std::clamp(Threads, 1, Count);
  TBatch B(Count, Job);
  TWorkPool* Pool = Threads > 1 ? SharedPool() : nullptr;
  const int Helpers = Pool ? std::min(Threads - 1, Pool->Helpers()) : 0;
  if (Helpers > 0)
    Pool->Run(B, Helpers);
  else
    B.Work(0);
  if (B.First) std::rethrow_exception(B.First);
}

void ShareWorkInOrder(int Count, int Threads,
                      const std::function<void(int Item, int Worker)>& Job) {
  std::mutex Lock;
  int FirstFault = Count;  // guarded by Lock; Count while no item has failed
  std::exception_ptr Fault;
  std::atomic<int> Bound{Count};  // items from here on are not started
  ShareWork(Count, Threads, [&](int Item, int Worker) {
    if (Item >= Bound.load(std::memory_order_relaxed)) return;
    try {
      Job(Item, Worker);
    } catch (...) {
      const std::lock_guard<std::mutex> Guard(Lock);
      if (Item < FirstFault) {
        FirstFault = Item;
        Fault = std::current_exception();
        Bound.store(Item, std::memory_order_relaxed);
      }
    }
  });
  if (Fault) std::rethrow_exception(Fault);
}

}  // namespace orvo
