#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "diagnostics/executable_path.h"
#include "emulator/virtual_train.h"
#include "pipeline/compare_report.h"
#include "pipeline/run_options.h"
#include "pipeline/sweep_rows.h"
#include "shell/text_format.h"
#include "support/process_signal.h"
#include "sweep/alarm_curve.h"
#include "sweep/heat_map.h"
#include "sweep/sweep.h"
#include "sweep/sweep_machine.h"
#include "sweep_test_support.h"
#include "trainio/json_document.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> L;
  std::istringstream In(Text);
  std::string Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    L.push_back(Line);
  }
  return L;
}

TSweepSetup StandInSetup() {
  TSweepSetup S;
  S.Program = StandInProgram();
  S.Parallelism = 4;
  S.AvailableMemory = [] { return std::optional<uint64_t>(); };  // unknown: every run admitted
  return S;
}

std::map<int, std::string> StatusBySpeed(const fs::path& Tsv) {
  std::map<int, std::string> S;
  const std::vector<std::string> L = Lines(ReadFile(Tsv));
  for (size_t i = 1; i < L.size(); ++i) {
    const std::vector<std::string> F = RowFields(L[i]);
    EXPECT_EQ(F.size(), RowFields(SweepHeader()).size()) << L[i];
    S[std::stoi(F[0])] = RowStatus(L[i]);
  }
  return S;
}

TEST(Sweep, ListsAndTheGridOfRuns) {
  EXPECT_EQ(ParseIntegerList("--speeds", "1-3,7", 1, 60), (std::vector<int>{1, 2, 3, 7}));
  EXPECT_EQ(ParseIntegerList("--speeds", "15", 1, 60), (std::vector<int>{15}));
  for (const char* Bad : {"", "3-1", "0-2", "1,,2", "a", "1-61"})
    EXPECT_THROW(ParseIntegerList("--speeds", Bad, 1, 60), std::invalid_argument) << Bad;
  TRunOptions O = ParseRunOptions({"--sweep", "--speeds", "5-6", "--wagons-list", "1,20", "--seeds",
                                   "2", "--run-timeout", "30"});
  EXPECT_TRUE(O.Sweep);
  EXPECT_EQ(O.RunTimeout, 30);
  std::vector<TSweepRun> Runs = SweepRuns(O);
  ASSERT_EQ(Runs.size(), 8u);
  EXPECT_EQ(Runs[0].Speed, 5);
  EXPECT_EQ(Runs[0].Wagons, 1);
  EXPECT_EQ(Runs[1].Seed, 2u);
  EXPECT_EQ(Runs[7].Wagons, 20);
  TRunOptions D = ParseRunOptions({"--sweep"});
  EXPECT_EQ(D.Speeds.size(), 15u);
  EXPECT_EQ(D.WagonsList, (std::vector<int>{1, 7, 20}));
  for (auto Bad : std::vector<std::vector<std::string>>{{"--run-timeout", "0"},
                                                        {"--slurm", "--tables", "d"},
                                                        {"--sweep", "--slurm"},
                                                        {"--sweep", "--no-wait", "--tables", "d"}})
    EXPECT_THROW(ParseRunOptions(Bad), std::invalid_argument) << Bad[0] << " " << Bad[1];
}

TEST(Sweep, ParallelismFollowsTheAffinityMaskAndTheCpuQuota) {
  struct TCase {
    int Affinity, Quota, Runs;
  } Cases[] = {{15, 0, 7}, {4, 0, 2}, {1, 0, 1}, {15, 4, 2}, {15, 3, 1}, {2, 8, 1}, {16, 16, 8}};
  for (const TCase& C : Cases)
    EXPECT_EQ(SweepParallelism(C.Affinity, C.Quota), C.Runs) << C.Affinity << " " << C.Quota;
  EXPECT_GE(SweepParallelism(), 1);

  // The quota of the process's own control group, and of the groups above it, v2 and v1.
  std::map<std::string, std::string> Files;
  auto Read = [&](const std::string& P) { return Files.count(P) ? Files[P] : std::string(); };
  Files["/proc/self/cgroup"] = "0::/user/job\n";
  Files["/sys/fs/cgroup/user/job/cpu.max"] = "max 100000\n";
  EXPECT_EQ(CgroupCpuLimit(Read), 0);
  Files["/sys/fs/cgroup/user/job/cpu.max"] = "250000 100000\n";
  EXPECT_EQ(CgroupCpuLimit(Read), 3);
  Files["/sys/fs/cgroup/user/cpu.max"] = "200000 100000\n";
  EXPECT_EQ(CgroupCpuLimit(Read), 2);
  Files.clear();
  Files["/proc/self/cgroup"] = "4:memory:/x\n2:cpu,cpuacct:/box\n0::/\n";
  Files["/sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_quota_us"] = "400000\n";
  Files["/sys/fs/cgroup/cpu,cpuacct/box/cpu.cfs_period_us"] = "100000\n";
  Files["/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us"] = "-1\n";
  Files["/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us"] = "100000\n";
  EXPECT_EQ(CgroupCpuLimit(Read), 4);
  Files["/proc/self/cgroup"] = "";
  EXPECT_EQ(CgroupCpuLimit(Read), 0);
}

TEST(Sweep, TheRunsGoingAtOnceShareOutTheAllowedProcessors) {
  const std::vector<int> Fifteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  using TShares = std::vector<std::vector<int>>;
  struct TCase {
    std::vector<int> Cpus;
    int Quota, Runs;
    TShares Shares;
  } Cases[] = {
      {Fifteen, 0, 7, {{0, 1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {13, 14}}},
      {{2, 3, 8, 9}, 0, 2, {{2, 3}, {8, 9}}},  // the mask's own processors, in order
      {Fifteen, 4, 2, {{0, 1}, {2, 3}}},       // no more cores than the quota gives
      {{0, 1}, 0, 3, {{0}, {1}, {0}}},         // fewer cores than runs: one each, handed round
      {{5}, 0, 1, {{5}}},
      {{}, 0, 2, {}},  // no mask read: the runs are left as they are
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(SweepCpuShares(C.Cpus, C.Quota, C.Runs), C.Shares) << C.Cpus.size() << " " << C.Runs;
  EXPECT_EQ(static_cast<int>(AffinityCpus().size()), AffinityCpuCount());
}

// Each run of a sweep starts confined to its share, and the threads its stages share their work
// over follow it; the runs going at once never share a processor while there are enough.
TEST(Sweep, EachRunKeepsToItsShareOfTheProcessors) {
  TSweepFolder Folder("affinity");
  TRunOptions O = ParseRunOptions({"--sweep", "--speeds", "9", "--wagons-list", "1", "--seeds", "6",
                                   "--tables", Folder.Path.string()});
  TSweepSetup S = StandInSetup();
  S.Parallelism = 3;
  std::ostringstream Out, Err;
  EXPECT_EQ(RunSweep(O, S, Out, Err), kExitOk) << Out.str() << Err.str();
  const auto Shares = SweepCpuShares(AffinityCpus(), CgroupCpuLimit(), 3);
  struct TSeen {
    std::vector<int> Cpus;
    int Cores = 0;
    double Started = 0, Ended = 0;
  };
  std::vector<TSeen> Seen;
  for (int Seed = 1; Seed <= 6; ++Seed) {
    TSeen R;
    const fs::path Log = Folder.Path / "sweep-logs" / Format("v9-w1-s%d.txt", Seed);
    for (const std::string& L : Lines(ReadFile(Log))) {
      if (L.rfind("cpus ", 0) == 0) {
        std::istringstream In(L.substr(5));
        for (std::string Cpu; std::getline(In, Cpu, ',');) R.Cpus.push_back(std::stoi(Cpu));
      }
      if (L.rfind("cores a channel ", 0) == 0) R.Cores = std::stoi(L.substr(16));
      if (L.rfind("started ", 0) == 0) R.Started = std::stod(L.substr(8));
      if (L.rfind("ended ", 0) == 0) R.Ended = std::stod(L.substr(6));
    }
    EXPECT_NE(std::find(Shares.begin(), Shares.end(), R.Cpus), Shares.end()) << "seed " << Seed;
    EXPECT_EQ(R.Cores, std::max(1, static_cast<int>(R.Cpus.size()) / 2)) << "seed " << Seed;
    Seen.push_back(R);
  }
  if (Shares.size() != 3 || Shares[0] == Shares[2]) return;  // not a processor for each share
  for (size_t a = 0; a < Seen.size(); ++a)
    for (size_t b = a + 1; b < Seen.size(); ++b) {
      if (Seen[a].Started < Seen[b].Ended && Seen[b].Started < Seen[a].Ended) {
        EXPECT_NE(Seen[a].Cpus, Seen[b].Cpus) << "seeds " << a + 1 << " and " << b + 1;
      }
    }
}

TEST(Sweep, ARunIsAdmittedOnlyWhenItsPeakFitsBesideThePeaksOfTheRunsInFlight) {
  constexpr uint64_t MB = uint64_t(1) << 20;
  const std::vector<TRunInFlight> None, Growing = {{500 * MB, 100 * MB}},
                                        Outgrown = {{500 * MB, 700 * MB}};
  struct TCase {
    const std::vector<TRunInFlight>& InFlight;
    std::optional<uint64_t> Budget;
    bool Admitted;
  } Cases[] = {{None, 1512 * MB, true},
               {None, 1511 * MB, false},
               {Growing, 2012 * MB, true},
               {Growing, 2011 * MB, false},  // its whole peak
               {Outgrown, 2212 * MB, true},
               {Outgrown, 2211 * MB, false},    // what it holds
               {None, 0, false},                // no room at all
               {Growing, std::nullopt, true}};  // unknown: admitted, the run refuses itself
  for (size_t i = 0; i < std::size(Cases); ++i)
    EXPECT_EQ(AdmitSweepRun(1000 * MB, Cases[i].InFlight, Cases[i].Budget), Cases[i].Admitted) << i;
  // The budget: the memory free while nothing ran, no more than what is free now beside what the
  // runs in flight hold; an unknown reading leaves the other.
  const std::optional<uint64_t> Unknown;
  const struct {
    std::optional<uint64_t> Idle, Now, Budget;
  } Budgets[] = {{8000 * MB, 7000 * MB, 7600 * MB},  // others took 400 MB since
                 {8000 * MB, 9000 * MB, 8000 * MB},  // others gave back for a while
                 {0, 7000 * MB, 0},                  // no room while nothing ran
                 {Unknown, 7000 * MB, 7600 * MB},
                 {8000 * MB, Unknown, 8000 * MB},
                 {Unknown, Unknown, Unknown}};
  const std::vector<TRunInFlight> Two = {{900 * MB, 100 * MB}, {900 * MB, 500 * MB}};
  for (size_t i = 0; i < std::size(Budgets); ++i)
    EXPECT_EQ(SweepMemoryBudget(Budgets[i].Idle, Budgets[i].Now, Two), Budgets[i].Budget) << i;
  // A control group whose usage is above its limit leaves no room: a known 0, not an unknown
  // reading that would admit every run.
  const std::map<std::string, std::string> OverLimit = {
      {"/proc/meminfo", "MemAvailable:   8388608 kB\n"},
      {"/proc/self/cgroup", "0::/job\n"},
      {"/sys/fs/cgroup/job/memory.max", "1073741824\n"},
      {"/sys/fs/cgroup/job/memory.current", "1073745920\n"}};
  TMemoryReaders Readers;
  Readers.ReadText = [&](const std::string& Path) -> std::optional<std::string> {
    const auto F = OverLimit.find(Path);
    if (F == OverLimit.end()) return std::nullopt;
    return F->second;
  };
  Readers.SoftLimit = [](int) { return std::optional<uint64_t>(64 * MB); };  // not the sweep's
  EXPECT_EQ(SweepAvailableMemory(Readers), std::optional<uint64_t>(0));
  Readers.ReadText = [](const std::string&) { return std::optional<std::string>(); };
  EXPECT_EQ(SweepAvailableMemory(Readers), Unknown);
  // The estimate covers both videos with room to spare; the limit grows with the train.
  EXPECT_GT(SweepRunPeakBytes(3, 20), 2 * VirtualTrainVideoBytes(3, 20));
  EXPECT_LT(DefaultRunTimeoutSeconds(7, 7), DefaultRunTimeoutSeconds(1, 60));
  // A braking train's estimate and limit follow its frames (1.8 times those at 9 from 9 to 1).
  EXPECT_EQ(SweepRunPeakBytes(9, 20, 1),
            RunPeakBytes(2 * VirtualTrainVideoBytes(9, 20, 1)) - kMemoryReserveBytes);
  EXPECT_GT(SweepRunPeakBytes(9, 20, 1), SweepRunPeakBytes(9, 20) * 17 / 10);
  EXPECT_GT(DefaultRunTimeoutSeconds(9, 20, 1), DefaultRunTimeoutSeconds(9, 20));
  EXPECT_GE(DefaultRunTimeoutSeconds(60, 1), 120);
  std::map<std::string, std::string> Status = {
      {"/proc/42/status", "Name:\tx\nVmRSS:\t  2048 kB\n"}};
  EXPECT_EQ(ProcessResidentBytes(42, [&](const std::string& P) { return Status[P]; }),
            2048u * 1024);
}

TEST(Sweep, EveryRowHasEveryColumnAndTellsTheRunsFate) {
  const std::string Ok =
      "7\t1\t1\tyes\tyes\t0\t0\t0\t0\t1\t1\t1.00\t1.00\t0\t0\t0\t0\t-\t-\t-\t-\t-\t-\t-\t-\t0."
      "57\tok\t-\t-\t1";
  const std::string NotRec =
      "7\t1\t1\tno\tno\t4\t4\t0\t0\t0\t0\t0.00\t0.00\t0\t0\t0\t0\t-\t-\t-\t-\t-\t-\t-\t-\t0."
      "50\tnot recognised\tL, R: 4 ideal axles missed\t-\t1";
  auto Exited = [](int Code) {
    TRunEnd E;
    E.Child.ExitStatus = Code;
    E.Seconds = 2.5;
    return E;
  };
  TRunEnd Timeout = Exited(-1), Killed = Exited(-1), Refused = Exited(1), Broken = Exited(1),
          Silent = Exited(3), Forced = Exited(-1);
  Timeout.TimedOut = true;
  Timeout.Child = {-1, SIGTERM};
  Killed.Child = {-1, SIGKILL};
  Refused.Log =
      "channel 0 (L): ...\norvo-run: Virtual train refused: needs 21,900 MB, 21,338 MB "
      "available (system memory)\n";
  Broken.Log = "sweep progress 10%\rprogress 90%\r\nterminate called: std::bad_alloc\n";
  Forced.ForcedStatus = "failed: cancelled (Slurm CANCELLED)";
  struct TCase {
    std::string ChildRow;
    TRunEnd End;
    std::string Status;
    bool Measured;
  } Cases[] = {
      {Ok + "\n", Exited(0), "ok", true},
      {NotRec, Exited(1), "not recognised", true},
      {Ok, Exited(1), "failed: exit status 1", true},  // a row that says ok, a process that did not
      {"", Timeout, "timeout", false},
      {"", Killed, "killed by signal 9", false},
      {"", Refused, "refused: needs 21,900 MB, 21,338 MB available (system memory)", false},
      {"", Broken, "failed: exit status 1: terminate called: std::bad_alloc", false},
      {"", Silent, "failed: exit status 3 without a result row", false},
      {"7\t1\t1\tyes", Exited(0), "failed: exit status 0 without a result row", false},  // torn
      {"8" + Ok.substr(1), Exited(0), "failed: exit status 0 without a result row",
       false},  // another run's
      {"", Forced, "failed: cancelled (Slurm CANCELLED)", false},
  };
  const size_t Seconds = SweepColumn("seconds"), Reason = SweepColumn("reason");
  for (const TCase& C : Cases) {
    const std::string Row = SweepResultRow(7, 1, 1, C.ChildRow, C.End);
    const std::vector<std::string> F = RowFields(Row);
    ASSERT_EQ(F.size(), RowFields(SweepHeader()).size()) << Row;
    EXPECT_EQ(RowStatus(Row), C.Status) << Row;
    EXPECT_EQ(F[0] + F[1] + F[2], "711");
    if (C.Measured) {
      EXPECT_EQ(F[Seconds], RowFields(C.ChildRow)[Seconds]) << Row;
      EXPECT_EQ(F[Reason], RowFields(C.ChildRow)[Reason]) << Row;
    } else {
      EXPECT_EQ(F[3], "-") << Row;
      EXPECT_EQ(F[Seconds], "2.50") << Row;  // the sweep's own measure of the run's time
      EXPECT_EQ(F[Reason], "-") << Row;
    }
  }
  EXPECT_EQ(StatusReason("a\tb\r\nc "), "a b  c");
  EXPECT_EQ(StatusReason(std::string(1000, 'x')).size(), 300u);
  EXPECT_EQ(StatusCountsLine({"ok", "ok", "timeout", "failed: x", "not recognised",
                              "killed by signal 9", "refused: y", "failed: z"}),
            "sweep: 8 runs: 2 ok, 1 not recognised, 2 failed, 1 refused, 1 timeout, 1 killed");
  EXPECT_EQ(StatusCountsLine({"ok"}), "sweep: 1 runs: 1 ok");
  EXPECT_EQ(SweepRunName(12, 7, 3), "v12-w7-s3");
}

// Runs that left no row (the sweep ended before them) fail the sweep, and its count line says
// how many; the rows that exist are written.
TEST(Sweep, ASweepWhoseRunsLeftNoRowExitsOneSayingHowMany) {
  TSweepFolder Folder("no-row");
  std::vector<TSweepRun> Runs = SweepRuns(
      ParseRunOptions({"--sweep", "--speeds", "7", "--wagons-list", "1", "--seeds", "3"}));
  ASSERT_EQ(Runs.size(), 3u);
  for (TSweepRun& R : Runs) {  // a complete row of every column, status ok
    std::vector<std::string> F(RowFields(SweepHeader()).size(), "-");
    F[0] = "7", F[1] = "1", F[2] = std::to_string(R.Seed), F[SweepColumn("status")] = "ok";
    for (const std::string& Field : F) R.Row += (R.Row.empty() ? "" : "\t") + Field;
  }
  struct TCase {
    size_t Rows;  // the first runs that have their row
    int Code;
    const char* Line;
  } Cases[] = {{3, kExitOk, "sweep: 3 runs: 3 ok\n"},
               {1, kExitFailed, "sweep: 1 runs: 1 ok, 2 not run\n"},
               {0, kExitFailed, "sweep: 0 runs: 0 ok, 3 not run\n"}};
  for (const TCase& C : Cases) {
    std::vector<TSweepRun> Left = Runs;
    for (size_t i = C.Rows; i < Left.size(); ++i) Left[i].Row.clear();
    std::ostringstream Out, Err;
    EXPECT_EQ(WriteSweepResults(Left, Folder.Path, Out, Err), C.Code) << C.Line;
    EXPECT_EQ(Out.str().substr(0, Out.str().find('\n') + 1), C.Line);
    EXPECT_EQ(Lines(ReadFile(Folder.Path / "sweep.tsv")).size(), 1 + C.Rows) << C.Line;
  }
}

// A sweep whose logs folder cannot be made (a file stands at its name) says why and starts
// no run.
TEST(Sweep, ALogsFolderThatCannotBeMadeIsRefusedWithItsReason) {
  TSweepFolder Folder("no-logs");
  std::ofstream(Folder.Path / "sweep-logs") << "a file of the user's";
  TRunOptions O = ParseRunOptions(
      {"--sweep", "--speeds", "1", "--wagons-list", "1", "--tables", Folder.Path.string()});
  std::ostringstream Out, Err;
  EXPECT_EQ(RunSweep(O, StandInSetup(), Out, Err), kExitFailed);
  EXPECT_EQ(Err.str(), "orvo-run: cannot create the folder " +
                           (Folder.Path / "sweep-logs").string() + ": Not a directory\n");
  EXPECT_EQ(ReadFile(Folder.Path / "sweep-logs"), "a file of the user's");
  EXPECT_FALSE(std::filesystem::exists(Folder.Path / "sweep.tsv"));
}

// A sweep that draws no operating curve (no --alarm-scale-list) takes away the curve an earlier
// sweep left in its folder, which would stand beside this sweep's table as its own.
TEST(Sweep, ASweepWithoutScalesLeavesNoEarlierCurve) {
  TSweepFolder Folder("no-curve");
  for (const char* Name : kAlarmCurveFiles) std::ofstream(Folder.Path / Name) << "earlier";
  std::vector<TSweepRun> Runs =
      SweepRuns(ParseRunOptions({"--sweep", "--speeds", "7", "--wagons-list", "1"}));
  std::vector<std::string> F(RowFields(SweepHeader()).size(), "-");
  F[0] = "7", F[1] = "1", F[2] = "1", F[SweepColumn("status")] = "ok";
  for (const std::string& Field : F) Runs[0].Row += (Runs[0].Row.empty() ? "" : "\t") + Field;
  std::ostringstream Out, Err;
  EXPECT_EQ(WriteSweepResults(Runs, Folder.Path, Out, Err), kExitOk) << Err.str();
  for (const char* Name : kAlarmCurveFiles)
    EXPECT_FALSE(std::filesystem::exists(Folder.Path / Name)) << Name;
  EXPECT_TRUE(std::filesystem::exists(Folder.Path / "sweep.tsv"));
}

// The means over a sweep skip what its runs did not measure and say over how many runs they are:
// a run's figure is the mean of its channels that measured it.
TEST(Sweep, MeansSkipWhatWasNotMeasuredAndSayOverHowManyRuns) {
  auto Row = [](TMeasured dDL, TMeasured dDR, TMeasured WheelL, const char* Status) {
    TRunComparison R;
    R.Channel[0].MeanAbsdD = dDL, R.Channel[1].MeanAbsdD = dDR;
    R.Channel[0].MeanAbsdWheelTemp = WheelL;
    return SweepRow(7, 1, 1, R, 1, Status);
  };
  const std::vector<std::string> Rows = {
      Row(0.5, 1.0, 8, "ok"),                                           // both channels: 0.75
      Row(2.25, std::nullopt, 6, "not recognised"),                     // the left one only: 2.25
      Row(std::nullopt, std::nullopt, std::nullopt, "not recognised"),  // nothing measured
  };
  EXPECT_EQ(SweepMeansLine(Rows),
            "sweep: mean |dD| 1.50 px over 2 of 3 runs, mean |dT wheel| 7.00 over 2 of 3 runs, "
            "mean |dT box| not measured in any of 3 runs");
  // A row that is not complete (no status column) is no run of the count.
  EXPECT_EQ(
      SweepMeansLine({Rows[0], "7\t1\t1"}).rfind("sweep: mean |dD| 0.75 px over 1 of 1 runs", 0),
      0u);
}

TEST(Sweep, FurtherDimensionsMultiplyTheGridNameTheRunsAndReachTheirArguments) {
  const TRunOptions O = ParseRunOptions({"--sweep", "--speeds", "3,7", "--wagons-list", "1",
                                         "--noise-list", "0,4", "--fault-delta-list", "20,40",
                                         "--hot-box", "R:2:99", "--blur", "1.5", "--seeds", "2"});
  const std::vector<TSweepRun> Runs = SweepRuns(O);
  ASSERT_EQ(Runs.size(), 2u * 1 * 2 * 2 * 2);
  const TSweepRun& R = Runs[5];  // speed 3, noise 4, fault size 20, seed 2
  EXPECT_EQ(SweepRunName(R), "v3-w1-s2-n4-f20");
  EXPECT_EQ(SweepRunArguments(O, R),
            (std::vector<std::string>{"--noise", "4", "--blur", "1.5", "--hot-box", "R:2:20"}));
  EXPECT_EQ(SweepRunArguments(ParseRunOptions({"--sweep", "--circle-method", "precise"})),
            (std::vector<std::string>{"--circle-method", "precise"}));
  EXPECT_EQ(SweepRunName(
                SweepRuns(ParseRunOptions({"--sweep", "--speeds", "3", "--wagons-list", "1"}))[0]),
            "v3-w1-s1");  // nothing further swept: the names stay as they were
  // The heat map puts the first further dimension swept in its rows.
  std::vector<TSweepRun> Done = Runs;
  for (TSweepRun& Run : Done) Run.Row = "7\t1\t1\tyes\tyes\tok";
  const THeatMap Map = SweepHeatMap(Done);
  EXPECT_EQ(Map.RowTitle, "noise sigma");
  EXPECT_EQ(Map.RowLabels, (std::vector<std::string>{"0", "4"}));
  EXPECT_EQ(Map.Cells[1][0].Runs, 4);  // speed 3, noise 4: two fault sizes, two seeds
  EXPECT_NE(HeatMapTitle(Map).find("noise sigma 0, 4 levels"), std::string::npos);
  for (const std::vector<std::string>& Bad : {std::vector<std::string>{"--noise-list", "1,2"},
                                              {"--sweep", "--fault-delta-list", "20"},
                                              {"--sweep", "--noise-list", "1,-2"}})
    EXPECT_THROW(ParseRunOptions(Bad), std::invalid_argument) << Bad[1];
}

// --strict: a sweep whose runs all ended ok still fails when one of them is not fully
// recognised on both channels, and says how many are not.
TEST(Sweep, StrictGatesOnTheVerdictOfEveryRun) {
  TSweepFolder Folder("strict");
  auto Row = [](int Seed, const char* R) {
    return TSweepRun{
        7, 1, static_cast<uint32_t>(Seed),
        Format("7\t1\t%d\tyes\t%s\t0\t0\t0\t0\t1\t1\t0.5\t0.5\t0\t0\t0\t0\t-\t-\t-\t-\t-\t-\t-\t-"
               "\t1.0\tok\t-\t-\t1",
               Seed, R)};
  };
  const std::vector<TSweepRun> Full = {Row(1, "yes"), Row(2, "yes")};
  const std::vector<TSweepRun> Short = {Row(1, "yes"), Row(2, "no")};
  const struct {
    const std::vector<TSweepRun>& Runs;
    bool Strict;
    int Code;
  } Cases[] = {{Full, true, kExitOk}, {Short, false, kExitOk}, {Short, true, kExitFailed}};
  for (const auto& C : Cases) {
    std::ostringstream Out, Err;
    EXPECT_EQ(WriteSweepResults(C.Runs, Folder.Path, Out, Err, C.Strict), C.Code) << Out.str();
    EXPECT_EQ(Out.str().find("sweep: --strict: 1 of 2 runs not ok and fully recognised on both "
                             "channels\n") != std::string::npos,
              C.Code == kExitFailed)
        << Out.str();
  }
}

TEST(Sweep, TheHeatMapCountsOnlyRunsThatEndedOkAndNamesTheOthers) {
  auto Row = [](int S, int W, int Seed, const char* L, const char* R, const char* Status) {
    return TSweepRun{S, W, static_cast<uint32_t>(Seed),
                     Format("%d\t%d\t%d\t%s\t%s\t0\t0\t0\t0\t1\t1\t0.5\t0.5\t0\t0\t0\t0\t-\t-\t-\t-"
                            "\t-\t-\t-\t-\t1.0\t%s\t-\t-\t1",
                            S, W, Seed, L, R, Status)};
  };
  const std::vector<TSweepRun> Runs = {Row(5, 1, 1, "yes", "yes", "ok"),
                                       Row(5, 1, 2, "yes", "no", "ok"),
                                       Row(5, 1, 3, "no", "no", "timeout"),
                                       Row(6, 1, 1, "yes", "yes", "ok"),
                                       Row(6, 1, 2, "yes", "yes", "ok"),
                                       Row(5, 2, 1, "no", "no", "not recognised"),
                                       Row(5, 2, 2, "no", "no", "failed: x"),
                                       Row(5, 2, 3, "no", "no", "not recognised"),
                                       {6, 2, 1, ""}};  // never run: the sweep was stopped
  const THeatMap Map = SweepHeatMap(Runs);
  ASSERT_EQ(Map.Columns, (std::vector<int>{5, 6}));
  ASSERT_EQ(Map.Rows, (std::vector<int>{1, 2}));
  EXPECT_EQ(Map.Seeds, 3);
  struct TCase {
    int r, c;
    double Share;
    const char *Text, *Note;
  } Cases[] = {{0, 0, 0.5, "50%", "+1 not ok"},
               {0, 1, 1.0, "100%", ""},
               {1, 0, -1, "not recognised", ""},
               {1, 1, -1, "not run", ""}};
  for (const TCase& C : Cases) {
    const THeatCell& Cell = Map.Cells[C.r][C.c];
    EXPECT_DOUBLE_EQ(CellShare(Cell), C.Share);
    EXPECT_EQ(CellText(Cell), C.Text);
    EXPECT_EQ(CellNote(Cell), C.Note);
  }
  THeatCell Nearly;
  Nearly.Runs = Nearly.Ok = 200;
  Nearly.Full = 199;
  EXPECT_EQ(CellText(Nearly), "99%");  // never a rounded 100 % or 0 %
  Nearly.Full = 1;
  EXPECT_EQ(CellText(Nearly), "1%");
  EXPECT_EQ(HeatMapTitle(Map),
            "Sweep of 8 runs: speeds 5, 6 px/frame \u00d7 1, 2 wagons \u00d7 3 seeds");
  EXPECT_EQ(HeatMapVerdict(Map),
            "3 of 8 runs fully recognised on both channels; 2 not recognised, 1 failed, 1 timeout");

  // The scale runs from viridis' dark violet to its yellow; the picture holds the scale's
  // colours in its cells and reads back as a PNG of the size it was drawn at; the SVG is one.
  EXPECT_EQ(ViridisColour(0), (std::array<uint8_t, 3>{68, 1, 84}));
  EXPECT_EQ(ViridisColour(1), (std::array<uint8_t, 3>{253, 231, 37}));
  EXPECT_EQ(ViridisColour(0.5), (std::array<uint8_t, 3>{33, 144, 141}));
  int W = 0, H = 0;
  const std::string Png = RenderHeatMapPng(Map, &W, &H);
  struct TReader {
    const std::string* Bytes;
    size_t Pos = 0;
  } Reader{&Png};
  cairo_surface_t* S = cairo_image_surface_create_from_png_stream(
      [](void* R, unsigned char* Data, unsigned int N) {
        auto* Rd = static_cast<TReader*>(R);
        if (Rd->Pos + N > Rd->Bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(Rd->Bytes->data() + Rd->Pos, N, Data);
        Rd->Pos += N;
        return CAIRO_STATUS_SUCCESS;
      },
      &Reader);
  ASSERT_EQ(cairo_surface_status(S), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(S), W);
  EXPECT_EQ(cairo_image_surface_get_height(S), H);
  std::map<std::array<uint8_t, 3>, int> Count;
  const unsigned char* Px = cairo_image_surface_get_data(S);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t P =
          reinterpret_cast<const uint32_t*>(Px + y * cairo_image_surface_get_stride(S))[x];
      ++Count[{uint8_t(P >> 16), uint8_t(P >> 8), uint8_t(P)}];
    }
  cairo_surface_destroy(S);
  EXPECT_GT(Count[ViridisColour(0.5)], 1000);  // the 50 % cell, beyond the scale's row of it
  EXPECT_GT(Count[ViridisColour(1.0)], 1000);
  const std::string Svg = RenderHeatMapSvg(Map);
  EXPECT_EQ(Svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(Svg.find(Format("width=\"%d", W)), std::string::npos);
}

TEST(Sweep, RowsAndComparisonJsonCarryEveryFigure) {
  TRunComparison R;
  R.Channel[0].IdealAxles = R.Channel[0].FoundAxles = 4;
  R.Channel[0].WagonsGenerated = R.Channel[0].WagonsCounted = 1;
  R.Channel[0].RecognitionRan = true;
  R.Channel[0].CountedWagonTypeIds = {0};
  R.Channel[0].GeneratedWagonType = 0;
  R.Channel[1] = R.Channel[0];
  R.Channel[1].PhantomAxles = 1;
  R.Channel[0].CountedWagonTypes = {"wagon"};
  R.Channel[0].MeanAbsdD = 0.25;  // measured on the left only
  std::string NoExternal;         // the external algorithm's 21 columns: none ran
  for (int i = 0; i < 21; ++i) NoExternal += "\t-";
  EXPECT_EQ(SweepRow(7, 1, 3, R, 1.234, "ok"),
            "7\t1\t3\tyes\tno\t0\t0\t0\t1\t1\t1\t0.25\t-\t0\t0\t0\t0\t-\t-\t-\t-\t-\t-\t-\t-\t1."
            "23\tok\tR: 1 phantom axle\t-\t1" +
                NoExternal);
  // The columns added later follow the status, which keeps its place.
  const std::string Header = SweepHeader();
  const size_t Columns = std::count(Header.begin(), Header.end(), '\t') + 1;
  EXPECT_EQ(Columns, 51u);
  EXPECT_EQ(SweepColumn("status"), 26u);
  EXPECT_EQ(Header.substr(Header.find("\tstatus"), Header.find("\text_") - Header.find("\tstatus")),
            "\tstatus\treason\tnot_judged\talarm_scale");
  EXPECT_EQ(SweepColumn("ext_recognised_L"), 30u);
  EXPECT_EQ(SweepColumn("ext_status"), 50u);
  const std::string J = JsonText(ComparisonJson(R));
  for (const char* Key : {"\"pairs\":[]", "\"phantoms\":[]", "\"misses\":[]", "\"ideal_axles\":4",
                          "\"wagon_types\":[\"wagon\"]", "\"fully_recognised\":true",
                          "\"phantom_axles\":1", "\"channels_agree\":false"})
    EXPECT_NE(J.find(Key), std::string::npos) << Key;
}

TEST(Sweep, EachRunsFateIsToldWithItsLogAndAnyRunNotOkFailsTheSweep) {
  TSweepFolder Folder("fates");
  TRunOptions O = ParseRunOptions({"--sweep", "--speeds", "1-7", "--wagons-list", "1",
                                   "--run-timeout", "2", "--tables", Folder.Path.string()});
  std::ostringstream Out, Err;
  EXPECT_EQ(RunSweep(O, StandInSetup(), Out, Err), kExitFailed);
  const std::map<int, std::string> Expected = {
      {1, "ok"},
      {2, "not recognised"},
      {3, "failed: channel L, TRAIN RECOGNIZE: Cannot read the wagon catalogue"},
      {4, "timeout"},
      {5, "refused: needs 21,900 MB, 21,338 MB available (system memory)"},
      {6, "killed by signal 9"},
      {7, "failed: exit status 1: stand-in run ends without a row"}};
  EXPECT_EQ(StatusBySpeed(Folder.Path / "sweep.tsv"), Expected);
  EXPECT_NE(Out.str().find("sweep: 7 runs: 1 ok, 1 not recognised, 2 failed, 1 refused, 1 timeout, "
                           "1 killed\n"),
            std::string::npos)
      << Out.str();
  // Each run's stdout and stderr in its own log; each its own debug folder.
  std::set<std::string> DebugFolders;
  for (int Speed = 1; Speed <= 7; ++Speed) {
    const std::string Log = ReadFile(Folder.Path / "sweep-logs" / Format("v%d-w1-s1.txt", Speed));
    EXPECT_NE(Log.find(Format("stand-in run: speed %d, debug folder ", Speed)), std::string::npos);
    DebugFolders.insert(Log.substr(Log.find("debug folder ") + 13,
                                   Log.find('\n') - Log.find("debug folder ") - 13));
  }
  EXPECT_EQ(DebugFolders.size(), 7u);
  EXPECT_NE(
      ReadFile(Folder.Path / "sweep-logs/v3-w1-s1.txt").find("Cannot read the wagon catalogue"),
      std::string::npos);
  for (const auto& E : fs::directory_iterator(Folder.Path / "sweep-logs"))
    EXPECT_EQ(E.path().extension(), ".txt") << E.path();  // no half-written log left
  EXPECT_TRUE(fs::exists(Folder.Path / "sweep.png"));
  EXPECT_TRUE(fs::exists(Folder.Path / "sweep.svg"));
  EXPECT_TRUE(Folder.TemporaryFolderGone());
}

// The most runs of speed 8 (which log their start and end times) running at once.
int MostAtOnce(const fs::path& Folder, int Seeds) {
  std::vector<std::pair<double, int>> Events;  // (time, +1 start / -1 end)
  for (int Seed = 1; Seed <= Seeds; ++Seed)
    for (const std::string& L :
         Lines(ReadFile(Folder / "sweep-logs" / Format("v8-w1-s%d.txt", Seed)))) {
      if (L.rfind("started ", 0) == 0) Events.push_back({std::stod(L.substr(8)), +1});
      if (L.rfind("ended ", 0) == 0) Events.push_back({std::stod(L.substr(6)), -1});
    }
  EXPECT_EQ(Events.size(), 2u * Seeds);
  std::sort(Events.begin(), Events.end());
  int Now = 0, Most = 0;
  for (const auto& E : Events) Most = std::max(Most, Now += E.second);
  return Most;
}

TEST(Sweep, RunsStartOnlyWhileTheMemoryFreeNowHoldsTheirPeaks) {
  TSweepFolder Folder("memory");
  TRunOptions O = ParseRunOptions({"--sweep", "--speeds", "8", "--wagons-list", "1", "--seeds", "6",
                                   "--tables", Folder.Path.string()});
  TSweepSetup S = StandInSetup();
  constexpr uint64_t GB = uint64_t(1) << 30;
  S.PeakBytes = [](int, int) { return GB; };
  S.Resident = [](pid_t) { return uint64_t(0); };  // each running run may still take its whole peak
  S.AvailableMemory = [] { return 3 * GB; };       // so two fit beside the reserve, three do not
  std::ostringstream Out, Err;
  EXPECT_EQ(RunSweep(O, S, Out, Err), kExitOk) << Out.str() << Err.str();
  EXPECT_EQ(MostAtOnce(Folder.Path, 6), 2);
}

// Three runs whose peaks fit one at a time but not two together run one after the other, with a
// fixed memory reading: whether a run in flight holds nothing yet or already its whole peak, it
// is counted at its peak, not at what it may still take beyond what it holds.
TEST(Sweep, RunsWhosePeaksFitOnlyOneAtATimeRunOneAfterTheOther) {
  constexpr uint64_t GB = uint64_t(1) << 30;
  for (const uint64_t Holds : {uint64_t(0), GB}) {
    TSweepFolder Folder("one-at-a-time-" + std::to_string(Holds / GB));
    TRunOptions O = ParseRunOptions({"--sweep", "--speeds", "8", "--wagons-list", "1", "--seeds",
                                     "3", "--tables", Folder.Path.string()});
    TSweepSetup S = StandInSetup();
    S.PeakBytes = [](int, int) { return GB; };
    S.Resident = [Holds](pid_t) { return Holds; };
    S.AvailableMemory = [] { return kSweepMemoryReserve + 3 * GB / 2; };
    std::ostringstream Out, Err;
    EXPECT_EQ(RunSweep(O, S, Out, Err), kExitOk) << Out.str() << Err.str();
    EXPECT_EQ(MostAtOnce(Folder.Path, 3), 1) << "a run in flight holding " << Holds / GB << " GB";
  }
}

// The peaks the sweep admits are those of the trains its runs paint, end speed included: memory
// for two trains at 8 pixels a frame holds two braking to 1 (1.8 times the frames) back to one.
TEST(Sweep, ABrakingTrainsPeakIsWhatTheSweepAdmits) {
  for (const char* End : {"0", "1"}) {
    TSweepFolder Folder(std::string("braking-") + End);
    std::vector<std::string> Args = {"--sweep", "--speeds", "8",        "--wagons-list",     "1",
                                     "--seeds", "3",        "--tables", Folder.Path.string()};
    if (std::string(End) != "0") Args.insert(Args.end(), {"--speed-end", End});
    TSweepSetup S = StandInSetup();
    S.Resident = [](pid_t) { return uint64_t(0); };
    S.AvailableMemory = [] {
      return kSweepMemoryReserve + 2 * SweepRunPeakBytes(8, 1) + (1 << 20);
    };
    std::ostringstream Out, Err;
    EXPECT_EQ(RunSweep(ParseRunOptions(Args), S, Out, Err), kExitOk) << Out.str() << Err.str();
    EXPECT_EQ(MostAtOnce(Folder.Path, 3), std::string(End) == "0" ? 2 : 1) << "end speed " << End;
  }
}

// What the sweep tells on stderr while its runs go: into a log one plain line a finished run,
// with the counts, the run and its status, in the order they end and never a carriage return;
// on a terminal only the counts line, redrawn in place; with --quiet nothing.
TEST(Sweep, ItsProgressIsALineAFinishedRunInALogInPlaceOnATerminalAndNoneWhenQuiet) {
  TSweepFolder Folder("progress");
  const std::vector<std::string> Args = {
      "--sweep", "--speeds", "1,2", "--wagons-list", "1", "--tables", Folder.Path.string()};
  TSweepSetup S = StandInSetup();
  S.Parallelism = 1;  // the runs end in the grid's order
  std::ostringstream Out, Log;
  EXPECT_EQ(RunSweep(ParseRunOptions(Args), S, Out, Log), kExitFailed);
  const std::vector<std::string> L = Lines(Log.str());
  ASSERT_EQ(L.size(), 2u) << Log.str();
  EXPECT_TRUE(L[0].starts_with("sweep: 1 of 2 runs done, 0 running; v1-w1-s1: ok in ")) << L[0];
  EXPECT_TRUE(L[1].starts_with("sweep: 2 of 2 runs done, 0 running; v2-w1-s1: not recognised in "))
      << L[1];
  EXPECT_EQ(Log.str().find('\r'), std::string::npos);

  S.Progress = TProgressStyle::psInPlace;
  std::ostringstream Terminal;
  EXPECT_EQ(RunSweep(ParseRunOptions(Args), S, Out, Terminal), kExitFailed);
  const std::string Shown = Terminal.str();
  EXPECT_TRUE(Shown.starts_with("\rsweep: 0 of 2 runs done, 0 running\x1b[K\n")) << Shown;
  EXPECT_TRUE(Shown.ends_with("\r\x1b[1Asweep: 2 of 2 runs done, 0 running\x1b[K\n")) << Shown;
  EXPECT_EQ(Shown.find("v1-w1-s1"), std::string::npos) << Shown;

  std::vector<std::string> Quiet = Args;
  Quiet.push_back("--quiet");
  std::ostringstream None;
  EXPECT_EQ(RunSweep(ParseRunOptions(Quiet), S, Out, None), kExitFailed);
  EXPECT_EQ(None.str(), "");
}

TEST(Sweep, SigtermEndsTheRunsKeepsTheFinishedRowsAndRemovesTheTemporaryFolder) {
  TSweepFolder Folder("stop");
  TRunOptions O = ParseRunOptions(
      {"--sweep", "--speeds", "1,4", "--wagons-list", "1", "--tables", Folder.Path.string()});
  std::ostringstream Out, Err;
  // The stop comes once the sweep has finished the speed-1 run (its log moved into place) and
  // the speed-4 run is under way (its log has the stand-in's first line); that run hangs until
  // a signal, so the sweep cannot end before the stop.
  const fs::path Logs = Folder.Path / "sweep-logs";
  std::thread Stopper([&Logs] {
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(fs::exists(Logs / "v1-w1-s1.txt") &&
             ReadFile(Logs / ".v4-w1-s1.txt.part").find("stand-in run: speed 4") !=
                 std::string::npos) &&
           std::chrono::steady_clock::now() < GiveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    KillProcessFromThisThread(SIGTERM);
  });
  const int Code = RunSweep(O, StandInSetup(), Out, Err);
  Stopper.join();
  EXPECT_EQ(Code, 128 + SIGTERM);
  EXPECT_EQ(StatusBySpeed(Folder.Path / "sweep.tsv"), (std::map<int, std::string>{{1, "ok"}}));
  EXPECT_NE(Out.str().find("sweep: 1 runs: 1 ok, 1 not run"), std::string::npos) << Out.str();
  EXPECT_NE(Err.str().find("stopped by SIGTERM after 1 of 2 runs"), std::string::npos) << Err.str();
  EXPECT_TRUE(fs::exists(Folder.Path / "sweep-logs/v4-w1-s1.txt"));
  EXPECT_TRUE(Folder.TemporaryFolderGone());
}

}  // namespace
}  // namespace orvo
