// Memory admission with injected readers: each limit can be the one that refuses, the message
// names it, and the memory of the previous train counts as coming back.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>

#include "shell/memory_admission.h"

namespace orvo {
namespace {

constexpr uint64_t MB = uint64_t(1) << 20;

// A stand-in system: files by path, soft limits by resource.
struct TFakeSystem {
  // A path that is absent here reads as nullopt, the way a file that cannot be read is reported.
  std::map<std::string, std::string> Files;
  std::map<int, uint64_t> Limits;
  // The readers capture this object by address, so it must outlive them and must not be moved
  // while they are in use.
  TMemoryReaders Readers() const {
    TMemoryReaders R;
    R.ReadText = [this](const std::string& Path) -> std::optional<std::string> {
      const auto F = Files.find(Path);
      if (F == Files.end()) return std::nullopt;
      return F->second;
    };
    R.SoftLimit = [this](int Resource) -> std::optional<uint64_t> {
      const auto L = Limits.find(Resource);
      if (L == Limits.end()) return std::nullopt;
      return L->second;
    };
    return R;
  }
};

TEST(MemoryAdmission, TheLeastRoomOfEveryLimitNamesItsLimit) {
  // MemFree is tiny on purpose: the expected room comes from MemAvailable, 21850112 / 1024 =
  // 21,338 MB.
  const std::string MemInfo =
      "MemTotal:       65000000 kB\nMemFree:  100 kB\n"
      "MemAvailable:   21850112 kB\n";  // 21,338 MB
  // Each row keeps the system memory figure and, after the first, adds a tighter limit, so the
  // expected name shows which one won. Room is the limit less what is in use, and the smallest
  // room is reported.
  struct TCase {
    const char* What;
    // A cgroup path is followed up through its parents: for /a/b the child says "max", which sets
    // no limit, and /a leaves 2048 - 1536 = 512 MB. With v1 the memory line of /proc/self/cgroup
    // picks the directory, and the huge number at the root does not bind.
    std::map<std::string, std::string> Files;
    // Resources left out have no soft limit. In the last row both are set: address space leaves
    // 64,000 - 100 MB, data size 1024 - 2 = 1022 MB, so data size decides.
    std::map<int, uint64_t> Limits;
    // Usage above its limit must give 0. The values are unsigned, so a plain subtraction, such as
    // 64 MB less 100 MB, would wrap to an enormous room and let everything in.
    uint64_t Bytes;
    const char* Limit;
  } Cases[] = {
      {"system memory only", {{"/proc/meminfo", MemInfo}}, {}, 21'338 * MB, "system memory"},
      {"cgroup v2 below it",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "0::/user.slice/run\n"},
        {"/sys/fs/cgroup/user.slice/run/memory.max", "4294967296\n"},
        {"/sys/fs/cgroup/user.slice/run/memory.current", "1073741824\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", "max\n"},
        {"/sys/fs/cgroup/user.slice/memory.current", "1073741824\n"}},
       {},
       3072 * MB,
       "cgroup memory limit"},
      {"cgroup v2 parent's limit",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "0::/a/b\n"},
        {"/sys/fs/cgroup/a/b/memory.max", "max\n"},
        {"/sys/fs/cgroup/a/b/memory.current", "0\n"},
        {"/sys/fs/cgroup/a/memory.max", "2147483648\n"},
        {"/sys/fs/cgroup/a/memory.current", "1610612736\n"}},
       {},
       512 * MB,
       "cgroup memory limit"},
      {"cgroup v1 memory controller",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "5:cpu,cpuacct:/\n4:memory:/job\n0::/\n"},
        {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "1073741824\n"},
        {"/sys/fs/cgroup/memory/job/memory.usage_in_bytes", "268435456\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "268435456\n"}},
       {},
       768 * MB,
       "cgroup memory limit"},
      {"cgroup v2 usage above its limit: no room",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "0::/job\n"},
        {"/sys/fs/cgroup/job/memory.max", "1073741824\n"},
        {"/sys/fs/cgroup/job/memory.current", "1073745920\n"}},
       {},
       0,
       "cgroup memory limit"},
      {"cgroup v1 usage above its limit: no room",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/cgroup", "4:memory:/job\n"},
        {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "268435456\n"},
        {"/sys/fs/cgroup/memory/job/memory.usage_in_bytes", "536870912\n"}},
       {},
       0,
       "cgroup memory limit"},
      {"address space in use above its limit: no room",
       {{"/proc/meminfo", MemInfo}, {"/proc/self/status", "VmSize:\t  102400 kB\n"}},
       {{RLIMIT_AS, 64 * MB}},
       0,
       "address space limit"},
      {"address space limit less the address space in use",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/status", "VmSize:\t  102400 kB\nVmData:\t 2048 kB\n"}},
       {{RLIMIT_AS, 3'000'000ull * 1024}},
       3'000'000ull * 1024 - 100 * MB,
       "address space limit"},
      {"data size limit",
       {{"/proc/meminfo", MemInfo},
        {"/proc/self/status", "VmSize:\t  102400 kB\nVmData:\t 2048 kB\n"}},
       {{RLIMIT_AS, 64'000 * MB}, {RLIMIT_DATA, 1024 * MB}},
       1022 * MB,
       "data size limit"},
  };
  for (const TCase& C : Cases) {
    // A fresh system for each case, so no file or limit carries over from the row before.
    TFakeSystem System{C.Files, C.Limits};
    const TMemoryRoom Room = AvailableMemory(System.Readers());
    EXPECT_TRUE(Room.Known) << C.What;
    EXPECT_EQ(Room.Bytes, C.Bytes) << C.What;
    EXPECT_EQ(Room.Limit, C.Limit) << C.What;
  }
  // With nothing readable the room is unknown, and an unknown room refuses nothing, not even a
  // request of 2^40 bytes.
  TFakeSystem Nothing;
  EXPECT_FALSE(AvailableMemory(Nothing.Readers()).Known);
  EXPECT_FALSE(MemoryRefusal(uint64_t(1) << 40, 0, AvailableMemory(Nothing.Readers())));
}

TEST(MemoryAdmission, RefusalComparesThePeakWithHeadroomAndCountsWhatComesBack) {
  // The videos of --speed 1 --wagons 59 fitted exactly 2 x their bytes into 21,338 MB and were
  // killed by the system; with the peak factor and the reserve they are refused.
  const uint64_t Videos = 21'258 * MB;
  TMemoryRoom Room{true, 21'338 * MB, "system memory"};
  // 21,258 * 1.25 = 26,572.5 MB, plus 576 MB gives 27,148.5 MB. The message shows 27,148, so the
  // half megabyte is not rounded up.
  EXPECT_EQ(RunPeakBytes(Videos), uint64_t(21'258 * 1.25 * MB) + 576 * MB);
  EXPECT_EQ(MemoryRefusal(Videos, 0, Room),
            "Virtual train refused: needs 27,148 MB, 21,338 MB available (system memory)");
  // What the previous train frees at generation counts as available.
  const uint64_t Small = 400 * MB;
  // The peak for 400 MB is 500 + 576 = 1,076 MB, and the room is set to 1,066 MB. Alone that is
  // refused; with 10 MB coming back the two are equal, and equality is enough to be admitted.
  Room.Bytes = RunPeakBytes(Small) - 10 * MB;
  EXPECT_TRUE(MemoryRefusal(Small, 0, Room));
  EXPECT_FALSE(MemoryRefusal(Small, 10 * MB, Room));
  EXPECT_FALSE(MemoryRefusal(0, 0, Room));  // size unknown: not refused
  // The separator starts at four digits, so 999 and 1,000 sit on either side of the edge.
  EXPECT_EQ(MegabytesText(999 * MB), "999");
  EXPECT_EQ(MegabytesText(1'000 * MB), "1,000");
  EXPECT_EQ(MegabytesText(1'234'567 * MB), "1,234,567");
}

}  // namespace
}  // namespace orvo
