/*
 * Checks that file and folder names follow from one start folder, and that numbers, names and
 * tables turn into exactly the expected text. The folder tests share global state:
 * InitWorkingFolders sets ExeFolder and TaskINI, so it must run before a name is built, and the
 * fixture does this for each test. The formatting tests compare against literals or against printf
 * itself, under a comma locale where one can be had. Printable names are checked by two helpers,
 * one validating UTF-8 and one undoing the escapes, so the tests need no second copy of the
 * escaping code.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "shell/grid_tables.h"
#include "shell/text_file.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF as it stands on disk, which the encoding test compares byte by byte. A
// file that cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Gives each test a fresh tree named after the process id, so test processes running side by side
// do not share it. TearDown removes the tree but leaves the global folders pointing into it; a
// test outside this fixture must not rely on them.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::temp_directory_path() / ("orvo-folders-" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "bench");
    InitWorkingFolders(Root / "bench");
  }
  void TearDown() override { fs::remove_all(Root); }
  fs::path Root;
};

TEST_F(FoldersTest, StartUpFixesTheFoldersAndCreatesThem) {
  const std::string E = (Root / "bench").string();
  // ExeFolder ends in a slash and TaskINI.Drive does not, though both name the same folder; code
  // that joins paths depends on the difference.
  EXPECT_EQ(ExeFolder, E + "/");
  EXPECT_EQ(TaskINI.Drive, E);
  EXPECT_EQ(TaskINI.AVI, E + "/AVI");
  EXPECT_EQ(TaskINI.DebData, E + "/DebData");
  EXPECT_EQ(TaskINI.Config, E + "/Config");
  EXPECT_TRUE(TaskINI.HTML.empty() && TaskINI.Archive.empty() && TaskINI.DB.empty() &&
              TaskINI.Share.empty());
  for (const char* Sub : {"AVI", "DebData", "DebData/test", "Config"})
    EXPECT_TRUE(fs::is_directory(Root / "bench" / Sub)) << Sub;
  // Existing folders are left unchanged.
  std::ofstream(Root / "bench" / "AVI" / "keep").put('x');
  // A second start over the same tree must succeed and must not empty the folders it finds.
  InitWorkingFolders(Root / "bench");
  EXPECT_TRUE(fs::exists(Root / "bench" / "AVI" / "keep"));
}

TEST_F(FoldersTest, FileNamesFollowTheVideoName) {
  const std::string E = (Root / "bench").string();
  const std::string Video = VideoFileName(0);
  EXPECT_EQ(Video, E + "/AVI/video0.avi");
  const std::string T = E + "/DebData/test/";
  EXPECT_EQ(DebDataFolder(), E + "/DebData/");
  EXPECT_EQ(TestFolder(), T);
  // Only the base name of the video survives: its folder AVI is exchanged for DebData/test and its
  // extension is dropped before a suffix is added.
  EXPECT_EQ(TestFileBase(Video), T + "video0");
  EXPECT_EQ(RecognitionLogFileName(Video), T + "video0.log");
  EXPECT_EQ(KFileName(Video), T + "video0K.txt");
  EXPECT_EQ(DeltaFileName(Video, 0), T + "video0.delta0.txt");
  EXPECT_EQ(PlatformFileName(Video, 3), T + "video0.platform3.txt");
  EXPECT_EQ(KadrsLogFileName(Video, 7, 8), T + "video0.Kadrs-7-8.log");
  // The numbers are joined by dashes with their signs kept, so -3 after a separator gives two
  // dashes in a row.
  EXPECT_EQ(PrnFileName(VideoFileName(1), 12, 50, -3, 280), T + "video1-12-50--3-280.prn");
  // The cut is by length, not by looking for a dot: "video0" has six characters and keeps two,
  // while ".avi" has just the four and leaves nothing.
  EXPECT_EQ(VideoBaseName("video0"), "vi");  // four characters are cut all the same
  EXPECT_EQ(VideoBaseName("/x/.avi"), "");
}

// Sets LC_NUMERIC to a locale whose decimal point is a comma: the system's German one, or, where
// none is installed, one compiled for this process from the C library's locale sources into a
// temporary folder (LOCPATH). Returns false when neither is possible.
bool SetCommaLocale() {
  // A successful setlocale has already switched the process, so the caller must restore LC_NUMERIC
  // after a true result.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) return true;
  const fs::path Dir = fs::temp_directory_path() / ("orvo-locale-" + std::to_string(::getpid()));
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  const std::string Command =
      "localedef -c -i de_DE -f UTF-8 '" + (Dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  bool Set = false;
  // LOCPATH must be set before setlocale looks for the compiled locale, and is dropped right after
  // so that later lookups search the system's folders again.
  if (std::system(Command.c_str()) == 0 && ::setenv("LOCPATH", Dir.c_str(), 1) == 0) {
    Set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;  // loaded now, kept in memory
    ::unsetenv("LOCPATH");
  }
  fs::remove_all(Dir);
  return Set;
}

TEST(TextFormat, DecimalPointIsADotWhateverTheLocale) {
  const char* Old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied into a string because later setlocale calls may overwrite the text the returned pointer
  // refers to.
  std::string Saved = Old ? Old : "C";
  const bool Comma = SetCommaLocale();
  if (Comma) {  // the locale really writes a comma, so the checks below mean something
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%.2f", 2.345);
    EXPECT_STREQ(Buffer, "2,35");
  }
  EXPECT_EQ(FormatF(2.345), "2.35");  // two decimals for the system's "%f"
  EXPECT_EQ(FormatG15(442), "442");
  EXPECT_EQ(FormatG15(442.5), "442.5");
  // The sum is 0.30000000000000004 as a double; fifteen significant digits round the tail away.
  EXPECT_EQ(FormatG15(0.1 + 0.2), "0.3");
  // 3.25 is an exact binary tie and goes to the even digit, 3.2, padded to four characters;
  // -1.5000 already fills its seven.
  EXPECT_EQ(Format("%4.1f|%7.4f", 3.25, -1.5), " 3.2|-1.5000");
  // The locale belongs to the whole process, so it is restored before the skip below, which leaves
  // the test.
  std::setlocale(LC_NUMERIC, Saved.c_str());
  if (!Comma)
    GTEST_SKIP() << "no comma locale could be set or compiled; checked under the C locale only";
}

// AppendFixed writes what printf writes, byte for byte: ties of the exact binary value to even
// (0.25, 0.125), values just beside a tie, -0.0 and negatives that round to it, integers, the
// widths the debug tables use, and values for printf itself (huge, infinite, not a number).
TEST(TextFormat, AppendFixedWritesWhatPrintfWrites) {
  std::vector<double> Values = {0.0,
                                -0.0,
                                0.25,
                                0.35,
                                -0.25,
                                0.125,
                                2.5,
                                -0.04,
                                -0.05,
                                0.05,
                                1e-300,
                                -1e-300,
                                7,
                                -7,
                                12345.5,
                                12345.25,
                                1e12,
                                123456789.125,
                                9.0e12,
                                9.1e12,
                                1e300,
                                -1e20,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min()};
  // The fixed seed lets a failure be repeated with the same build.
  std::mt19937_64 Rng(5);
  for (int i = 0; i < 20000; ++i) {
    // Shifting by 11 leaves 53 random bits, which a double holds exactly. Scaling by 2^-53 brings
    // them below 1, and the second exponent, -30 to 59, spreads the magnitudes up to just under
    // 2^59.
    const double Magnitude =
        std::ldexp(static_cast<double>(Rng() >> 11), -53 + static_cast<int>(Rng() % 90) - 30);
    Values.push_back(Rng() % 2 ? Magnitude : -Magnitude);
    // Eighths from -12500 to 12499.875 are exact in binary, so many are true ties, such as 0.25 at
    // one decimal or 0.125 at two.
    Values.push_back(static_cast<double>(static_cast<int64_t>(Rng() % 200000) - 100000) / 8);
    // Multiples of 0.05 up to 500, moved one representable step down or up. With 6 drawn, 0.35
    // lands just beside the point where one decimal turns from 0.3 to 0.4.
    Values.push_back(
        std::nextafter(static_cast<double>(Rng() % 10000) / 20 + 0.05, Rng() % 2 ? 0.0 : 1e9));
  }
  for (double Value : Values)
    for (auto [Width, Decimals] : {std::pair{3, 1}, {10, 1}, {4, 1}, {8, 2}, {0, 0}, {12, 3}}) {
      // Both strings start with the same character, so an AppendFixed that overwrote its target
      // instead of appending would show up.
      std::string Out = "x", Expected = "x";
      AppendFixed(Out, Value, Width, Decimals);
      Expected += Format("%*.*f", Width, Decimals, Value);
      ASSERT_EQ(Out, Expected) << Format("%.17g", Value) << " width " << Width << " decimals "
                               << Decimals;
    }
}

// Well-formed UTF-8 by the byte ranges of the Unicode standard's table 3-7.
bool WellFormedUtf8(const std::string& S) {
  // The narrowed second-byte ranges do the real work: after E0 and F0 they shut out overlong
  // forms, after ED the surrogates, after F4 whatever lies beyond U+10FFFF.
  const auto In = [](unsigned char B, int Lo, int Hi) { return B >= Lo && B <= Hi; };
  for (size_t i = 0; i < S.size();) {
    // Past the end a byte reads as 0, which is no continuation byte, so a sequence cut short fails
    // its range check without reading outside the string.
    const auto B = [&](size_t k) { return static_cast<unsigned char>(k < S.size() ? S[k] : 0); };
    size_t n = 0;
    if (B(i) <= 0x7F)
      n = 1;
    else if (In(B(i), 0xC2, 0xDF) && In(B(i + 1), 0x80, 0xBF))
      n = 2;
    else if (B(i) == 0xE0 && In(B(i + 1), 0xA0, 0xBF) && In(B(i + 2), 0x80, 0xBF))
      n = 3;
    else if ((In(B(i), 0xE1, 0xEC) || In(B(i), 0xEE, 0xEF)) && In(B(i + 1), 0x80, 0xBF) &&
             In(B(i + 2), 0x80, 0xBF))
      n = 3;
    else if (B(i) == 0xED && In(B(i + 1), 0x80, 0x9F) && In(B(i + 2), 0x80, 0xBF))
      n = 3;
    else if (B(i) == 0xF0 && In(B(i + 1), 0x90, 0xBF) && In(B(i + 2), 0x80, 0xBF) &&
             In(B(i + 3), 0x80, 0xBF))
      n = 4;
    else if (In(B(i), 0xF1, 0xF3) && In(B(i + 1), 0x80, 0xBF) && In(B(i + 2), 0x80, 0xBF) &&
             In(B(i + 3), 0x80, 0xBF))
      n = 4;
    else if (B(i) == 0xF4 && In(B(i + 1), 0x80, 0x8F) && In(B(i + 2), 0x80, 0xBF) &&
             In(B(i + 3), 0x80, 0xBF))
      n = 4;
    else
      return false;
    i += n;
  }
  return true;
}

// The escapes read back: "\\", "\xHH" a byte, "\u00HH" the UTF-8 of U+00HH.
std::string Unescaped(const std::string& S) {
  // Reading back is unambiguous because a backslash in the name is itself doubled. Expects
  // complete escapes, as PrintableName should write them.
  std::string Out;
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] != '\\') {
      Out += S[i];
    } else if (S[i + 1] == '\\') {
      Out += '\\', ++i;
    } else if (S[i + 1] == 'x') {
      // The escape has four characters: three are skipped here and the fourth by the loop.
      Out += static_cast<char>(std::stoi(S.substr(i + 2, 2), nullptr, 16)), i += 3;
    } else {
      const int C = std::stoi(S.substr(i + 2, 4), nullptr, 16);
      // Two bytes are enough for U+0080 to U+00FF. For 9b, the upper bits give C2 and the lower
      // six give 9B.
      Out += static_cast<char>(0xC0 | (C >> 6)), Out += static_cast<char>(0x80 | (C & 0x3F));
      i += 5;
    }
  }
  return Out;
}

TEST(TextFormat, PrintableNameLeavesNoByteThatActsOnATerminal) {
  const struct {
    std::string Name, Shown;
  } Cases[] = {
      {"frames/L-00042.png", "frames/L-00042.png"},
      {"\xD0\xBF\xD0\xBE\xD0\xB5\xD0\xB7\xD0\xB4/run.json",
       "\xD0\xBF\xD0\xBE\xD0\xB5\xD0\xB7\xD0\xB4/run.json"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tnew\nline\r\x7f", "tab\\x09new\\x0aline\\x0d\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\xC2\x9B"
       "2J csi, \xC2\x85 nel, \xC2\xA0 nbsp",
       "\\u009b2J csi, \\u0085 nel, \xC2\xA0 nbsp"},
      {"\xC0\xAF overlong, \xED\xA0\x80 surrogate",
       "\\xc0\\xaf overlong, \\xed\\xa0\\x80 surrogate"},
      {"\xF4\x90\x80\x80 beyond, \xF0\x9F\x98\x80 emoji",
       "\\xf4\\x90\\x80\\x80 beyond, \xF0\x9F\x98\x80 emoji"},
      {"cut \xE2\x82", "cut \\xe2\\x82"},
      {"\x80\xBF\xFE\xFF", "\\x80\\xbf\\xfe\\xff"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(PrintableName(C.Name), C.Shown) << C.Shown;
    EXPECT_EQ(PrintableName(std::filesystem::path(C.Name)), C.Shown);
  }
  // Every string of up to two bytes and many longer ones: well-formed UTF-8 without a C0, DEL
  // or C1 control, and read back to the same bytes.
  std::vector<std::string> Names;
  // The value -1 for b stands for no second byte, which gives 256 names of one byte and 65536 of
  // two.
  for (int a = 0; a < 256; ++a)
    for (int b = -1; b < 256; ++b)
      Names.push_back(b < 0 ? std::string(1, char(a)) : std::string{char(a), char(b)});
  std::mt19937 Rng(26);
  for (int i = 0; i < 50000; ++i) {
    std::string S(1 + Rng() % 6, ' ');
    // Three bytes in four come from 80 to FF, so multi-byte sequences, whole and broken, turn up
    // far more often than with evenly drawn bytes.
    for (char& Ch : S) Ch = static_cast<char>(Rng() % 4 ? 0x80 + Rng() % 0x80 : Rng() % 256);
    Names.push_back(S);
  }
  for (const std::string& Name : Names) {
    const std::string Shown = PrintableName(Name);
    // Must come before the byte checks: once the text is well formed, a C2 is sure to have a byte
    // after it, and the look at i + 1 below stays inside the string.
    ASSERT_TRUE(WellFormedUtf8(Shown)) << Shown;
    for (size_t i = 0; i < Shown.size(); ++i) {
      const auto B = static_cast<unsigned char>(Shown[i]);
      ASSERT_TRUE(B >= 0x20 && B != 0x7F) << Shown;
      // In well-formed text C2 followed by 80 to 9F is exactly a C1 control; from A0 on, as with
      // the no-break space, the character may stay.
      ASSERT_FALSE(B == 0xC2 && static_cast<unsigned char>(Shown[i + 1]) < 0xA0) << Shown;
    }
    // Equality after unescaping also proves that no two of these names are shown alike.
    ASSERT_EQ(Unescaped(Shown), Name) << Shown;
  }
}

TEST(TextFile, CyrillicGoesOutInWindows1251WithCrLf) {
  const fs::path P = fs::temp_directory_path() / ("orvo-cp1251-" + std::to_string(::getpid()));
  WriteTextLines(P, {"Т wheel №", "abc"});
  AppendTextLine(P, "Ёё");
  // Each line, the last included, ends in CR LF, so the appended one starts cleanly. Ё and ё are
  // worth their own check: A8 and B8 lie outside the block C0 to FF that holds the other Russian
  // letters.
  EXPECT_EQ(ReadBytes(P), "\xD2 wheel \xB9\r\nabc\r\n\xA8\xB8\r\n");
  EXPECT_EQ(Cp1251ToUtf8("\xD2\xE5\xF1\xF2"), "Тест");
  fs::remove(P);
  // The writer does not create a missing parent folder; it throws.
  EXPECT_THROW(WriteTextLines("/nonexistent-folder/x.txt", {"a"}), std::runtime_error);
}

TEST(GridTables, WheelGridCellsAsTheWindowShowsThem) {
  TWheelData A;
  A.Frame = 12, A.axel = 2, A.car = 3, A.X = 442, A.R = 30.25, A.Y = 159.25;
  A.WheelTemp = 12.5, A.BuksaTemp = 13.5;
  TWheelData B;
  B.X = 0.1, B.R = 30, B.Y = 160;
  TTextTable T = WheelGridTable(std::vector<TWheelData>{A, B});
  ASSERT_EQ(T.size(), 3u);
  EXPECT_EQ(T[0], (std::vector<std::string>{"№", "Frame", "№ wheel", "№ wag", "X", "D",
                                            "\u0422 wheel", "\u0422 box", "Rail"}));
  // Halves go to the even number: 12.5 shows as 12 and 13.5 as 14. D fits twice R, 60.5 shown as
  // 60, and Rail fits Y plus R, 189.5 shown as 190.
  EXPECT_EQ(T[1], (std::vector<std::string>{"0", "12", "2", "3", "442", "60", "12", "14", "190"}));
  // X is not rounded to a whole number as the diameter and temperatures are.
  EXPECT_EQ(T[2][4], "0.1");
  // A short row is written as it is, without tabs to fill up the missing cells.
  EXPECT_EQ(TableToTsv({{"a", "b"}, {"c"}}), "a\tb\r\nc\r\n");
}

}  // namespace
}  // namespace orvo
