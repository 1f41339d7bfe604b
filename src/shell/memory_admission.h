// Memory admission of a generation: before a virtual train is painted, the measured peak of a
// run with its videos is compared with the least room the process has: the system's available
// memory (MemAvailable), its control group's limit (cgroup v2 memory.max - memory.current, v1
// memory.limit_in_bytes - memory.usage_in_bytes, every level up to the root) and its own
// address-space and data-size limits (RLIMIT_AS, RLIMIT_DATA, less what is in use). A train that
// does not fit is refused with a message naming the limit that refused it. The readers of the
// system's files and limits are injectable, so that tests can stand in for every limit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvo {

// A run's peak is its videos times this factor (the stages' copies and tables that grow with
// the video: measured 1.12 to 1.21), plus the stages' fixed working memory, plus the reserve
// kept free for the rest of the system.
constexpr double kRunPeakPerVideoByte = 1.25;
constexpr uint64_t kStageWorkingBytes = uint64_t(64) << 20;
constexpr uint64_t kMemoryReserveBytes = uint64_t(512) << 20;

struct TMemoryReaders {
  // The text of a file of the system ("/proc/meminfo", "/proc/self/cgroup", a cgroup's file,
  // "/proc/self/status"); empty when it cannot be read.
  std::function<std::optional<std::string>(const std::string& Path)> ReadText;
  // The soft limit of RLIMIT_AS or RLIMIT_DATA in bytes; empty when unlimited.
  std::function<std::optional<uint64_t>(int Resource)> SoftLimit;
};
// The readers of the running system.
TMemoryReaders SystemMemoryReaders();

struct TMemoryRoom {
  bool Known = false;  // false when no limit could be read at all
  uint64_t Bytes = 0;
  std::string Limit;  // "system memory", "cgroup memory limit", "address space limit",
                      // "data size limit"
};
// The least room of all limits that could be read.
TMemoryRoom AvailableMemory(const TMemoryReaders& Readers = SystemMemoryReaders());

// What a run with videos of VideoBytes (both channels together) needs at its peak.
uint64_t RunPeakBytes(uint64_t VideoBytes);

// Empty when the run fits; otherwise the refusal: "Virtual train refused: needs 21,900 MB,
// 21,338 MB available (system memory)". ComingBack: memory that the generation frees before it
// paints (the videos of the previous train), counted as available. Train names the train
// refused: a generated one ("Virtual train"), or one read from files ("Opened train").
std::optional<std::string> MemoryRefusal(uint64_t VideoBytes, uint64_t ComingBack,
                                         const TMemoryRoom& Room,
                                         const char* Train = "Virtual train");

// Whole megabytes with a comma between thousands: 21,900.
std::string MegabytesText(uint64_t Bytes);

}  // namespace orvo
