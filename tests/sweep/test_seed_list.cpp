#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "pipeline/run_options.h"
#include "pipeline/seed_list.h"
#include "pipeline/sweep_rows.h"
#include "support/option_refusal.h"
#include "sweep/sweep.h"
#include "sweep_test_support.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

std::vector<uint32_t> Range(uint32_t From, uint32_t To) {
  std::vector<uint32_t> Seeds;
  // The counter is wider than a seed because To may be 4294967295: a 32-bit counter would wrap to
  // 0 after it, and the loop would never end.
  for (uint64_t s = From; s <= To; ++s) Seeds.push_back(static_cast<uint32_t>(s));
  return Seeds;
}

// A number alone is a count, so "3" means seeds 1, 2 and 3, while in "3,17,40" the same 3 is a
// seed. A single seed is therefore written as a range, such as "12-12".
TEST(SeedList, CountsRangesAndListsAreTheSeedsInTheirOrder) {
  const struct {
    const char* Text;
    std::vector<uint32_t> Seeds;
  } Accepted[] = {
      {"1", {1}},
      {"3", {1, 2, 3}},
      {"7000-7003", {7000, 7001, 7002, 7003}},
      {"3,17,40", {3, 17, 40}},
      {"40,3,17", {40, 3, 17}},  // the rows follow the order given
      {"0-1,5,9-10", {0, 1, 5, 9, 10}},
      {"4294967295,0", {4294967295u, 0}},
      {"12-12", {12}},  // one seed alone
      {"0-9999", Range(0, 9999)},
      {"4294957296-4294967295", Range(4294957296u, 4294967295u)},
  };
  for (const auto& A : Accepted) {
    EXPECT_EQ(ParseSeeds(A.Text), A.Seeds) << A.Text;
    // The same text goes through the whole option parser too, so both ways in must agree.
    EXPECT_EQ(ParseRunOptions({"--sweep", "--seeds", A.Text}).Seeds, A.Seeds) << A.Text;
  }
  // The largest count allowed fills the limit exactly; 10001 is refused in the next test.
  EXPECT_EQ(ParseSeeds("10000").size(), kMaxSweepSeeds);
  EXPECT_EQ(ParseRunOptions({"--sweep"}).Seeds, (std::vector<uint32_t>{1}));  // the default
}

// Overlaps count as duplicates, and the message quotes both items at fault: "1-5,5-9" names seed 5
// through each range. Limits are tested just past their edge, as with 10001 or 4294967296, and far
// past it, with a number too long for 64 bits. The escape byte in the last entry must come back as
// visible text, not raw.
TEST(SeedList, BadListsAreRefusedNamingTheirFault) {
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Refused[] = {
      {{"--seeds", "0"},
       "--seeds N runs the seeds 1..N: N must be in 1..10000, got 0 (a single "
       "seed is the range 0-0)"},
      {{"--seeds", "10001"},
       "--seeds N runs the seeds 1..N: N must be in 1..10000, got 10001 (a "
       "single seed is the range 10001-10001)"},
      {{"--seeds", "7099-7000"}, "--seeds: the range \"7099-7000\" falls; write it 7000-7099"},
      {{"--seeds", "3,17,3"}, "--seeds names seed 3 twice (\"3\" and \"3\")"},
      {{"--seeds", "1-10,5"}, "--seeds names seed 5 twice (\"1-10\" and \"5\")"},
      {{"--seeds", "1-5,5-9"}, "--seeds names seed 5 twice (\"1-5\" and \"5-9\")"},
      {{"--seeds", "0-4294967295"},
       "--seeds names more than 10000 seeds; a sweep runs at most 10000 seeds a configuration"},
      {{"--seeds", "1-9000,20000-21000"},
       "--seeds names more than 10000 seeds; a sweep runs at most 10000 seeds a configuration"},
      {{"--seeds", "4294967296-4294967297"}, "--seeds: seed 4294967296 is outside 0..4294967295"},
      {{"--seeds", "3,99999999999999999999"},
       "--seeds: seed 99999999999999999999 is outside 0..4294967295"},
      {{"--seeds", ""}, "--seeds: \"\" is not a seed, a whole number in 0..4294967295"},
      {{"--seeds", "x"}, "--seeds: \"x\" is not a seed, a whole number in 0..4294967295"},
      {{"--seeds", "3,,17"},
       "--seeds: an empty item in \"3,,17\" (seeds and ranges A-B "
       "separated by single commas)"},
      {{"--seeds", "3,17,"},
       "--seeds: an empty item in \"3,17,\" (seeds and ranges A-B "
       "separated by single commas)"},
      {{"--seeds", "3, 17"}, "--seeds: \" 17\" is not a seed, a whole number in 0..4294967295"},
      {{"--seeds", "+3,4"}, "--seeds: \"+3\" is not a seed, a whole number in 0..4294967295"},
      {{"--seeds", "-5"},
       "--seeds: \"-5\" is neither a seed nor a range A-B of seeds, each a "
       "whole number in 0..4294967295"},
      {{"--seeds", "1-2-3"},
       "--seeds: \"1-2-3\" is neither a seed nor a range A-B of seeds, "
       "each a whole number in 0..4294967295"},
      {{"--seeds", "7000-"},
       "--seeds: \"7000-\" is neither a seed nor a range A-B of seeds, "
       "each a whole number in 0..4294967295"},
      {{"--seeds", "1,\x1b[2J"},
       "--seeds: \"\\x1b[2J\" is not a seed, a whole number in "
       "0..4294967295"},
  };
  for (const auto& R : Refused) {
    // --sweep comes first because without it the refusal would be the one checked after the loop,
    // whatever the seeds are.
    std::vector<std::string> Args = {"--sweep"};
    Args.insert(Args.end(), R.Args.begin(), R.Args.end());
    EXPECT_EQ(Refusal(Args), R.Message) << R.Args.back();
  }
  EXPECT_EQ(Refusal({"--seeds", "3,17"}), "--seeds needs --sweep");
  EXPECT_EQ(Refusal({"--seed-list", "seeds.txt"}), "--seed-list needs --sweep");
}

// Holds a seed list on disk for as long as the object lives. The name depends only on the process
// id, so test processes running side by side don't collide, but two objects alive at once in one
// process would share a file, and the first to go would remove it.
class TSeedFile {
 public:
  explicit TSeedFile(const std::string& Text)
      : Path(fs::temp_directory_path() / ("orvo-seed-list-" + std::to_string(getpid()) + ".txt")) {
    // Binary mode keeps the \r\n line ends as written. The stream is a temporary, closed at the
    // end of this statement, so the text is on disk before the parser opens it.
    std::ofstream(Path, std::ios::binary) << Text;
  }
  ~TSeedFile() { fs::remove(Path); }
  fs::path Path;
};

TEST(SeedList, AFileHoldsOneSeedALineWithBlankLinesAndComments) {
  {
    // Mixes both line ends, blank lines, spaces and tabs around a seed, and indented comments;
    // 7001 stands only inside a comment and must not appear.
    TSeedFile F(
        "# seeds nobody here has used\r\n7000\r\n\r\n  7003\t\r\n# 7001 left out\r\n"
        "\t# indented comment\n42\n4294967295");  // no line end after the last one
    EXPECT_EQ(ParseRunOptions({"--sweep", "--seed-list", F.Path.string()}).Seeds,
              (std::vector<uint32_t>{7000, 7003, 42, 4294967295u}));
  }
  // Must be built just as TSeedFile builds its path, since the expected messages quote it.
  const std::string Name =
      "--seed-list \"" +
      (fs::temp_directory_path() / ("orvo-seed-list-" + std::to_string(getpid()) + ".txt"))
          .string() +
      "\"";
  const struct {
    const char* Text;
    std::string Message;
  } Refused[] = {
      {"7000\n7001\n7000\n", Name + " names seed 7000 twice (line 1 and line 3)"},
      {"7000\n70x1\n", Name + ", line 2: \"70x1\" is not a seed, a whole number in 0..4294967295"},
      {"7000\n7001-7003\n", Name + ", line 2: \"7001-7003\" is not a seed, a whole number in "
                                   "0..4294967295"},
      {"7000 # slow\n", Name + ", line 1: \"7000 # slow\" is not a seed, a whole number in "
                               "0..4294967295"},
      {"1\n\n4294967296\n", Name + ", line 3: seed 4294967296 is outside 0..4294967295"},
      {"# only a comment\n\n", Name + " holds no seed"},
      {"", Name + " holds no seed"},
  };
  for (const auto& R : Refused) {
    TSeedFile F(R.Text);
    EXPECT_EQ(Refusal({"--sweep", "--seed-list", F.Path.string()}), R.Message) << R.Text;
  }
  std::string Many;
  // 0 to 10000 inclusive makes 10001 seeds, one over the limit.
  for (int s = 0; s <= 10000; ++s) Many += std::to_string(s) + "\n";
  TSeedFile F(Many);
  EXPECT_EQ(
      Refusal({"--sweep", "--seed-list", F.Path.string()}),
      Name + " names more than 10000 seeds; a sweep runs at most 10000 seeds a configuration");
  // The file still holds too many seeds, yet the clash of the two options is what gets reported.
  EXPECT_EQ(Refusal({"--sweep", "--seeds", "3", "--seed-list", F.Path.string()}),
            "--seeds and --seed-list both give the sweep's seeds; give one of them");
  EXPECT_EQ(Refusal({"--sweep", "--seed-list", "/nonexistent/seeds.txt"}),
            "--seed-list \"/nonexistent/seeds.txt\": No such file or directory");
  EXPECT_EQ(Refusal({"--sweep", "--seed-list", fs::temp_directory_path().string()}),
            "--seed-list \"" + fs::temp_directory_path().string() + "\": not a regular file");
}

// A sweep over a list runs exactly its seeds: each row and each log carries one of them.
TEST(SeedList, ASweepOverAListHasARowForEachOfItsSeeds) {
  TSweepFolder Folder("seed-list");
  TSweepSetup Setup;
  Setup.Program = StandInProgram();
  // Up to four runs may overlap, so the row order checked below must not depend on which finishes
  // first.
  Setup.Parallelism = 4;
  // Reports no memory figure, whatever the machine has.
  Setup.AvailableMemory = [] { return std::optional<uint64_t>(); };
  const TRunOptions O =
      ParseRunOptions({"--sweep", "--speeds", "1", "--wagons-list", "1,7", "--seeds",
                       "7000-7001,3,4294967295", "--tables", Folder.Path.string()});
  std::ostringstream Out, Err;
  EXPECT_EQ(RunSweep(O, Setup, Out, Err), kExitOk) << Out.str() << Err.str();
  std::vector<std::string> Got;
  std::istringstream In(ReadFile(Folder.Path / "sweep.tsv"));
  std::string Line;
  // Skips the header line.
  std::getline(In, Line);
  while (std::getline(In, Line)) {
    const std::vector<std::string> F = RowFields(Line);
    // Fields 1 and 2 are the wagon count and the seed, which also form the log's name: wagons 7
    // and seed 3 give v1-w7-s3.txt.
    Got.push_back(F[1] + "/" + F[2]);
    EXPECT_TRUE(fs::exists(Folder.Path / "sweep-logs" / ("v1-w" + F[1] + "-s" + F[2] + ".txt")));
  }
  // Two wagon counts times four seeds make eight rows, with the seeds in the order given,
  // unsorted, within each wagon count.
  EXPECT_EQ(Got, (std::vector<std::string>{"1/7000", "1/7001", "1/3", "1/4294967295", "7/7000",
                                           "7/7001", "7/3", "7/4294967295"}));
}

}  // namespace
}  // namespace orvo
