// What a sweep may take of its machine: the cores this process is allowed to run on (its CPU
// affinity mask and its control group's CPU quota), shared out over the runs going at once, and
// the memory a run needs at its peak, admitted only beside the peaks of the runs in flight.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/memory_admission.h"

namespace orvo {

// Waits Seconds between two looks at the runs in flight; a signal (a stop request, a child
// ending) ends the wait early, which is what the sweeps' loops want.
void Pause(double Seconds);

// Reads a whole small file (a /proc or /sys entry); empty when it cannot be read. Injectable so
// tests can stand in for the machine.
using TFileReader = std::function<std::string(const std::string& Path)>;
std::string ReadSmallFile(const std::string& Path);

// Cores the control group's CPU quota allows (rounded up), v2 cpu.max or v1 cfs_quota_us /
// cfs_period_us of this process's own group; 0 when there is no quota.
int CgroupCpuLimit(const TFileReader& Read = ReadSmallFile);

// Cores in this process's affinity mask (sched_getaffinity); at least 1.
int AffinityCpuCount();
// The processors of this process's affinity mask in ascending order; empty when it cannot be
// read.
std::vector<int> AffinityCpus();

// How many runs may go at once: each run keeps two channels busy, so half of the cores allowed
// (the lesser of the affinity mask and the quota), at least one.
int SweepParallelism(int AffinityCpus, int QuotaCpus);
int SweepParallelism();

// The processors each of Runs runs going at once is confined to, so that the threads every run
// starts (half its processors a channel) do not outnumber the cores: the cores allowed (Cpus,
// or as many of them as the quota gives, 0 for no quota) cut into Runs disjoint shares of
// consecutive processors, the first shares one larger where they do not divide evenly. With
// fewer cores than runs each share is one processor, handed round. Empty when Cpus is.
std::vector<std::vector<int>> SweepCpuShares(const std::vector<int>& Cpus, int QuotaCpus, int Runs);

// The memory kept free beside the runs' peaks: once for the whole sweep, as for one run.
constexpr uint64_t kSweepMemoryReserve = kMemoryReserveBytes;

// A run's peak memory as the generation's admission measures it (both channels' videos of the
// train with its end speed, 0 for a constant speed, times the measured factor plus the stages'
// working memory), without the reserve.
uint64_t SweepRunPeakBytes(int Speed, int Wagons, int SpeedEnd = 0);

// The memory the running runs and the next one share, read afresh: the least of the system's
// available memory and the control group's room (0 for a group whose usage is above its limit);
// empty when neither can be read. A process limit (ulimit -v) binds each run on its own, which
// refuses itself.
std::optional<uint64_t> SweepAvailableMemory(const TMemoryReaders& Readers = SystemMemoryReaders());

// Bytes a process holds in memory now (VmRSS); 0 when it cannot be read.
uint64_t ProcessResidentBytes(pid_t Pid, const TFileReader& Read = ReadSmallFile);

// A run in flight as the admission counts it: its estimated peak and what it holds now.
struct TRunInFlight {
  uint64_t Peak = 0;
  uint64_t Holds = 0;
};

// The memory the sweep's runs share: what was available when none of them ran (Idle), but no
// more than what is available now plus what the runs in flight hold (the machine's other work
// may have grown since), so that memory others give back for a while is never counted on. Empty
// (unknown) when neither reading is known.
std::optional<uint64_t> SweepMemoryBudget(std::optional<uint64_t> Idle, std::optional<uint64_t> Now,
                                          const std::vector<TRunInFlight>& InFlight);

// A run may start when its peak fits beside the peaks of the runs in flight (each counted at its
// estimated peak, or at what it holds where it has outgrown the estimate) and the reserve, within
// Budget. An unknown budget admits; a budget of 0 admits nothing.
bool AdmitSweepRun(uint64_t Need, const std::vector<TRunInFlight>& InFlight,
                   std::optional<uint64_t> Budget, uint64_t Reserve = kSweepMemoryReserve);

// A run's time limit from the train's size (its frames, end speed included): generous (many
// times what a run of that many frames takes on a loaded machine), but finite.
int DefaultRunTimeoutSeconds(int Speed, int Wagons, int SpeedEnd = 0);

}  // namespace orvo
