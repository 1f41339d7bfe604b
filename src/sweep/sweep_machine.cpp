/*
 * Measures the cores and memory open to a sweep and turns them into shares, budgets and time
 * limits. CPU figures come from the affinity mask and from quota files read through a TFileReader,
 * memory figures from TMemoryReaders. Small functions without state then combine them:
 * SweepParallelism and SweepCpuShares for cores, SweepMemoryBudget and then AdmitSweepRun for
 * bytes. A quota of 0 stands for none and an empty optional for unknown memory, so neither may be
 * treated as an amount.
 */
#include "sweep/sweep_machine.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "emulator/virtual_train.h"

namespace orvo {

namespace {

// The parsed lines of /proc/self/cgroup: (controllers, path).
std::vector<std::pair<std::string, std::string>> OwnGroups(const TFileReader& Read) {
  std::vector<std::pair<std::string, std::string>> Groups;
  std::istringstream In(Read("/proc/self/cgroup"));
  std::string Line;
  while (std::getline(In, Line)) {
    const size_t A = Line.find(':');
    // Only the first two colons split the line, so a path with colons stays whole:
    // "4:cpu,cpuacct:/a:b" gives "cpu,cpuacct" and "/a:b". A v2 line such as "0::/a" gives an
    // empty controller list, by which CgroupCpuLimit knows it.
    const size_t B = A == std::string::npos ? A : Line.find(':', A + 1);
    if (B == std::string::npos) continue;
    Groups.emplace_back(Line.substr(A + 1, B - A - 1), Line.substr(B + 1));
  }
  return Groups;
}

bool HasController(const std::string& List, const std::string& Name) {
  std::istringstream In(List);
  std::string Item;
  while (std::getline(In, Item, ','))
    if (Item == Name) return true;
  return false;
}

// The group's path and each of its ancestors up to the root: a quota anywhere above applies too.
std::vector<std::string> PathAndAncestors(std::string Path) {
  std::vector<std::string> Paths;
  while (true) {
    while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    // The root becomes an empty string so that a caller can append "/cpu.max" without doubling the
    // slash: "/a/b" yields "/a/b", "/a" and "".
    Paths.push_back(Path == "/" ? "" : Path);
    if (Path.empty() || Path == "/") break;
    const size_t Slash = Path.rfind('/');
    Path = Slash == std::string::npos || Slash == 0 ? "/" : Path.substr(0, Slash);
  }
  return Paths;
}

// ceil(Quota / Period) cores; 0 for no quota.
int CoresOf(long long Quota, long long Period) {
  if (Quota <= 0 || Period <= 0) return 0;
  return static_cast<int>(std::max(1LL, (Quota + Period - 1) / Period));
}

// Zero means no limit and must not win the minimum: Lesser(0, 4) is 4.
int Lesser(int A, int B) {
  return A == 0 ? B : B == 0 ? A : std::min(A, B);
}

}  // namespace

void Pause(double Seconds) {
  timespec T{static_cast<time_t>(Seconds),
             static_cast<long>((Seconds - static_cast<time_t>(Seconds)) * 1e9)};
  nanosleep(&T, nullptr);  // a signal ends it early
}

std::string ReadSmallFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) return "";
  std::string Text;
  char Buffer[4096];
  // The last block usually comes up short, which fails the read; without the gcount test that tail
  // would be lost.
  while (In.read(Buffer, sizeof Buffer) || In.gcount() > 0) {
    Text.append(Buffer, static_cast<size_t>(In.gcount()));
    if (Text.size() > (1u << 20)) break;  // no /proc or /sys entry read here is that long
  }
  return Text;
}

int CgroupCpuLimit(const TFileReader& Read) {
  int Limit = 0;
  for (const auto& [Controllers, Path] : OwnGroups(Read)) {
    if (Controllers.empty()) {  // v2: "max 100000" or "<quota> <period>"
      for (const std::string& P : PathAndAncestors(Path)) {
        std::istringstream In(Read("/sys/fs/cgroup" + P + "/cpu.max"));
        std::string Quota;
        long long Period = 0;
        // An unreadable file arrives as empty text and fails the extraction, so that group sets no
        // limit; a quota that stoll rejects leaves Limit as it was too.
        if (In >> Quota >> Period && Quota != "max") {
          try {
            Limit = Lesser(Limit, CoresOf(std::stoll(Quota), Period));
          } catch (const std::exception&) {
          }
        }
      }
    } else if (HasController(Controllers, "cpu")) {  // v1: cpu.cfs_quota_us, -1 for none
      // Both mount names are tried, as a missing file changes nothing. A quota of -1 becomes 0 in
      // CoresOf, which Lesser passes over.
      for (const char* Mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
        for (const std::string& P : PathAndAncestors(Path)) {
          long long Quota = 0, Period = 0;
          std::istringstream Q(Read(Mount + P + "/cpu.cfs_quota_us"));
          std::istringstream R(Read(Mount + P + "/cpu.cfs_period_us"));
          if (Q >> Quota && R >> Period) Limit = Lesser(Limit, CoresOf(Quota, Period));
        }
    }
  }
  return Limit;
}

int AffinityCpuCount() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) != 0) return 1;
  return std::max(1, CPU_COUNT(&Set));
}

std::vector<int> AffinityCpus() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  std::vector<int> Cpus;
  if (sched_getaffinity(0, sizeof Set, &Set) != 0) return Cpus;
  for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
    if (CPU_ISSET(Cpu, &Set)) Cpus.push_back(Cpu);
  return Cpus;
}

std::vector<std::vector<int>> SweepCpuShares(const std::vector<int>& Cpus, int QuotaCpus,
                                             int Runs) {
  std::vector<std::vector<int>> Shares;
  if (Cpus.empty() || Runs < 1) return Shares;
  const int Cores = QuotaCpus > 0 ? std::min(static_cast<int>(Cpus.size()), QuotaCpus)
                                  : static_cast<int>(Cpus.size());
  Shares.resize(Runs);
  if (Cores < Runs) {
    // Processors 4 and 5 for three runs give {4}, {5}, {4}.
    for (int r = 0; r < Runs; ++r) Shares[r] = {Cpus[r % Cores]};
    return Shares;
  }
  int Next = 0;
  for (int r = 0; r < Runs; ++r) {
    // Seven cores for three runs give sizes 3, 2, 2. The sizes add up to Cores, so Next never
    // passes the end of Cpus.
    const int Size = Cores / Runs + (r < Cores % Runs ? 1 : 0);
    Shares[r].assign(Cpus.begin() + Next, Cpus.begin() + Next + Size);
    Next += Size;
  }
  return Shares;
}

int SweepParallelism(int AffinityCpus, int QuotaCpus) {
  const int Cpus = QuotaCpus > 0 ? std::min(AffinityCpus, QuotaCpus) : AffinityCpus;
  return std::max(1, Cpus / 2);
}

int SweepParallelism() {
  return SweepParallelism(AffinityCpuCount(), CgroupCpuLimit());
}

uint64_t SweepRunPeakBytes(int Speed, int Wagons, int SpeedEnd) {
  uint64_t Video = 0;
  try {
    Video = VirtualTrainVideoBytes(Speed, Wagons, SpeedEnd);
  } catch (const std::exception&) {
    Video = 0;  // the run refuses itself; it needs no room here
  }
  // The reserve comes off here because AdmitSweepRun adds it once for the whole sweep; left in,
  // each run would claim it again.
  return RunPeakBytes(2 * Video) - kMemoryReserveBytes;
}

std::optional<uint64_t> SweepAvailableMemory(const TMemoryReaders& Readers) {
  TMemoryReaders WithoutProcessLimits = Readers;
  WithoutProcessLimits.SoftLimit = [](int) { return std::optional<uint64_t>(); };
  const TMemoryRoom Room = AvailableMemory(WithoutProcessLimits);
  if (!Room.Known) return std::nullopt;
  return Room.Bytes;
}

uint64_t ProcessResidentBytes(pid_t Pid, const TFileReader& Read) {
  std::istringstream In(Read("/proc/" + std::to_string(Pid) + "/status"));
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind("VmRSS:", 0) == 0) {
      std::istringstream Fields(Line.substr(6));
      uint64_t Kb = 0;
      if (Fields >> Kb) return Kb * 1024;
    }
  return 0;
}

std::optional<uint64_t> SweepMemoryBudget(std::optional<uint64_t> Idle, std::optional<uint64_t> Now,
                                          const std::vector<TRunInFlight>& InFlight) {
  if (!Now) return Idle;
  uint64_t Held = 0;
  for (const TRunInFlight& R : InFlight) Held += R.Holds;
  // What the runs hold is added back because AdmitSweepRun charges their whole peaks. With 10 GB
  // idle, 3 GB available now and 5 GB held the budget is 8 GB; with 6 GB available now it stays at
  // 10 GB.
  return Idle ? std::min(*Idle, *Now + Held) : *Now + Held;
}

bool AdmitSweepRun(uint64_t Need, const std::vector<TRunInFlight>& InFlight,
                   std::optional<uint64_t> Budget, uint64_t Reserve) {
  if (!Budget) return true;
  uint64_t Taken = Need + Reserve;
  for (const TRunInFlight& R : InFlight) Taken += std::max(R.Peak, R.Holds);
  return Taken <= *Budget;
}

int DefaultRunTimeoutSeconds(int Speed, int Wagons, int SpeedEnd) {
  int Frames = 0;
  try {
    Frames = VirtualTrainFrameCount(dRight2Left, Wagons, Speed, SpeedEnd);
  } catch (const std::exception&) {
    Frames = 0;
  }
  // A run takes 1.5 - 5 ms a frame here (the default sweep, seven at once); 40 ms a frame and
  // two minutes to start and end leave room for a slow or loaded machine.
  return 120 + Frames / 25;
}

}  // namespace orvo
