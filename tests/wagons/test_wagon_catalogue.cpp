/*
 * Checks the wagon catalogue reader by writing raw bytes to a temporary file, reading them back
 * and comparing either the entries or the text of the error. One catalogue object serves all reads
 * within a test, so a count expected after a later read also shows that earlier entries are gone.
 * Failed reads are checked for what they leave behind as well as for their message. The last test
 * uses no temporary file: it reads the vag.dat beside the running executable, which must be there,
 * and compares it with a full list.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "diagnostics/executable_path.h"
#include "shell/working_folders.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time off each other's file.
    File = fs::temp_directory_path() / ("orvo-vag-" + std::to_string(::getpid()) + ".dat");
  }
  void TearDown() override { fs::remove(File); }
  // Writes the bytes as they stand and reads them into a fresh catalogue.
  bool Read(const std::string& Bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // the read. Binary mode keeps each \r\n and Windows-1251 byte unchanged.
    std::ofstream(File, std::ios::binary) << Bytes;
    return ReadWagonCatalogue(*Ideal, File.string());
  }
  std::string ErrorOf(const std::string& Bytes) {
    try {
      Read(Bytes);
    } catch (const EWagonCatalogueError& E) {
      return E.what();
    }
    // Matches none of the expected messages, so a read that wrongly succeeds fails the caller's
    // comparison.
    return "no error";
  }
  fs::path File;
  std::unique_ptr<TIdWagArray> Ideal = std::make_unique<TIdWagArray>();
};

TEST_F(CatalogueTest, ReadsEntriesNamesAnglesAndTheLargestDistance) {
  EXPECT_TRUE(
      Read("7 4 0 1891 1860 11392 1860 1891 # virtual   \r\n"
           "2\t4 10 2560 2400 2560 2400 2560\r\n"
           "3 2 20 1000 5000\r\n"
           "   500 # \t  twelve-axle transporter with a long name  \r\n"
           "4 0 0 700 #\xcf\xee\xeb\xf3\xe2\xe0\xe3\xee\xed\n"));
  ASSERT_EQ(Ideal->Count, 4);
  const TIdWag& A = Ideal->Items[0];
  EXPECT_EQ(A.Id, 1);  // by position, not by the line's own number 7
  EXPECT_EQ(A.Count, 4);
  EXPECT_EQ(A.wag_type, 0);
  // Max is the index of the largest distance: 11392 stands at Delta[2].
  EXPECT_EQ(A.Max, 2);
  EXPECT_EQ(A.Delta[0], 1891);
  EXPECT_EQ(A.Delta[4], 1891);
  // A wagon of n axles has n + 1 distances, here Delta[0] to Delta[4]; the slots after them stay
  // zero.
  EXPECT_EQ(A.Delta[5], 0.0);
  // angle[k] is the arctangent of Delta[k + 1] / Delta[k] in degrees: 1860 / 1891 gives about
  // 44.5. The last distance has no follower, so its angle stays 0.
  EXPECT_EQ(A.angle[0], std::atan(1860.0 / 1891) * 57.29577951308232);
  EXPECT_EQ(A.angle[1], std::atan(11392.0 / 1860) * 57.29577951308232);
  EXPECT_EQ(A.angle[3], std::atan(1891.0 / 1860) * 57.29577951308232);
  EXPECT_EQ(A.angle[4], 0.0);
  EXPECT_EQ(A.Name, "virtual");

  const TIdWag& B = Ideal->Items[1];
  EXPECT_EQ(B.Id, 2);
  EXPECT_EQ(B.wag_type, 10);
  EXPECT_EQ(B.Max, 0);  // equal largest distances: the first
  EXPECT_EQ(B.Name, "");

  const TIdWag& C = Ideal->Items[2];  // numbers continue on the next line; its name is taken there
  EXPECT_EQ(C.Count, 2);
  EXPECT_EQ(C.Delta[2], 500);
  EXPECT_EQ(C.Max, 1);
  EXPECT_EQ(C.Name, "twelve-axle transporter with a l");  // cut to 32 characters
  EXPECT_EQ(C.Name.size(), 32u);

  // Zero axles still take one distance, here 700, and the name may follow the # without a space.
  const TIdWag& D = Ideal->Items[3];
  EXPECT_EQ(D.Count, 0);
  EXPECT_EQ(D.Name, "Полувагон");  // Windows-1251 in the file
}

TEST_F(CatalogueTest, EmptyFilesAndATrailingBlankLine) {
  EXPECT_TRUE(Read(""));
  EXPECT_EQ(Ideal->Count, 0);
  // The line end after an entry adds nothing, but the blank line after it becomes an entry of its
  // own, numbered 2 and empty.
  EXPECT_TRUE(Read("1 4 0 1 2 3 4 5\r\n\r\n"));
  ASSERT_EQ(Ideal->Count, 2);
  const TIdWag& Extra = Ideal->Items[1];
  EXPECT_EQ(Extra.Id, 2);
  EXPECT_EQ(Extra.Count, 0);
  EXPECT_EQ(Extra.wag_type, 0);
  EXPECT_EQ(Extra.Delta[0], 0.0);
  EXPECT_EQ(Extra.Name, "");
  EXPECT_TRUE(Read("1 4 0 1 2 3 4 5"));  // no line end at the end
  EXPECT_EQ(Ideal->Count, 1);
}

// The reader takes an empty file as it stands; a counting run refuses a catalogue that holds no
// wagon type, naming the file, instead of rejecting every train without a word.
TEST_F(CatalogueTest, ACountingRunRefusesACatalogueWithoutAWagonType) {
  // An entry with at least one axle decides the outcome; blank lines and the placeholder do not
  // count as a wagon type.
  struct TCase {
    const char* Bytes;
    bool Refused;
  } Cases[] = {
      {"", true},
      {"\r\n\r\n", true},
      {"0 0 0 0 # (no type)\r\n", true},
      {"0 0 0 0 # (no type)\r\n1 2 0 10 20 30 # two axles\r\n", false},
      {"1 1 0 10 20\r\n\r\n", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(C.Bytes)));
    std::ofstream(File, std::ios::binary) << C.Bytes;
    // The plain reader must accept every case first, which shows that the refusal comes from the
    // counting variant.
    ASSERT_TRUE(ReadWagonCatalogue(*Ideal, File.string()));
    try {
      ReadCatalogueForCounting(*Ideal, File.string());
      EXPECT_FALSE(C.Refused) << "no error";
    } catch (const EWagonCatalogueError& E) {
      EXPECT_TRUE(C.Refused) << E.what();
      EXPECT_EQ(std::string(E.what()), "Wagon catalogue " + File.string() + ": no wagon type");
    }
  }
}

TEST_F(CatalogueTest, BrokenFilesNameTheFileAndTheLine) {
  const std::string Two = "1 4 0 1 2 3 4 5\r\n2 4 0 1 2 3 4 5\r\n";
  struct TCase {
    std::string Bytes;
    std::string Expected;
    // Entries completed before the broken one, which stay in the catalogue after the error.
    int Kept;
  };
  const TCase Cases[] = {
      {Two + "3 4 0 1 2x 3 4 5\r\n", "line 3: \"2x\" is not a valid integer", 2},
      {Two + "3 4 0 1 2 3 4 5#name\r\n", "line 3: \"5#name\" is not a valid integer", 2},
      {"1 4 0 1 2 3 4 5\n\n2 13 0 1\n", "line 3: axle count 13 outside 0..12", 1},
      {"1 -2 0 1\n", "line 1: axle count -2 outside 0..12", 0},
      {Two + "3 4 0\r\n 1 0 3 4 5\r\n", "line 3: distance 1 is 0", 2},
      {"1 4 0 1 2 3 4 99999999999\n", "line 1: \"99999999999\" is not a valid integer", 0},
  };
  for (const TCase& C : Cases) {
    const std::string What = ErrorOf(C.Bytes);
    EXPECT_NE(What.find(File.string()), std::string::npos) << What;
    EXPECT_NE(What.find(C.Expected), std::string::npos) << What;
    EXPECT_EQ(Ideal->Count, C.Kept) << C.Expected;
  }
  const std::string Missing = (File.string() + ".missing");
  try {
    ReadWagonCatalogue(*Ideal, Missing);
    ADD_FAILURE();
  } catch (const EWagonCatalogueError& E) {
    EXPECT_NE(std::string(E.what()).find(Missing), std::string::npos) << E.what();
  }
  EXPECT_THROW(ReadWagonCatalogue(*Ideal, fs::temp_directory_path().string()),
               EWagonCatalogueError);
}

// A hostile catalogue: a FIFO in its place, a huge file, a huge number. Each is a clear error
// naming the file, none hangs, and no message quotes more than 40 characters of the file.
TEST_F(CatalogueTest, HostileFilesAreRefusedBoundedAndQuickly) {
  // Half a million digits stay below the size limit, so the failure comes from parsing the number
  // and not from the file's length.
  const std::string Huge = "1 4 0 " + std::string(500'000, '9') + " 2 3 4 5\n";
  std::string What = ErrorOf(Huge);
  EXPECT_NE(What.find("line 1: \"" + std::string(40, '9') + "\"... is not a valid integer"),
            std::string::npos)
      << What.substr(0, 200);
  EXPECT_LT(What.size(), 200u);

  // One byte over the limit, and only spaces, so nothing but the size can be refused.
  What = ErrorOf(std::string(kMaxWagonCatalogueBytes + 1, ' '));
  EXPECT_EQ(What, "Cannot read the wagon catalogue " + File.string() + ": larger than 1 MiB");
  EXPECT_EQ(Ideal->Count, 0);

  // mkfifo fails on an existing path, so the file of the previous step has to go first.
  fs::remove(File);
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait forever.
  ASSERT_EQ(::mkfifo(File.c_str(), 0600), 0);
  try {
    ReadWagonCatalogue(*Ideal, File.string());
    ADD_FAILURE();
  } catch (const EWagonCatalogueError& E) {
    EXPECT_EQ(std::string(E.what()),
              "Cannot read the wagon catalogue " + File.string() + ": not a regular file");
  }
}

TEST_F(CatalogueTest, AtMost512Entries) {
  std::string Lines;
  for (int i = 0; i < 512; ++i) Lines += std::to_string(i + 1) + " 2 0 10 20 30\r\n";
  // Blank lines after entry 512 are accepted and add nothing; only a further line with content, as
  // below, is one too many.
  EXPECT_TRUE(Read(Lines + "\r\n  \r\n"));
  EXPECT_EQ(Ideal->Count, 512);
  EXPECT_EQ(Ideal->Items[511].Id, 512);
  const std::string What = ErrorOf(Lines + "513 2 0 10 20 30\r\n");
  EXPECT_NE(What.find("line 513: more than 512 wagon types"), std::string::npos) << What;
  EXPECT_EQ(Ideal->Count, 512);
}

TEST(ShippedCatalogue, HoldsTheListedTypesInOrderAfterTheNoTypePlaceholder) {
  const TTaskINI Saved = TaskINI;
  // The file name is built from the global TaskINI.Drive. The saved settings are put back before
  // the first check, so a failing check cannot leave the change to other tests.
  TaskINI.Drive = RunningExecutablePath().parent_path().string();
  const std::string Name = WagonCatalogueFileName();
  TaskINI = Saved;
  EXPECT_EQ(Name, RunningExecutablePath().parent_path().string() + "/vag.dat");
  auto Ideal = std::make_unique<TIdWagArray>();
  ASSERT_TRUE(ReadWagonCatalogue(*Ideal, Name));

  // Index 0 doubles as "no type" in the wagon marks, so it holds no wagon; the virtual train's
  // wagon (122, 120, 735, 120, 122 pixels at 15.5 mm a pixel) comes first among the real ones.
  struct TEntry {
    int Code;
    // Holds one distance more than the wagon has axles, so the expected axle count is the size
    // less one: 5 distances, 4 axles.
    std::vector<double> Delta;
    const char* Name;
  };
  const TEntry Listed[] = {
      {0, {0}, "(no type)"},
      {0, {1891, 1860, 11393, 1860, 1891}, "Virtual 4-axle wagon"},
      {0, {1710, 1850, 6800, 1850, 1710}, "Gondola 4-axle"},
      {0, {1440, 1850, 8150, 1850, 1440}, "Covered wagon 4-axle"},
      {0, {1185, 1850, 5950, 1850, 1185}, "Tank wagon 4-axle"},
      {0, {1185, 1850, 8650, 1850, 1185}, "Hopper wagon 4-axle"},
      {0, {1525, 1850, 7870, 1850, 1525}, "Flat wagon 4-axle"},
      {10, {2570, 2400, 14600, 2400, 2570}, "Passenger coach 4-axle"},
      {20, {1950, 2600, 12400, 2600, 1950}, "Electric train car 4-axle"},
      {0, {1480, 1750, 1750, 8370, 1750, 1750, 1480}, "6-axle freight wagon (approx.)"},
      {0, {1600, 1850, 1350, 1850, 7800, 1850, 1350, 1850, 1600}, "8-axle tank wagon (approx.)"},
  };
  // Stops the test on a different count, since the loop uses the same index for both lists.
  ASSERT_EQ(Ideal->Count, static_cast<int>(std::size(Listed)));  // no empty entry at the end
  for (int j = 0; j < Ideal->Count; ++j) {
    SCOPED_TRACE(j);
    const TIdWag& W = Ideal->Items[j];
    const TEntry& E = Listed[j];
    EXPECT_EQ(W.Id, j + 1);
    EXPECT_EQ(W.Count, static_cast<int>(E.Delta.size()) - 1);
    EXPECT_EQ(W.wag_type, E.Code);
    EXPECT_EQ(std::vector<double>(W.Delta.begin(), W.Delta.begin() + E.Delta.size()), E.Delta);
    EXPECT_EQ(W.Name, E.Name);
  }
  const double VirtualPixels[5] = {122, 120, 735, 120, 122};
  // The bound includes 0.5 because 735 * 15.5 is 11392.5 while the catalogue holds 11393; the
  // other products, 1891 and 1860, are exact.
  for (int k = 0; k < 5; ++k)
    EXPECT_LE(std::fabs(Ideal->Items[1].Delta[k] - VirtualPixels[k] * 15.5), 0.5) << k;
}

}  // namespace
}  // namespace orvo
