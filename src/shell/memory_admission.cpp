/*
 * Finds the tightest of several memory limits and decides whether a video fits under it.
 * AvailableMemory lets the system, cgroup and process sources offer their room to one TRoomFinder,
 * which keeps the smallest, and MemoryRefusal compares that with the estimate from RunPeakBytes.
 * Files and process limits are reached only through TMemoryReaders, so the caller chooses where
 * the figures come from. A source without a readable limit makes no offer.
 */
#include "shell/memory_admission.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvo {

namespace {

// The system's small text files; a larger one is not what is expected there.
constexpr std::size_t kMaxSystemFileBytes = 1u << 20;
constexpr std::size_t kSystemFileChunk = 4096;
// A cgroup v1 limit at or above this stands for "no limit".
constexpr uint64_t kNoCgroupLimit = uint64_t(1) << 60;

// Text after the digits is ignored, so " 16384 kB" gives 16384. The first character must be a
// digit because strtoull would also take a sign and wrap "-1" to a huge count.
std::optional<uint64_t> ParseCount(const std::string& Text) {
  std::size_t First = 0;
  while (First < Text.size() && (Text[First] == ' ' || Text[First] == '\t')) ++First;
  if (First == Text.size() || Text[First] < '0' || Text[First] > '9') return std::nullopt;
  // strtoull sets errno on overflow but never clears it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  char* End = nullptr;
  const unsigned long long Value = std::strtoull(Text.c_str() + First, &End, 10);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<uint64_t>(Value);
}

// The value of "Key:  123 kB" in /proc/meminfo or /proc/self/status, in bytes.
std::optional<uint64_t> KilobyteField(const std::string& Text, const std::string& Key) {
  std::istringstream Lines(Text);
  std::string Line;
  // The colon must follow the key directly, so a longer field name with the same beginning does
  // not match. "VmSize: 512 kB" gives 524288.
  while (std::getline(Lines, Line))
    if (Line.compare(0, Key.size(), Key) == 0 && Line.size() > Key.size() &&
        Line[Key.size()] == ':')
      if (const auto Value = ParseCount(Line.substr(Key.size() + 1))) return *Value * 1024;
  return std::nullopt;
}

struct TRoomFinder {
  TMemoryRoom Room;
  void Offer(uint64_t Bytes, const char* Limit) {
    // On a tie the earlier offer stays, and with it the limit's name shown in a refusal.
    if (Room.Known && Room.Bytes <= Bytes) return;
    Room.Known = true;
    Room.Bytes = Bytes;
    Room.Limit = Limit;
  }
};

uint64_t RoomUnder(uint64_t Limit, uint64_t Used) {
  // Usage can exceed the limit, and the unsigned difference would then wrap to an enormous room.
  return Limit > Used ? Limit - Used : 0;
}

// The folder of each level of a cgroup path, from the leaf up to the root: "/a/b" -> "/a/b",
// "/a", "".
std::vector<std::string> CgroupLevels(std::string Path) {
  std::vector<std::string> Levels;
  while (!Path.empty() && Path != "/") {
    Levels.push_back(Path);
    // Needs a path that starts with a slash, as the kernel writes it, since erase throws when
    // rfind finds none.
    Path.erase(Path.rfind('/'));
  }
  Levels.push_back("");
  return Levels;
}

// A limit on a parent group also binds the groups below it, so each level offers its own limit
// less its own usage.
void OfferCgroup(const TMemoryReaders& R, TRoomFinder& Finder) {
  const auto Membership = R.ReadText("/proc/self/cgroup");
  if (!Membership) return;
  std::istringstream Lines(*Membership);
  std::string Line;
  while (std::getline(Lines, Line)) {
    // "hierarchy-ID:controllers:path": v2 has ID 0 and no controllers, v1 lists "memory".
    const std::size_t A = Line.find(':'), B = Line.find(':', A + 1);
    // Only the first two colons split the line, so the path may contain more of them.
    if (A == std::string::npos || B == std::string::npos) continue;
    const std::string Controllers = Line.substr(A + 1, B - A - 1);
    const std::string Path = Line.substr(B + 1);
    const bool V2 = Line.compare(0, A, "0") == 0 && Controllers.empty();
    bool V1 = false;
    // Compares whole names between commas: "cpu,memory" matches, a name merely containing "memory"
    // does not. Setting From past the last comma or the end makes the loop finish.
    for (std::size_t From = 0; From <= Controllers.size();) {
      std::size_t End = Controllers.find(',', From);
      if (End == std::string::npos) End = Controllers.size();
      V1 = V1 || Controllers.compare(From, End - From, "memory") == 0;
      From = End + 1;
    }
    if (!V1 && !V2) continue;
    const std::string Root = V2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
    const char* LimitFile = V2 ? "/memory.max" : "/memory.limit_in_bytes";
    const char* UsageFile = V2 ? "/memory.current" : "/memory.usage_in_bytes";
    for (const std::string& Level : CgroupLevels(Path)) {
      const auto LimitText = R.ReadText(Root + Level + LimitFile);
      const auto UsageText = R.ReadText(Root + Level + UsageFile);
      // A level lacking either file is passed over, as at the v2 root, which has no memory.max;
      // the remaining levels are still tried.
      if (!LimitText || !UsageText) continue;
      const auto Limit = ParseCount(*LimitText);  // "max" reads as no limit
      const auto Usage = ParseCount(*UsageText);
      if (Limit && Usage && *Limit < kNoCgroupLimit)
        Finder.Offer(RoomUnder(*Limit, *Usage), "cgroup memory limit");
    }
  }
}

void OfferProcessLimits(const TMemoryReaders& R, TRoomFinder& Finder) {
  const auto Status = R.ReadText("/proc/self/status");
  const struct {
    int Resource;
    const char* Used;
    const char* Name;
  } Limits[] = {{RLIMIT_AS, "VmSize", "address space limit"},
                {RLIMIT_DATA, "VmData", "data size limit"}};
  for (const auto& L : Limits) {
    const auto Limit = R.SoftLimit(L.Resource);
    if (!Limit) continue;
    const auto Used = Status ? KilobyteField(*Status, L.Used) : std::nullopt;
    // Without a usage figure the whole limit is offered, which still caps the room.
    Finder.Offer(RoomUnder(*Limit, Used ? *Used : 0), L.Name);
  }
}

}  // namespace

TMemoryReaders SystemMemoryReaders() {
  TMemoryReaders R;
  R.ReadText = [](const std::string& Path) -> std::optional<std::string> {
    // The files of /proc and /sys report a size of 0: read them as streams, bounded, a page at
    // a time (they hold a few lines; a buffer of the whole bound would cost more than the read).
    std::ifstream In(Path, std::ios::binary);
    if (!In) return std::nullopt;
    std::string Text;
    char Chunk[kSystemFileChunk];
    while (Text.size() < kMaxSystemFileBytes) {
      In.read(Chunk, static_cast<std::streamsize>(
                         std::min(sizeof Chunk, kMaxSystemFileBytes - Text.size())));
      // Appended before the stream is tested, because the last short read sets the fail state yet
      // delivers valid bytes. A file beyond the bound is cut there, not rejected.
      Text.append(Chunk, static_cast<std::size_t>(In.gcount()));
      if (!In) break;
    }
    if (In.bad()) return std::nullopt;
    return Text;
  };
  R.SoftLimit = [](int Resource) -> std::optional<uint64_t> {
    rlimit Limit{};
    // An unlimited resource returns no value, so it never competes as a limit.
    if (::getrlimit(Resource, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<uint64_t>(Limit.rlim_cur);
  };
  return R;
}

TMemoryRoom AvailableMemory(const TMemoryReaders& Readers) {
  TRoomFinder Finder;
  if (const auto MemInfo = Readers.ReadText("/proc/meminfo"))
    if (const auto Available = KilobyteField(*MemInfo, "MemAvailable"))
      Finder.Offer(*Available, "system memory");
  OfferCgroup(Readers, Finder);
  OfferProcessLimits(Readers, Finder);
  return Finder.Room;
}

uint64_t RunPeakBytes(uint64_t VideoBytes) {
  // Only the scaling is done in floating point, and its fraction of a byte is dropped before the
  // fixed amounts are added.
  return static_cast<uint64_t>(static_cast<double>(VideoBytes) * kRunPeakPerVideoByte) +
         kStageWorkingBytes + kMemoryReserveBytes;
}

std::optional<std::string> MemoryRefusal(uint64_t VideoBytes, uint64_t ComingBack,
                                         const TMemoryRoom& Room, const char* Train) {
  // With an empty video or an unknown room there is nothing to compare, so the train is admitted.
  if (VideoBytes == 0 || !Room.Known) return std::nullopt;
  const uint64_t Needs = RunPeakBytes(VideoBytes);
  const uint64_t Available = Room.Bytes + ComingBack;
  // A need exactly equal to the room plus ComingBack is still admitted.
  if (Needs <= Available) return std::nullopt;
  return std::string(Train) + " refused: needs " + MegabytesText(Needs) + " MB, " +
         MegabytesText(Available) + " MB available (" + Room.Limit + ")";
}

std::string MegabytesText(uint64_t Bytes) {
  // The shift drops the remainder, so a refusal by less than a megabyte can show the same figure
  // twice.
  const std::string Digits = std::to_string(Bytes >> 20);
  std::string Text;
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    // A comma goes where the digits left are a multiple of three: "1234567" becomes "1,234,567".
    if (I > 0 && (Digits.size() - I) % 3 == 0) Text += ',';
    Text += Digits[I];
  }
  return Text;
}

}  // namespace orvo
