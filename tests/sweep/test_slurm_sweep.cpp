#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "diagnostics/executable_path.h"
#include "pipeline/compare_report.h"
#include "pipeline/sweep_rows.h"
#include "shell/shell_words.h"
#include "shell/text_format.h"
#include "sweep/slurm_sweep.h"
#include "sweep/sweep.h"
#include "sweep_test_support.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& P, const std::string& Text) {
  fs::create_directories(P.parent_path());
  std::ofstream(P, std::ios::binary) << Text;
}

// The rows of a sweep.tsv without their time column, by run.
std::map<std::string, std::string> RowsWithoutTimes(const fs::path& Tsv) {
  std::map<std::string, std::string> Rows;
  std::istringstream In(ReadFile(Tsv));
  std::string Line;
  std::getline(In, Line);
  while (std::getline(In, Line)) {
    std::vector<std::string> F = RowFields(Line);
    F.at(SweepColumn("seconds")) = "-";
    std::string Joined;
    for (const std::string& X : F) Joined += X + "|";
    Rows[F[0] + "/" + F[1] + "/" + F[2]] = Joined;
  }
  return Rows;
}

// A stand-in for the cluster: sbatch runs every task of the array at once, here, with Slurm's
// variables set and the script's argument; squeue finds nothing left; sacct says accounting is
// off; scontrol tells Config.
// With a Plan, sbatch only queues the tasks, and each squeue first runs as many of them as the
// plan's next poll says and answers its states.
struct TFakeCluster {
  std::vector<std::vector<std::string>> Submitted;
  int NextJob = 100;
  std::string Config;
  struct TPoll {
    int Tasks;
    std::string States;
  };
  std::vector<TPoll> Plan;
  std::vector<std::vector<std::string>> Queued;
  void RunTask(const std::vector<std::string>& Task) {
    if (Plan.empty())
      RunCommand(Task);
    else
      Queued.push_back(Task);
  }
  TCommandResult operator()(const std::vector<std::string>& Argv) {
    TCommandResult R = Answer(0, "");
    if (Argv[0] == "scontrol") R.Out = Config;
    if (Argv[0] == "squeue" && !Plan.empty()) {
      for (int i = 0; i < Plan.front().Tasks; ++i) RunCommand(Queued[i]);
      Queued.erase(Queued.begin(), Queued.begin() + Plan.front().Tasks);
      R.Out = Plan.front().States;
      Plan.erase(Plan.begin());
    }
    if (Argv[0] == "sbatch") {
      Submitted.push_back(Argv);
      std::string Array;
      for (const std::string& A : Argv)
        if (A.rfind("--array=", 0) == 0) Array = A.substr(8);
      std::istringstream Items(Array);
      std::string Item;
      while (std::getline(Items, Item, ',')) {
        const size_t Dash = Item.find('-');
        const int From = std::stoi(Item),
                  To = Dash == std::string::npos ? From : std::stoi(Item.substr(Dash + 1));
        for (int i = From; i <= To; ++i)
          RunTask({"env", "SLURM_ARRAY_TASK_ID=" + std::to_string(i), "bash", Argv[Argv.size() - 2],
                   Argv.back()});
      }
      R.Out = std::to_string(NextJob++) + "\n";
    } else if (Argv[0] == "sacct") {
      R.End.ExitStatus = 1;
      R.Error = "Slurm accounting storage is disabled\n";
    }
    return R;
  }
};

TEST(SlurmSweep, RequestsArraysAndStatesAsSlurmUsesThem) {
  EXPECT_EQ(SlurmIndexList({0, 1, 2, 5, 7, 8}), "0-2,5,7-8");
  EXPECT_EQ(SlurmIndexList({4}), "4");
  EXPECT_EQ(ShellQuoted("it's here"), "'it'\\''s here'");
  // Requests cover the run's peak with a quarter to spare, on a short series of sizes.
  for (auto [Speed, Wagons] : std::vector<std::pair<int, int>>{{7, 7}, {3, 20}, {1, 60}, {60, 1}}) {
    const uint64_t Mem = SlurmTaskMemoryMB(Speed, Wagons);
    EXPECT_GE(Mem << 20, SweepRunPeakBytes(Speed, Wagons) * 5 / 4) << Speed << " " << Wagons;
    EXPECT_LE(Mem << 20, SweepRunPeakBytes(Speed, Wagons) * 5 / 4 * 5 / 4 + (256u << 20));
  }
  // A train braking from 9 to 1 asks for its own frames, 1.8 times those at 9.
  EXPECT_GE(SlurmTaskMemoryMB(9, 20, 1) << 20, SweepRunPeakBytes(9, 20, 1) * 5 / 4);
  EXPECT_GT(
      SlurmArrays(SweepRuns(ParseRunOptions({"--sweep", "--speeds", "9", "--wagons-list", "20"})),
                  0, 1)[0]
          .MemoryMB,
      SlurmTaskMemoryMB(9, 20));
  EXPECT_EQ(SlurmTaskMinutes(7, 7, 90), 3);
  TRunOptions O =
      ParseRunOptions({"--sweep", "--speeds", "1,7,8", "--wagons-list", "1", "--seeds", "2"});
  const std::vector<TSlurmArray> Arrays = SlurmArrays(SweepRuns(O), 0);
  size_t Runs = 0;
  for (const TSlurmArray& A : Arrays) Runs += A.Runs.size();
  EXPECT_EQ(Runs, 6u);
  EXPECT_LE(Arrays.size(), 3u);
  struct TCase {
    const char *State, *Exit, *Status;
  } Cases[] = {{"TIMEOUT", "0:0", "timeout"},
               {"OUT_OF_MEMORY", "0:125", "failed: out of memory (Slurm OUT_OF_MEMORY)"},
               {"CANCELLED", "0:0", "failed: cancelled (Slurm CANCELLED)"},
               {"NODE_FAIL", "0:0", "failed: node failure (Slurm NODE_FAIL)"},
               {"PENDING", "0:0", "failed: not finished when collected (Slurm PENDING)"},
               {"FAILED", "0:9", "killed by signal 9"},
               {"FAILED", "1:0", ""},
               {"COMPLETED", "0:0", ""}};
  for (const TCase& C : Cases) EXPECT_EQ(SlurmStateStatus(C.State, C.Exit), C.Status) << C.State;
}

// --slurm-args is split as a shell splits words, without expanding anything.
TEST(SlurmSweep, TheFurtherOptionsAreSplitAsAShellSplitsWords) {
  const struct {
    const char* Text;
    std::vector<std::string> Words;
  } Cases[] = {
      {"", {}},
      {"  --qos=x \t --nice=5 ", {"--qos=x", "--nice=5"}},
      {"--comment='a b' --qos=x", {"--comment=a b", "--qos=x"}},
      {"--comment=\"say \\\"hi\\\" \\$HOME\" ''", {"--comment=say \"hi\" $HOME", ""}},
      {"a\\ b 'it'\\''s' $USER *", {"a b", "it's", "$USER", "*"}},
      {"\"a\\x\"", {"a\\x"}},
  };
  for (const auto& C : Cases) EXPECT_EQ(ShellWords(C.Text), C.Words) << C.Text;
  for (const char* Bad : {"'open", "\"open", "end\\"})
    EXPECT_THROW(ShellWords(Bad), std::invalid_argument) << Bad;
}

TEST(SlurmSweep, TheArrayGivesTheLocalSweepsRowsApartFromTimes) {
  TSweepFolder Local("local"), Cluster("cluster");
  const std::vector<std::string> Grid = {"--sweep", "--speeds", "1-3,5-7", "--wagons-list", "1,2"};
  std::vector<std::string> L = Grid, S = Grid;
  L.insert(L.end(), {"--tables", Local.Path.string()});
  S.insert(S.end(), {"--slurm", "--slurm-partition", "orvo", "--slurm-args",
                     "--qos=low  --nice=5 --comment='two  words'", "--slurm-max-running", "3",
                     "--tables", Cluster.Path.string()});
  TSweepSetup Setup;
  Setup.Program = StandInProgram();
  Setup.AvailableMemory = [] { return std::optional<uint64_t>(); };
  std::ostringstream LocalOut, LocalErr, Out, Err;
  EXPECT_EQ(RunSweep(ParseRunOptions(L), Setup, LocalOut, LocalErr), kExitFailed);
  TFakeCluster Fake;
  EXPECT_EQ(RunSlurmSweep(ParseRunOptions(S), std::ref(Fake), StandInProgram(), Out, Err, 0.01),
            kExitFailed)
      << Out.str() << Err.str();
  const auto Rows = RowsWithoutTimes(Local.Path / "sweep.tsv");
  EXPECT_EQ(Rows.size(), 12u);
  EXPECT_EQ(RowsWithoutTimes(Cluster.Path / "sweep.tsv"), Rows);
  EXPECT_EQ(ReadFile(Cluster.Path / "sweep.tsv").substr(0, SweepHeader().size()), SweepHeader());
  EXPECT_NE(Out.str().find("sweep: 12 runs: 2 ok, 2 not recognised, 4 failed, 2 refused, 2 killed"),
            std::string::npos)
      << Out.str();
  EXPECT_TRUE(fs::exists(Cluster.Path / "sweep.png"));
  EXPECT_NE(
      ReadFile(Cluster.Path / "sweep-logs/v3-w2-s1.txt").find("Cannot read the wagon catalogue"),
      std::string::npos);
  // Each submission asks two CPUs, its memory and time, on the partition, with the extra options.
  ASSERT_FALSE(Fake.Submitted.empty());
  for (const auto& Argv : Fake.Submitted) {
    auto Has = [&](const std::string& Prefix) {
      return std::any_of(Argv.begin(), Argv.end(),
                         [&](const std::string& A) { return A.rfind(Prefix, 0) == 0; });
    };
    for (const char* Option : {"--cpus-per-task=2", "--mem=", "--time=", "--partition=orvo",
                               "--qos=low", "--nice=5", "--comment=two  words", "--array="})
      EXPECT_TRUE(Has(Option)) << Option;
    const auto Array = std::find_if(
        Argv.begin(), Argv.end(), [](const std::string& A) { return A.rfind("--array=", 0) == 0; });
    ASSERT_NE(Array, Argv.end());
    EXPECT_EQ(Array->substr(Array->size() - 2), "%3") << *Array;
  }
  EXPECT_NE(ReadFile(Cluster.Path / "sweep-job.sh").find("--summary"), std::string::npos);
}

// The array's runs and a later --sweep-collect carry the sweep's own seeds, in their order.
TEST(SlurmSweep, ASweepOverAListOfSeedsIsCollectedWithThoseSeeds) {
  TSweepFolder Cluster("cluster-seeds");
  const TRunOptions O =
      ParseRunOptions({"--sweep", "--speeds", "1,2", "--wagons-list", "1", "--seeds",
                       "9,4294967295,0", "--slurm", "--tables", Cluster.Path.string()});
  TFakeCluster Fake;
  std::ostringstream Out, Err;
  EXPECT_EQ(RunSlurmSweep(O, std::ref(Fake), StandInProgram(), Out, Err, 0.01), kExitFailed)
      << Out.str() << Err.str();
  const auto Rows = RowsWithoutTimes(Cluster.Path / "sweep.tsv");
  std::vector<std::string> Runs;
  for (const auto& [Run, Row] : Rows) Runs.push_back(Run);
  EXPECT_EQ(Runs, (std::vector<std::string>{"1/1/0", "1/1/4294967295", "1/1/9", "2/1/0",
                                            "2/1/4294967295", "2/1/9"}));
  const std::string Unswept = "\t-\t-\t-\t-\t0\t-\n";  // no further dimension, one argument set
  EXPECT_EQ(ReadFile(Cluster.Path / "sweep-runs.tsv"),
            "index\tspeed\twagons\tseed\tname\tnoise\tblur\tsmear\tfault_delta\targuments\t"
            "alarm_scales\n0\t1\t1\t9\tv1-w1-s9" +
                Unswept + "1\t1\t1\t4294967295\tv1-w1-s4294967295" + Unswept +
                "2\t1\t1\t0\tv1-w1-s0" + Unswept + "3\t2\t1\t9\tv2-w1-s9" + Unswept +
                "4\t2\t1\t4294967295\tv2-w1-s4294967295" + Unswept + "5\t2\t1\t0\tv2-w1-s0" +
                Unswept);
  std::ostringstream Out2, Err2;
  EXPECT_EQ(CollectSlurmSweep(Cluster.Path, std::ref(Fake), Out2, Err2), kExitFailed);
  EXPECT_EQ(RowsWithoutTimes(Cluster.Path / "sweep.tsv"), Rows);
  // The same rows as the local sweep over the same seeds.
  TSweepFolder Local("local-seeds");
  TSweepSetup Setup;
  Setup.Program = StandInProgram();
  Setup.AvailableMemory = [] { return std::optional<uint64_t>(); };
  std::ostringstream LocalOut, LocalErr;
  EXPECT_EQ(RunSweep(ParseRunOptions({"--sweep", "--speeds", "1,2", "--wagons-list", "1", "--seeds",
                                      "9,4294967295,0", "--tables", Local.Path.string()}),
                     Setup, LocalOut, LocalErr),
            kExitFailed);
  EXPECT_EQ(RowsWithoutTimes(Local.Path / "sweep.tsv"), Rows);
}

// A sweep over further dimensions and scales of the alarm limits goes to the cluster as it
// runs here: each task gets its own noise and fault size (the argument set its line of the runs
// file names) and judges its train at every scale; the rows collected, the heat map's grid and
// the operating curve are the local sweep's, also when collected again later.
TEST(SlurmSweep, FurtherDimensionsAndAlarmScalesGiveTheLocalSweepsRows) {
  TSweepFolder Local("local-dimensions"), Cluster("cluster-dimensions");
  const std::vector<std::string> Grid = {
      "--sweep", "--speeds",           "1",        "--wagons-list", "1",      "--seeds",
      "2",       "--noise-list",       "0,4",      "--hot-box",     "R:2:20", "--fault-delta-list",
      "20,40",   "--alarm-scale-list", "0.5,1,1.5"};
  std::vector<std::string> L = Grid, S = Grid;
  L.insert(L.end(), {"--tables", Local.Path.string()});
  S.insert(S.end(), {"--slurm", "--tables", Cluster.Path.string()});
  TSweepSetup Setup;
  Setup.Program = StandInProgram();
  Setup.AvailableMemory = [] { return std::optional<uint64_t>(); };
  std::ostringstream LocalOut, LocalErr, Out, Err;
  EXPECT_EQ(RunSweep(ParseRunOptions(L), Setup, LocalOut, LocalErr), kExitOk) << LocalErr.str();
  TFakeCluster Fake;
  EXPECT_EQ(RunSlurmSweep(ParseRunOptions(S), std::ref(Fake), StandInProgram(), Out, Err, 0.01),
            kExitOk)
      << Out.str() << Err.str();
  // Every row without its time, in the table's order.
  auto Rows = [](const fs::path& Tsv) {
    std::vector<std::string> All;
    std::istringstream In(ReadFile(Tsv));
    std::string Line;
    std::getline(In, Line);
    while (std::getline(In, Line)) {
      std::vector<std::string> F = RowFields(Line.substr(0, Line.find('\r')));
      F.at(SweepColumn("seconds")) = "-";
      std::string Joined;
      for (const std::string& X : F) Joined += (Joined.empty() ? "" : "\t") + X;
      All.push_back(Joined);
    }
    return All;
  };
  const std::vector<std::string> Expected = Rows(Local.Path / "sweep.tsv");
  ASSERT_EQ(Expected.size(), 24u);  // 2 noises x 2 fault sizes x 2 seeds, 3 scales each
  EXPECT_EQ(Rows(Cluster.Path / "sweep.tsv"), Expected);
  // Each task ran with its own noise and fault size (the stand-in echoes them in its rows) and
  // judged every scale.
  std::set<std::string> ScalesSeen;
  for (const std::string& Line : Expected) {
    const std::vector<std::string> F = RowFields(Line);
    if (F.at(SweepColumn("noise")) == "4" && F.at(SweepColumn("fault_delta")) == "40" &&
        F.at(SweepColumn("seed")) == "2")
      ScalesSeen.insert(F.at(SweepColumn("alarm_scale")));
  }
  EXPECT_EQ(ScalesSeen, (std::set<std::string>{"0.5", "1", "1.5"}));
  EXPECT_EQ(ReadFile(Cluster.Path / "alarm-roc.tsv"), ReadFile(Local.Path / "alarm-roc.tsv"));
  const std::string Script = ReadFile(Cluster.Path / "sweep-job.sh");
  EXPECT_NE(Script.find("  3) set -- '--noise' '4' '--hot-box' 'R:2:40'"), std::string::npos)
      << Script;
  EXPECT_NE(ReadFile(Cluster.Path / "sweep-runs.tsv")
                .find("\n7\t1\t1\t2\tv1-w1-s2-n4-f40\t4\t-\t-\t40\t3\t0.5,1,1.5\n"),
            std::string::npos);
  std::ostringstream Out2, Err2;
  EXPECT_EQ(CollectSlurmSweep(Cluster.Path, std::ref(Fake), Out2, Err2), kExitOk) << Err2.str();
  EXPECT_EQ(Rows(Cluster.Path / "sweep.tsv"), Expected);
  EXPECT_EQ(ReadFile(Cluster.Path / "sweep.png"), ReadFile(Local.Path / "sweep.png"));
}

TEST(SlurmSweep, CollectingTellsWhatSlurmDidToTasksThatLeftNoRow) {
  TSweepFolder F("collect");
  std::string Runs = "index\tspeed\twagons\tseed\tname\n";
  for (int i = 0; i < 6; ++i) Runs += Format("%d\t7\t1\t%d\tv7-w1-s%d\n", i, i + 1, i + 1);
  WriteFile(F.Path / "sweep-runs.tsv", Runs);
  WriteFile(F.Path / "sweep-rows/v7-w1-s1.tsv",
            "7\t1\t1\tyes\tyes\t0\t0\t0\t0\t1\t1\t1.00\t1.00\t0\t0\t0\t0\t-\t-\t-\t-\t-\t-\t-\t-"
            "\t0.50\tok\t-\t-\t1\n");
  WriteFile(F.Path / "sweep-rows/v7-w1-s1.end", "0\n");
  // The same fates in one array whose task i is run i (a folder of the earlier layout), and in
  // two arrays of runs 0-3 and 4-5 whose tasks are numbered from 0.
  const struct {
    const char *Layout, *Jobs, *Accounting, *SlurmOutput;
  } Layouts[] = {
      {"one array", "7\t6 runs\t512M\t4 min\n",
       "7_0|COMPLETED|0:0\n7_1|TIMEOUT|0:0\n7_2|OUT_OF_MEMORY|0:125\n"
       "7_3|CANCELLED by 0|0:0\n7_4|FAILED|0:9\n",
       "slurm-7_5.txt"},
      {"two arrays",
       "8\t4 runs\t512M\t4 min\tsweep-arrays/0.txt\n9\t2 runs\t512M\t4 min\tsweep-arrays/1.txt\n",
       "8_0|COMPLETED|0:0\n8_1|TIMEOUT|0:0\n8_2|OUT_OF_MEMORY|0:125\n"
       "8_3|CANCELLED by 0|0:0\n9_0|FAILED|0:9\n",
       "slurm-9_1.txt"}};
  WriteFile(F.Path / "sweep-arrays/0.txt", "0\n1\n2\n3\n");
  WriteFile(F.Path / "sweep-arrays/1.txt", "4\n5\n");
  for (const auto& L : Layouts) {
    SCOPED_TRACE(L.Layout);
    WriteFile(F.Path / "sweep-jobs.txt", L.Jobs);
    // The last run has neither accounting nor a row: Slurm's line in its output file tells.
    fs::remove_all(F.Path / "sweep-logs");
    WriteFile(
        F.Path / "sweep-logs" / L.SlurmOutput,
        "slurmstepd: error: *** JOB 12 ON vm CANCELLED AT 2026-12-22 DUE TO TIME LIMIT ***\n");
    const std::string Accounting = L.Accounting;
    auto Cluster = [&](const std::vector<std::string>& Argv) {
      return Answer(0, Argv[0] != "sacct" ? "" : Accounting);
    };
    std::ostringstream Out, Err;
    EXPECT_EQ(CollectSlurmSweep(F.Path, Cluster, Out, Err), kExitFailed);
    const std::string Tsv = ReadFile(F.Path / "sweep.tsv");
    std::vector<std::string> Statuses;
    std::istringstream In(Tsv);
    std::string Line;
    std::getline(In, Line);
    while (std::getline(In, Line)) Statuses.push_back(RowStatus(Line.substr(0, Line.size() - 1)));
    EXPECT_EQ(Statuses,
              (std::vector<std::string>{
                  "ok", "timeout", "failed: out of memory (Slurm OUT_OF_MEMORY)",
                  "failed: cancelled (Slurm CANCELLED)", "killed by signal 9", "timeout"}));
    EXPECT_NE(Out.str().find("sweep: 6 runs: 1 ok, 2 failed, 2 timeout, 1 killed"),
              std::string::npos)
        << Out.str();
  }
  auto Cluster = [](const std::vector<std::string>&) { return Answer(0, ""); };

  std::ostringstream Out2, Err2;
  EXPECT_EQ(CollectSlurmSweep(F.Path / "nothing-here", Cluster, Out2, Err2), kExitFailed);
  EXPECT_NE(Err2.str().find("sweep-runs.tsv"), std::string::npos) << Err2.str();
  // A seed the runs file cannot hold is no run of the grid, never a wrapped or cut seed.
  for (const char* Seed : {"4294967296", "-1", "7x"}) {
    TSweepFolder Bad("collect-bad-seed");
    WriteFile(Bad.Path / "sweep-runs.tsv",
              std::string("index\tspeed\twagons\tseed\tname\n0\t7\t1\t") + Seed + "\tv7-w1-s0\n");
    std::ostringstream Out3, Err3;
    EXPECT_EQ(CollectSlurmSweep(Bad.Path, Cluster, Out3, Err3), kExitFailed);
    EXPECT_NE(Err3.str().find("unreadable line"), std::string::npos) << Seed << Err3.str();
  }
}

// A sweep larger than the cluster's MaxArraySize goes in arrays numbered from 0 that fit it,
// each task finding its run through its array's runs file; collecting gathers every array.
TEST(SlurmSweep, ArraysStayWithinTheClustersMaxArraySize) {
  const struct {
    const char* Config;
    size_t Size;
  } Configs[] = {{"MaxArraySize            = 4\nMaxJobCount = 10000\n", 4},
                 {"MaxJobCount = 10000\n", kDefaultMaxArraySize},
                 {"MaxArraySize = lots\n", kDefaultMaxArraySize},
                 {"MaxArraySize = 0\n", 0}};
  for (const auto& C : Configs) EXPECT_EQ(MaxArraySizeOf(C.Config), C.Size) << C.Config;

  TSweepFolder Cluster("cluster-split");
  TFakeCluster Fake;
  Fake.Config = Configs[0].Config;
  const TRunOptions O =
      ParseRunOptions({"--sweep", "--speeds", "1", "--wagons-list", "1", "--seeds", "6", "--slurm",
                       "--slurm-max-running", "2", "--tables", Cluster.Path.string()});
  std::ostringstream Out, Err;
  EXPECT_EQ(RunSlurmSweep(O, std::ref(Fake), StandInProgram(), Out, Err, 0.01), kExitOk)
      << Out.str() << Err.str();
  std::vector<std::string> ArrayOptions;
  for (const auto& Argv : Fake.Submitted)
    for (const std::string& A : Argv)
      if (A.rfind("--array=", 0) == 0) ArrayOptions.push_back(A);
  std::sort(ArrayOptions.begin(), ArrayOptions.end());
  EXPECT_EQ(ArrayOptions, (std::vector<std::string>{"--array=0-1%2", "--array=0-3%2"}));
  EXPECT_NE(Out.str().find("sweep: 6 runs: 6 ok"), std::string::npos) << Out.str();
  const auto Rows = RowsWithoutTimes(Cluster.Path / "sweep.tsv");
  EXPECT_EQ(Rows.size(), 6u);
  for (const char* Run : {"1/1/1", "1/1/4", "1/1/5", "1/1/6"})
    EXPECT_EQ(Rows.count(Run), 1u) << Run;
  // Collected again later, from the folder alone, the rows are the same.
  TFakeCluster Later;
  std::ostringstream Out2, Err2;
  EXPECT_EQ(CollectSlurmSweep(Cluster.Path, std::ref(Later), Out2, Err2), kExitOk);
  EXPECT_EQ(RowsWithoutTimes(Cluster.Path / "sweep.tsv"), Rows);

  Fake.Config = Configs[3].Config;
  std::ostringstream Out3, Err3;
  EXPECT_EQ(RunSlurmSweep(O, std::ref(Fake), StandInProgram(), Out3, Err3, 0.01), kExitFailed);
  EXPECT_EQ(Err3.str(), "orvo-run: the cluster allows no job arrays (MaxArraySize = 0)\n");
}

// Waiting for the cluster, a log gets a line each time more rows have arrived (not each time the
// queue's states change), a terminal the line redrawn in place at every change, --quiet nothing.
TEST(SlurmSweep, ItsProgressIsALineWhenRowsArriveInALogInPlaceOnATerminal) {
  TSweepFolder Cluster("cluster-progress");
  std::vector<std::string> Args = {
      "--sweep", "--speeds", "1",       "--wagons-list", "1",
      "--seeds", "2",        "--slurm", "--tables",      Cluster.Path.string()};
  const std::vector<TFakeCluster::TPoll> Plan = {{0, "PENDING\nPENDING\n"},
                                                 {0, "RUNNING\nPENDING\n"},
                                                 {1, "RUNNING\n"},
                                                 {0, "COMPLETING\n"},
                                                 {1, ""}};
  struct TCase {
    TProgressStyle Style;
    bool Quiet;
    std::string Expected;
  } Cases[] = {
      {TProgressStyle::psLines, false,
       "sweep: 0 of 2 rows arrived, 2 PENDING\n"
       "sweep: 1 of 2 rows arrived, 1 RUNNING\n"
       "sweep: 2 of 2 rows arrived\n"},
      {TProgressStyle::psInPlace, false,
       "\rsweep: 0 of 2 rows arrived, 2 PENDING\x1b[K\n"
       "\r\x1b[1Asweep: 0 of 2 rows arrived, 1 PENDING, 1 RUNNING\x1b[K\n"
       "\r\x1b[1Asweep: 1 of 2 rows arrived, 1 RUNNING\x1b[K\n"
       "\r\x1b[1Asweep: 1 of 2 rows arrived, 1 COMPLETING\x1b[K\n"
       "\r\x1b[1Asweep: 2 of 2 rows arrived\x1b[K\n"},
      {TProgressStyle::psLines, true, ""},
  };
  for (const TCase& C : Cases) {
    TFakeCluster Fake;
    Fake.Plan = Plan;
    std::vector<std::string> A = Args;
    if (C.Quiet) A.push_back("--quiet");
    std::ostringstream Out, Err;
    EXPECT_EQ(RunSlurmSweep(ParseRunOptions(A), std::ref(Fake), StandInProgram(), Out, Err, 0.01,
                            C.Style),
              kExitOk)
        << Out.str() << Err.str();
    EXPECT_EQ(Err.str(), C.Expected);
    EXPECT_NE(Out.str().find("sweep: 2 runs: 2 ok"), std::string::npos) << Out.str();
  }
}

TEST(SlurmSweep, NoWaitReturnsTheJobIdsAndAFailedSubmissionIsAnError) {
  TSweepFolder F("submit");
  const TRunOptions O = ParseRunOptions({"--sweep", "--speeds", "1", "--wagons-list", "1",
                                         "--slurm", "--no-wait", "--tables", F.Path.string()});
  int Calls = 0;
  auto Queue = [&](const std::vector<std::string>& Argv) {
    Calls += Argv[0] != "scontrol";
    return Answer(0, Argv[0] == "scontrol" ? "" : "4711;orvotest\n");
  };
  std::ostringstream Out, Err;
  EXPECT_EQ(RunSlurmSweep(O, Queue, StandInProgram(), Out, Err), kExitOk);
  EXPECT_EQ(Calls, 1);  // sbatch only (after scontrol): nothing waited for, nothing collected
  EXPECT_NE(Out.str().find("\n4711\n"), std::string::npos) << Out.str();
  EXPECT_EQ(ReadFile(F.Path / "sweep-jobs.txt").substr(0, 5), "4711\t");

  auto Refusing = [](const std::vector<std::string>& Argv) {
    return Answer(1, "", "sbatch: error: invalid partition specified: nowhere\n");
  };
  std::ostringstream Out2, Err2;
  EXPECT_EQ(RunSlurmSweep(O, Refusing, StandInProgram(), Out2, Err2), kExitFailed);
  EXPECT_NE(Err2.str().find("sbatch exited with status 1: sbatch: error: invalid partition"),
            std::string::npos)
      << Err2.str();
}

}  // namespace
}  // namespace orvo
