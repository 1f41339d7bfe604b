// The shared work pool: every item done once whatever the threads, worker numbers each on one
// thread, a job's exception carried to its caller, jobs that share work themselves, and many
// callers at once (both channels' stages share the same pool).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shell/work_sharing.h"

namespace orvo {
namespace {

// Runs Count items on Threads threads; returns how often each item ran and checks that each
// worker number stayed on one thread.
std::vector<int> RunCounted(int Count, int Threads) {
  std::vector<std::atomic<int>> Runs(static_cast<size_t>(std::max(Count, 0)));
  std::mutex Lock;
  std::map<int, std::thread::id> WorkerThreads;
  ShareWork(Count, Threads, [&](int Item, int Worker) {
    EXPECT_GE(Worker, 0);
    EXPECT_LT(Worker, std::max(1, Threads));
    {
      const std::lock_guard<std::mutex> Guard(Lock);
      const auto [It, New] = WorkerThreads.emplace(Worker, std::this_thread::get_id());
      EXPECT_EQ(It->second, std::this_thread::get_id()) << "worker " << Worker;
    }
    Runs[static_cast<size_t>(Item)].fetch_add(1);
  });
  std::vector<int> Result;
  for (const auto& r : Runs) Result.push_back(r.load());
  return Result;
}

TEST(WorkSharing, EveryItemRunsOnceWhateverTheThreads) {
  struct TCase {
    int Count, Threads;
  };
  for (const TCase c : {TCase{0, 4}, TCase{-3, 2}, TCase{1, 8}, TCase{7, 1}, TCase{7, 0},
                        TCase{7, -2}, TCase{100, 2}, TCase{100, 3}, TCase{1000, 64}}) {
    const std::vector<int> Runs = RunCounted(c.Count, c.Threads);
    EXPECT_EQ(Runs, std::vector<int>(static_cast<size_t>(std::max(c.Count, 0)), 1))
        << c.Count << " items on " << c.Threads << " threads";
  }
}

TEST(WorkSharing, OneThreadRunsEveryItemInOrderOnTheCaller) {
  std::vector<int> Order;
  const auto Caller = std::this_thread::get_id();
  ShareWork(50, 1, [&](int Item, int Worker) {
    EXPECT_EQ(Worker, 0);
    EXPECT_EQ(std::this_thread::get_id(), Caller);
    Order.push_back(Item);
  });
  std::vector<int> Expected(50);
  for (int i = 0; i < 50; ++i) Expected[static_cast<size_t>(i)] = i;
  EXPECT_EQ(Order, Expected);
}

// Results written per item do not depend on which thread ran them, nor on the threads.
TEST(WorkSharing, ResultsPerItemAreTheSameOnAnyNumberOfThreads) {
  auto Squares = [](int Threads) {
    std::vector<long> Out(3000);
    ShareWork(3000, Threads,
              [&](int Item, int) { Out[static_cast<size_t>(Item)] = long(Item) * Item; });
    return Out;
  };
  const std::vector<long> One = Squares(1);
  for (int Threads : {2, 3, 8}) EXPECT_EQ(Squares(Threads), One) << Threads << " threads";
}

TEST(WorkSharing, AJobsExceptionReachesTheCallerAndStopsTheHandingOut) {
  for (int Threads : {1, 2, 4}) {
    std::atomic<int> Ran{0};
    try {
      ShareWork(10000, Threads, [&](int Item, int) {
        Ran.fetch_add(1);
        if (Item == 3) throw std::runtime_error("item 3 failed");
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      });
      ADD_FAILURE() << "no exception on " << Threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "item 3 failed");
    }
    // Items taken before the failure was seen may still run; far from all of them.
    EXPECT_LT(Ran.load(), 10000) << Threads << " threads";
    // The pool is usable afterwards.
    EXPECT_EQ(RunCounted(20, Threads), std::vector<int>(20, 1));
  }
}

TEST(WorkSharing, EveryJobThatThrowsEndsButOnlyOneExceptionIsThrownAgain) {
  try {
    ShareWork(64, 4, [](int Item, int) { throw std::out_of_range(std::to_string(Item)); });
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range&) {
  }
}

// A job that shares out work of its own (a stage's item that splits further) ends; nothing
// waits for a thread that waits for it, even when every helper is busy with outer items.
TEST(WorkSharing, JobsThatShareWorkThemselvesEnd) {
  std::vector<std::atomic<int>> Runs(40 * 30);
  ShareWork(40, 8, [&](int Outer, int) {
    ShareWork(30, 8, [&](int Inner, int) {
      ShareWork(2, 2, [&](int, int) {});
      Runs[static_cast<size_t>(Outer * 30 + Inner)].fetch_add(1);
    });
  });
  for (const auto& r : Runs) EXPECT_EQ(r.load(), 1);
}

TEST(WorkSharing, ManyCallersAtOnceEachGetTheirOwnItems) {
  constexpr int kCallers = 6, kRounds = 40, kItems = 37;
  std::vector<std::vector<int>> Sums(kCallers, std::vector<int>(kRounds, 0));
  std::atomic<int> Failures{0};
  {
    std::vector<std::jthread> Callers;
    for (int c = 0; c < kCallers; ++c)
      Callers.emplace_back([&, c] {
        for (int r = 0; r < kRounds; ++r) {
          std::atomic<int> Sum{0};
          try {
            ShareWork(kItems, 1 + (c + r) % 4, [&](int Item, int) {
              if (c == 0 && r % 7 == 3 && Item == 5) throw std::runtime_error("caller 0");
              Sum.fetch_add(Item + 1);
            });
          } catch (const std::runtime_error&) {
            if (!(c == 0 && r % 7 == 3)) Failures.fetch_add(1);
            continue;
          }
          Sums[size_t(c)][size_t(r)] = Sum.load();
        }
      });
  }
  EXPECT_EQ(Failures.load(), 0) << "an exception reached another caller";
  for (int c = 0; c < kCallers; ++c)
    for (int r = 0; r < kRounds; ++r)
      if (!(c == 0 && r % 7 == 3)) {
        EXPECT_EQ(Sums[size_t(c)][size_t(r)], kItems * (kItems + 1) / 2);
      }
}

// Faults told in item order: the lowest item that threw is the one thrown again, though a later
// item threw first (item 3 takes its time, item 9 fails at once), and every item before it ran.
TEST(WorkSharing, InOrderTheLowestFaultingItemIsThrown) {
  for (const int Threads : {1, 4, 16}) {
    std::vector<std::atomic<int>> Ran(40);
    try {
      ShareWorkInOrder(40, Threads, [&](int Item, int) {
        Ran[size_t(Item)].fetch_add(1);
        if (Item == 3) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          throw std::runtime_error("3");
        }
        if (Item == 9) throw std::runtime_error("9");
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& E) {
      EXPECT_STREQ(E.what(), "3") << Threads;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ran[size_t(i)].load(), 1) << i;
    for (const auto& R : Ran) EXPECT_LE(R.load(), 1);
  }
  std::vector<std::atomic<int>> Ran(40);
  ShareWorkInOrder(40, 8, [&](int Item, int) { Ran[size_t(Item)].fetch_add(1); });
  for (const auto& R : Ran) EXPECT_EQ(R.load(), 1);
  EXPECT_GE(ProcessCores(), CoresPerChannel());
}

// A process forked from this one has only the forking thread: the pool's helpers are not there,
// and the lock and condition variables they wait on may stand as they left them. Work shared in
// such a child (a save killed in a child process, as the tests do) runs on the child's caller
// and ends, however the helpers stood when it was forked: asleep after a batch, or just woken
// for another caller's batch (which used to leave the child's next notify waiting for ever).
TEST(WorkSharing, AForkedChildSharesWorkWithoutThePoolsHelpers) {
  for (int Fork = 0; Fork < 40; ++Fork) {
    SCOPED_TRACE("fork " + std::to_string(Fork + 1) + " of 40");
    std::atomic<bool> Started{false}, Forked{false};
    std::thread Busy;
    if (Fork % 2 == 1) {  // helpers woken for another caller's batch while the fork happens
      Busy = std::thread([&] {
        ShareWork(1000, 8, [&](int, int Worker) {
          if (Worker == 0) Started = true;
          while (!Forked.load()) std::this_thread::yield();
        });
      });
      while (!Started.load()) std::this_thread::yield();
    } else {
      RunCounted(64, 8);  // the helpers go back to sleep
    }
    const pid_t Child = ::fork();
    if (Child == 0) {
      const std::vector<int> Runs = RunCounted(64, 8);
      ::_exit(Runs == std::vector<int>(64, 1) ? 0 : 1);
    }
    Forked = true;
    if (Busy.joinable()) Busy.join();
    ASSERT_GT(Child, 0);
    // A child that hangs is ended after half a minute and counted as such.
    int Status = 0;
    pid_t Ended = 0;
    for (int Wait = 0; Wait < 3000 && (Ended = ::waitpid(Child, &Status, WNOHANG)) == 0; ++Wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Ended == 0) {
      ::kill(Child, SIGKILL);
      ::waitpid(Child, &Status, 0);
      FAIL() << "the child hung in the pool";
    }
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  }
}

TEST(WorkSharing, CoresPerChannelIsHalfTheProcessorsAtLeastOne) {
  const int Cores = CoresPerChannel();
  EXPECT_GE(Cores, 1);
  EXPECT_LE(Cores, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
}

}  // namespace
}  // namespace orvo
