// The one writer of files (whole or not at all, never through a planted link) and the bounded
// reader of outside files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/file_access.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart, and removing the folder first clears what an
    // aborted run with the same id may have left.
    Root = fs::temp_directory_path() / ("orvo-files-" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root);
  }
  void TearDown() override { fs::remove_all(Root); }
  static std::string Bytes(const fs::path& P) {
    std::ifstream In(P, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  // Counts the direct entries of Root, links included, so that a temporary file left beside its
  // target shows up.
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(Root), {}));
  }
  fs::path Root;
};

TEST_F(FileAccessTest, WritesWholeFilesAndReplacesAPlantedLinkWithoutFollowingIt) {
  const fs::path File = Root / "ideal0.tsv";
  WriteFileAtomically(File, "first\r\n");
  WriteFileAtomically(File, "second\r\n");
  EXPECT_EQ(Bytes(File), "second\r\n");
  WriteFileAtomically(File, "");
  EXPECT_EQ(fs::file_size(File), 0u);

  const fs::path Target = Root / "elsewhere.txt";
  std::ofstream(Target) << "keep";
  const fs::path Link = Root / "video0_delta.txt";
  fs::create_symlink(Target, Link);
  WriteFileAtomically(Link, "new");
  EXPECT_FALSE(fs::is_symlink(Link));
  EXPECT_EQ(Bytes(Link), "new");
  EXPECT_EQ(Bytes(Target), "keep");
  // The three are ideal0.tsv, elsewhere.txt and video0_delta.txt.
  EXPECT_EQ(Entries(), 3u) << "no temporary file is left behind";

  AppendToFile(Root / "log.txt", "a");
  AppendToFile(Root / "log.txt", "b");
  EXPECT_EQ(Bytes(Root / "log.txt"), "ab");
  const fs::path AppendLink = Root / "append.txt";
  fs::create_symlink(Target, AppendLink);
  // Appending has to extend the file that is there and cannot swap in a new one, so a link is
  // refused with an exception where WriteFileAtomically would replace it.
  EXPECT_THROW(AppendToFile(AppendLink, "x"), EOutputFileError);
  EXPECT_EQ(Bytes(Target), "keep");
}

TEST_F(FileAccessTest, FailureNamesTheFileAndLeavesNothingBehind) {
  const fs::path Missing = Root / "no" / "such" / "file.txt";
  try {
    WriteFileAtomically(Missing, "x");
    ADD_FAILURE();
  } catch (const EOutputFileError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot write file " + Missing.string());
  }
  // A folder in the target's place cannot be replaced by a file. It is the single entry
  // afterwards, so the failed write has removed whatever it made on the way.
  fs::create_directories(Root / "folder");
  EXPECT_THROW(WriteFileAtomically(Root / "folder", "x"), EOutputFileError);
  EXPECT_EQ(Entries(), 1u);
  EXPECT_TRUE(fs::is_directory(Root / "folder"));
}

// A reader that opens the file while it is rewritten sees one whole version, never a mixture
// or a shortened file.
TEST_F(FileAccessTest, AReaderNeverSeesHalfAFile) {
  const fs::path File = Root / "run.json";
  const std::string A(1 << 20, 'a'), B(1 << 20, 'b');
  WriteFileAtomically(File, A);
  std::atomic<bool> Done{false};
  std::thread Writer([&] {
    // The file starts as A and the first write is B, so each write changes the content. Both are 1
    // MiB long: a shortened read differs in size, a mixed one in its letters.
    for (int I = 0; I < 40; ++I) WriteFileAtomically(File, I % 2 ? A : B);
    Done = true;
  });
  int Reads = 0;
  // The second condition forces at least one read even if the writer finishes before the loop
  // begins.
  while (!Done || Reads == 0) {
    const std::string Seen = Bytes(File);
    ASSERT_TRUE(Seen == A || Seen == B) << "a read of " << Seen.size() << " bytes";
    ++Reads;
  }
  Writer.join();
}

TEST_F(FileAccessTest, BoundedReadTakesRegularFilesWithinTheLimitOnly) {
  std::ofstream(Root / "four") << "1234";
  std::ofstream(Root / "five") << "12345";
  std::ofstream(Root / "empty");
  fs::create_directories(Root / "folder");
  ASSERT_EQ(::mkfifo((Root / "fifo").c_str(), 0600), 0);
  struct TCase {
    fs::path File;
    bool Read;
    std::string Content;  // or the reason
  } Cases[] = {
      {Root / "four", true, "1234"},
      {Root / "empty", true, ""},
      {Root / "five", false, "larger than 4 bytes"},
      {Root / "folder", false, "not a regular file"},
      {Root / "fifo", false, "not a regular file"},  // and it does not wait for a writer
      {"/dev/zero", false, "not a regular file"},
      {Root / "missing", false, "No such file or directory"},
  };
  for (const TCase& C : Cases) {
    std::string Got, Reason;
    // With a limit of 4, "four" is exactly at the limit and is read, while "five" is one byte
    // over. An empty file is a success with empty content, not an error.
    EXPECT_EQ(ReadBoundedFile(C.File, 4, Got, Reason), C.Read) << C.File;
    EXPECT_EQ(C.Read ? Got : Reason, C.Content) << C.File;
  }
  std::string Got, Reason;
  // Growing the file by resizing avoids writing 64 MiB of data. It ends one byte over the limit,
  // and the reason gives this limit in MiB where the limit of 4 was given in bytes.
  fs::resize_file(Root / "five", (64u << 20) + 1);
  EXPECT_FALSE(ReadBoundedFile(Root / "five", 64u << 20, Got, Reason));
  EXPECT_EQ(Reason, "larger than 64 MiB");
}

// Exactly forty characters fit without a mark. The dots stand outside the closing quote and appear
// when something was cut, so even ten million digits give a short message.
TEST(QuotedExcerpt, QuotesAtMostFortyCharacters) {
  EXPECT_EQ(QuotedExcerpt("2x"), "\"2x\"");
  EXPECT_EQ(QuotedExcerpt(std::string(40, '7')), "\"" + std::string(40, '7') + "\"");
  EXPECT_EQ(QuotedExcerpt(std::string(10'000'000, '9')), "\"" + std::string(40, '9') + "\"...");
}

}  // namespace
}  // namespace orvo
