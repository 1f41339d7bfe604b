/*
 * Checks the delta list and the axle table against exact values and exact file bytes. The list is
 * edited, turned into running sums and back, exchanged with the motion table, and saved and loaded
 * as binary and text, including damaged, oversized and special files. The axle table is written to
 * a text file and into a grid of cells. File tests share a fixture that gives them one temporary
 * path, which they fill with raw bytes or read back unchanged, so a different rounding, line end
 * or column order makes them fail.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/owned_list.h"
#include "train_fixtures.h"
#include "wagons/delta_list.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side from using the same file.
    File = fs::temp_directory_path() / ("orvo-axles-" + std::to_string(::getpid()) + ".txt");
  }
  // Removing a path that does not exist is no error, so a test may delete the file itself.
  void TearDown() override { fs::remove(File); }
  std::string Bytes() const {
    std::ifstream In(File, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  // The temporary stream closes at the end of the statement, so the bytes are written before the
  // next line loads them. Earlier content is replaced.
  void Write(const std::string& Bytes) const { std::ofstream(File, std::ios::binary) << Bytes; }
  std::string Name() const { return File.string(); }
  fs::path File;
};

std::vector<double> Values(const TDeltaList& L) {
  std::vector<double> V;
  for (int i = 0; i < L.Count(); ++i) V.push_back(L.Get(i));
  return V;
}

TEST(DeltaList, EditingAndTheMotionTable) {
  TDeltaList L;
  EXPECT_EQ(L.Add(1.5), 0);
  EXPECT_EQ(L.Add(4), 1);
  L.Insert(0, -2);
  // Index 3 equals the count at this point, so the insert appends.
  L.Insert(3, 8);
  L.Put(1, 2.5);
  EXPECT_EQ(Values(L), (std::vector<double>{-2, 2.5, 4, 8}));
  // With four entries, 5 lies past the end even for an insert, and 4 is already too high for Get.
  EXPECT_THROW(L.Insert(5, 0), EListError);
  EXPECT_THROW(L.Get(4), EListError);
  EXPECT_THROW(L.Put(-1, 0), EListError);

  // Running sums: -2, then -2 + 2.5 = 0.5, 0.5 + 4 = 4.5 and 4.5 + 8 = 12.5. DiscretizeTime takes
  // the differences again and leaves the first value alone. All these numbers are exact in binary,
  // so plain equality works.
  L.GenerateTimeRoad();
  EXPECT_EQ(Values(L), (std::vector<double>{-2, 0.5, 4.5, 12.5}));
  L.DiscretizeTime();
  EXPECT_EQ(Values(L), (std::vector<double>{-2, 2.5, 4, 8}));
  TDeltaList Empty;
  Empty.GenerateTimeRoad();
  Empty.DiscretizeTime();
  EXPECT_EQ(Empty.Count(), 0);

  TKadrInfoArray KI;
  KI.ki.resize(2, TKadrInfo{.Delta = 7, .Used = true, .ErrorBetweenFrames = 3, .Index = 9});
  KI.realcount = 0;  // no entries announced: the old ones are overwritten in place
  L.AssignTo(KI);
  ASSERT_EQ(KI.realcount, 4);
  ASSERT_EQ(KI.ki.size(), 4u);
  EXPECT_EQ(KI.ki[1].Delta, 2.5);
  EXPECT_FALSE(KI.ki[1].Used);
  EXPECT_EQ(KI.ki[1].Index, 1);
  EXPECT_EQ(KI.ki[1].ErrorBetweenFrames, 3.0);  // left as it was
  EXPECT_EQ(KI.ki[3].ErrorBetweenFrames, 0.0);
  KI.ki[0].ErrorBetweenFrames = 5;
  L.AssignTo(KI);  // realcount 4: emptied first
  EXPECT_EQ(KI.ki[0].ErrorBetweenFrames, 0.0);

  // The table still holds four entries, but realcount limits the read to three. The 99 added
  // beforehand must vanish, as Assign replaces the content.
  KI.realcount = 3;
  TDeltaList FromTable, Copy;
  FromTable.Add(99);
  FromTable.Assign(KI);
  EXPECT_EQ(Values(FromTable), (std::vector<double>{-2, 2.5, 4}));
  Copy.Assign(L);
  EXPECT_EQ(Values(Copy), Values(L));
  // Announces five entries where the table has four, which must be refused.
  KI.realcount = 5;
  EXPECT_THROW(FromTable.Assign(KI), EListError);
}

TEST_F(FileTest, DeltaListBinaryFile) {
  TDeltaList L;
  L.SaveAsBinary(Name());
  // An empty list is just its four-byte count.
  EXPECT_EQ(Bytes(), std::string(4, '\0'));
  L.Add(99);
  L.LoadFromBinaryFile(Name());
  EXPECT_EQ(L.Count(), 0);

  L.Add(1.0);
  L.Add(-0.1);
  L.SaveAsBinary(Name());
  const std::string B = Bytes();
  // Four bytes of count and two doubles of eight bytes each.
  ASSERT_EQ(B.size(), 20u);
  EXPECT_EQ(B.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(B.substr(4, 8), std::string("\x00\x00\x00\x00\x00\x00\xf0\x3f", 8));  // 1.0
  TDeltaList Back;
  Back.LoadFromBinaryFile(Name());
  ASSERT_EQ(Back.Count(), 2);
  // Comparing bits shows that -0.1, which has no exact binary form, comes back without any
  // rounding.
  EXPECT_EQ(std::bit_cast<uint64_t>(Back.Get(1)), std::bit_cast<uint64_t>(-0.1));

  Write(B.substr(0, 19));  // one byte of the last value missing
  Back.Add(5);
  EXPECT_THROW(Back.LoadFromBinaryFile(Name()), EDeltaListError);
  // A failed load leaves the list empty: neither the old 5 nor the one complete value from the
  // file remains.
  EXPECT_EQ(Back.Count(), 0);
  Write(std::string("\xff\xff\xff\xff", 4));  // count -1
  EXPECT_THROW(Back.LoadFromBinaryFile(Name()), EDeltaListError);
  // Two bytes are too few even for the count.
  Write("ab");
  EXPECT_THROW(Back.LoadFromBinaryFile(Name()), EDeltaListError);
  EXPECT_THROW(Back.LoadFromBinaryFile(Name() + ".missing"), EDeltaListError);
  EXPECT_EQ(Back.Count(), 0);
}

TEST_F(FileTest, DeltaListTextFile) {
  TDeltaList L;
  for (double V : {0.0, 7.0, -12.345, 1.005}) L.Add(V);
  L.SaveAsTxt(Name());
  // Rounding follows the stored double: 12.345 is held slightly above the half and gives 12.35,
  // 1.005 slightly below and gives 1.00.
  EXPECT_EQ(Bytes(), "0.00\r\n7.00\r\n-12.35\r\n1.00\r\n");

  Write("1.5\r\n -2 \n");
  TDeltaList Three;
  for (double V : {1, 2, 3}) Three.Add(V);
  Three.LoadFromTxtFile(Name());
  // Text loading appends to the list, where binary loading replaces it. Spaces around a number and
  // a bare line feed are accepted.
  EXPECT_EQ(Values(Three), (std::vector<double>{1, 2, 3, 1.5, -2}));

  Write("4.25\r\n+3\r\n1,5\r\n8\r\n");
  try {
    Three.LoadFromTxtFile(Name());
    // Reached only if nothing was thrown. The try block is there because the message is checked
    // too.
    ADD_FAILURE();
  } catch (const EDeltaListError& E) {
    EXPECT_NE(std::string(E.what()).find(Name() + ", line 3: \"1,5\" is not a number"),
              std::string::npos)
        << E.what();
  }
  // Five values from before plus 4.25 and +3; the 8 after the bad line is not read.
  EXPECT_EQ(Three.Count(), 7);  // the values before the bad line stay
  EXPECT_EQ(Three.Get(6), 3.0);
}

TEST_F(FileTest, DeltaFilesAreReadBoundedAndQuoteLittle) {
  // A bad line of ten million digits, of which the message may quote just the first 40.
  Write("1.5\r\n" + std::string(10'000'000, '7') + "x\r\n");
  TDeltaList L;
  try {
    L.LoadFromTxtFile(Name());
    ADD_FAILURE();
  } catch (const EDeltaListError& E) {
    const std::string What = E.what();
    EXPECT_NE(What.find(", line 2: \"" + std::string(40, '7') + "\"... is not a number"),
              std::string::npos)
        << What.substr(0, 200);
    EXPECT_LT(What.size(), 200u);
  }
  EXPECT_EQ(L.Count(), 1);

  Write("");
  // Makes the file one byte too large without writing that much data from the test.
  fs::resize_file(File, kMaxDeltaFileBytes + 1);
  for (auto Load : {&TDeltaList::LoadFromBinaryFile, &TDeltaList::LoadFromTxtFile}) {
    try {
      (L.*Load)(Name());
      ADD_FAILURE();
    } catch (const EDeltaListError& E) {
      EXPECT_EQ(std::string(E.what()),
                "Cannot read the delta file " + Name() + ": larger than 64 MiB");
    }
  }
  // The old file has to go first, since mkfifo fails on an existing path.
  fs::remove(File);
  ASSERT_EQ(::mkfifo(File.c_str(), 0600), 0);
  // An ordinary open for reading would wait on a pipe that has no writer, so the loaders must
  // refuse it without blocking.
  for (auto Load : {&TDeltaList::LoadFromBinaryFile, &TDeltaList::LoadFromTxtFile})
    EXPECT_THROW((L.*Load)(Name()), EDeltaListError);
}

TEST_F(FileTest, AxleTableFile) {
  const TIdWagArray Ideal;
  TSearch Empty;
  Empty.SaveKToTxtFile(Name(), Ideal);
  const std::string Header =
      "\xCA\xEE\xF0\xE5\xEB\xEB\xFF\xF6\xE8\xFF \xF1 \xE8\xE4\xE5\xE0\xEB\xFC\xED\xFB\xEC = ";
  const std::string Columns =
      "kadr\tstart\tstop\tdelta\tDeltaMM\tIdeal\twag\twagtype\twtypeDB\taxl\tcount\terr\r\n";
  EXPECT_EQ(Bytes(), Header + "0.00\r\n" + Columns);

  auto S = test::SequenceWithGaps({12.5, 13.5});
  S->K[0].delta_mm = 193.75, S->K[0].IdealLength = 2.5;
  S->K[0].wag = 1, S->K[0].wag_type = 4, S->K[0].wag_typeDB = 10, S->K[0].axl = 1;
  S->K[0].axl_count = 4, S->K[0].Dmin = 0.125;
  // The table writes wag_type plus one, so -1 appears as 0 and 4 as 5, while wag_typeDB is written
  // as it is.
  S->K[1].wag_type = -1, S->K[1].wag_typeDB = -1, S->K[1].Dmin = 1e20;
  S->SaveKToTxtFile(Name(), Ideal);
  // Exact halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14, an ideal length of 2.5
  // gives 2 and 0.125 gives 0.12. The huge error is written out in full, without an exponent.
  EXPECT_EQ(Bytes(), Header + "0.00\r\n" + Columns +
                         "10\t7\t13 \t12\t194\t2\t1\t5\t10\t1\t4\t0.12\r\n"
                         "20\t17\t23 \t14\t0\t0\t0\t0\t-1\t0\t0\t100000000000000000000.00\r\n"
                         "30\t27\t33 \t0\t0\t0\t0\t1\t0\t0\t0\t0.00\r\n");
}

TEST(AxleGrid, CellsOfTheEntries) {
  auto S = test::SequenceWithGaps({10, 20});
  S->K[0].axl = 1, S->K[0].wag = 3, S->K[0].Dmin = 4999.9, S->K[0].wag_type = 2;
  S->K[0].delta_mm = 2.5;
  // An error of 5000 is shown as infinity, while 4999.9 just below it is still a number.
  S->K[1].Dmin = 5000.0, S->K[1].delta_mm = 3.5;
  S->K[2].Dmin = 0.0125;
  // Starts with more rows than needed and uneven widths, so the fill has to both cut and extend
  // the grid.
  TTextTable Grid = {
      {"a", "b", "c", "d"}, {"1", "2", "3", "4", "5", "6", "7"}, {"x"}, {"y"}, {"z"}, {"w"}};
  int Selected = 0;
  S->FillTGrid(Grid, Selected);
  // Delta comes from delta_mm, not from the gaps of 10 and 20 frames: 2.5 gives 2 and 3.5 gives 4.
  // Unlike in the file, the type is shown without adding one.
  const TTextTable Expected = {
      {"№кадра", "№оси", "№ваг", "Ошибка", "Тип", "Delta"},
      {"10", "1", "3", "4999.900", "2", "2"},
      {"20", "0", "0", "infinity", "0", "4"},
      {"30", "0", "0", "0.013", "0", "0"},
  };
  EXPECT_EQ(Grid, Expected);
  // The selection moves from the heading row to the first entry.
  EXPECT_EQ(Selected, 1);

  TTextTable Small = {{"a", "b", "c", "d", "e", "f"}, {"1", "2", "3", "4", "5", "6"}};
  Selected = 7;
  // Without entries only the heading remains and the selection keeps its value.
  TSearch().FillTGrid(Small, Selected);
  EXPECT_EQ(Small, (TTextTable{{"№кадра", "№оси", "№ваг", "Ошибка", "Тип", "Delta"}}));
  EXPECT_EQ(Selected, 7);
}

}  // namespace
}  // namespace orvo
