#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "diagnostics/executable_path.h"
#include "shell/working_folders.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File = fs::temp_directory_path() / ("orvo-vag-" + std::to_string(::getpid()) + ".dat");
  }
  void TearDown() override { fs::remove(File); }
  // Writes the bytes as they stand and reads them into a fresh catalogue.
  bool Read(const std::string& Bytes) {
    std::ofstream(File, std::ios::binary) << Bytes;
    return ReadWagonCatalogue(*Ideal, File.string());
  }
  std::string ErrorOf(const std::string& Bytes) {
    try {
      Read(Bytes);
    } catch (const EWagonCatalogueError& E) {
      return E.what();
    }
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
  EXPECT_EQ(A.Max, 2);
  EXPECT_EQ(A.Delta[0], 1891);
  EXPECT_EQ(A.Delta[4], 1891);
  EXPECT_EQ(A.Delta[5], 0.0);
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

  const TIdWag& D = Ideal->Items[3];
  EXPECT_EQ(D.Count, 0);
  EXPECT_EQ(D.Name, "Полувагон");  // Windows-1251 in the file
}

TEST_F(CatalogueTest, EmptyFilesAndATrailingBlankLine) {
  EXPECT_TRUE(Read(""));
  EXPECT_EQ(Ideal->Count, 0);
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

TEST_F(CatalogueTest, BrokenFilesNameTheFileAndTheLine) {
  const std::string Two = "1 4 0 1 2 3 4 5\r\n2 4 0 1 2 3 4 5\r\n";
  struct TCase {
    std::string Bytes;
    std::string Expected;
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
  const std::string Huge = "1 4 0 " + std::string(500'000, '9') + " 2 3 4 5\n";
  std::string What = ErrorOf(Huge);
  EXPECT_NE(What.find("line 1: \"" + std::string(40, '9') + "\"... is not a valid integer"),
            std::string::npos)
      << What.substr(0, 200);
  EXPECT_LT(What.size(), 200u);

  What = ErrorOf(std::string(kMaxWagonCatalogueBytes + 1, ' '));
  EXPECT_EQ(What, "Cannot read the wagon catalogue " + File.string() + ": larger than 1 MiB");
  EXPECT_EQ(Ideal->Count, 0);

  fs::remove(File);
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
  EXPECT_TRUE(Read(Lines + "\r\n  \r\n"));
  EXPECT_EQ(Ideal->Count, 512);
  EXPECT_EQ(Ideal->Items[511].Id, 512);
  const std::string What = ErrorOf(Lines + "513 2 0 10 20 30\r\n");
  EXPECT_NE(What.find("line 513: more than 512 wagon types"), std::string::npos) << What;
  EXPECT_EQ(Ideal->Count, 512);
}

TEST(ShippedCatalogue, HoldsTheVirtualWagonAndTheTypesTheCountingKnows) {
  const TTaskINI Saved = TaskINI;
  TaskINI.Drive = RunningExecutablePath().parent_path().string();
  const std::string Name = WagonCatalogueFileName();
  TaskINI = Saved;
  EXPECT_EQ(Name, RunningExecutablePath().parent_path().string() + "/vag.dat");
  auto Ideal = std::make_unique<TIdWagArray>();
  ASSERT_TRUE(ReadWagonCatalogue(*Ideal, Name));
  ASSERT_GE(Ideal->Count, 1);

  // The virtual train's wagon in pixels (122, 120, 735, 120, 122) at the recognition's scale:
  // a 930 mm wheel spans the nominal 60 pixels, 15.5 mm per pixel.
  const double Pixels[5] = {122, 120, 735, 120, 122};
  int Virtual = -1, Axles[13] = {}, Codes[3] = {};
  for (int j = 0; j < Ideal->Count; ++j) {
    const TIdWag& W = Ideal->Items[j];
    ASSERT_GE(W.Count, 4) << j;
    ++Axles[W.Count];
    for (int k = 0; k <= W.Count; ++k) EXPECT_GT(W.Delta[k], 0) << j;
    for (int c = 0; c < 3; ++c) Codes[c] += W.wag_type == 10 * c;
    bool Match = W.Count == 4;
    for (int k = 0; Match && k < 5; ++k) Match = std::fabs(W.Delta[k] - Pixels[k] * 15.5) <= 0.5;
    if (Match && Virtual < 0) Virtual = j;
  }
  EXPECT_EQ(Virtual, 0);  // listed first
  EXPECT_EQ(Ideal->Items[0].wag_type, 0);
  for (int n : {4, 6, 8, 12}) EXPECT_GE(Axles[n], 1) << n;
  for (int c = 0; c < 3; ++c) EXPECT_GE(Codes[c], 1) << c * 10;
}

}  // namespace
}  // namespace orvo
