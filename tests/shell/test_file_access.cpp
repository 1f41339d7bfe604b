// The one writer of files (whole or not at all, as what stands at the name allows) and the
// bounded reader of outside files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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

TEST_F(FileAccessTest, WritesWholeFilesAndAppendsWithoutFollowingALink) {
  const fs::path File = Root / "ideal0.tsv";
  WriteFileAtomically(File, "first\r\n");
  WriteFileAtomically(File, "second\r\n");
  EXPECT_EQ(Bytes(File), "second\r\n");
  WriteFileAtomically(File, "");
  EXPECT_EQ(fs::file_size(File), 0u);

  const fs::path Target = Root / "elsewhere.txt";
  std::ofstream(Target) << "keep";
  AppendToFile(Root / "log.txt", "a");
  AppendToFile(Root / "log.txt", "b");
  EXPECT_EQ(Bytes(Root / "log.txt"), "ab");
  const fs::path AppendLink = Root / "append.txt";
  fs::create_symlink(Target, AppendLink);
  EXPECT_THROW(AppendToFile(AppendLink, "x"), EOutputFileError);
  EXPECT_EQ(Bytes(Target), "keep");
}

ino_t Inode(const fs::path& P) {
  struct stat Info {};
  return ::stat(P.c_str(), &Info) == 0 ? Info.st_ino : 0;
}

// What stands at an output's name decides how it is written: a file or nothing is replaced whole
// (a link's target, the link kept), a FIFO or a character device is written through and stays
// what it is, anything else is refused by name before anything is written.
TEST_F(FileAccessTest, AnOutputIsWrittenAsWhatStandsAtItsNameAllows) {
  const fs::path Old = Root / "old.json", Folder = Root / "folder";
  const auto MakeOld = [&] {
    std::ofstream(Old) << "old content";
    fs::permissions(Old, fs::perms::set_uid | fs::perms::owner_read | fs::perms::owner_write);
  };
  const auto Socket = [&](const fs::path& P) {
    const int S = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strncpy(Address.sun_path, P.c_str(), sizeof Address.sun_path - 1);
    ASSERT_EQ(::bind(S, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    ::close(S);
  };
  // Device nodes of their own in the test's folder, never /dev's: a writer that renamed over a
  // device would replace only these. Empty where no node can be made (no CAP_MKNOD).
  const auto Node = [&](const char* Name, mode_t Kind, dev_t Number) {
    return ::mknod((Root / Name).c_str(), Kind | 0666, Number) == 0 ? Root / Name : fs::path();
  };
  const auto Device = [&](const char* Name, unsigned Minor) {  // the memory devices, major 1
    return Node(Name, S_IFCHR, makedev(1, Minor));
  };
  struct TCase {
    const char* What;
    std::function<fs::path()> Make;  // what stands at the name; the name
    std::string Error;               // after "Cannot write file <name>", empty: written
    std::function<void(const fs::path&)> Check;
  } Cases[] = {
      {"a regular file",
       [&] {
         MakeOld();
         return Old;
       },
       "",
       [&](const fs::path& P) {
         EXPECT_EQ(Bytes(P), "new");
         EXPECT_EQ(fs::status(P).permissions(), fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"nothing", [&] { return Root / "new.json"; }, "",
       [&](const fs::path& P) { EXPECT_EQ(Bytes(P), "new"); }},
      {"a link to a file",
       [&] {
         MakeOld();
         fs::create_symlink("old.json", Root / "link");
         return Root / "link";
       },
       "",
       [&](const fs::path& P) {
         EXPECT_TRUE(fs::is_symlink(P));
         EXPECT_EQ(Bytes(Old), "new");
       }},
      {"a dangling link",
       [&] {
         fs::create_symlink(Root / "target.json", Root / "dangling");
         return Root / "dangling";
       },
       "",
       [&](const fs::path& P) {
         EXPECT_TRUE(fs::is_symlink(P));
         EXPECT_EQ(Bytes(Root / "target.json"), "new");
       }},
      {"/dev/null", [&] { return Device("null", 3); }, "",
       [](const fs::path& P) { EXPECT_TRUE(fs::is_character_file(P)); }},
      {"/dev/full", [&] { return Device("full", 7); }, ": No space left on device",
       [](const fs::path& P) { EXPECT_TRUE(fs::is_character_file(P)); }},
      {"a folder",
       [&] {
         fs::create_directory(Folder);
         return Folder;
       },
       ": it is a folder", [](const fs::path& P) { EXPECT_TRUE(fs::is_directory(P)); }},
      {"a link to a folder",
       [&] {
         fs::create_directory(Folder);
         fs::create_symlink(Folder, Root / "to-folder");
         return Root / "to-folder";
       },
       ": its link leads to " + (Root / "folder").string() + ", a folder",
       [&](const fs::path& P) { EXPECT_TRUE(fs::is_symlink(P)); }},
      {"a loop of links",
       [&] {
         fs::create_symlink("b", Root / "a");
         fs::create_symlink("a", Root / "b");
         return Root / "a";
       },
       ": too many levels of symbolic links", [](const fs::path&) {}},
      {"a socket",
       [&] {
         Socket(Root / "socket");
         return Root / "socket";
       },
       ": it is a socket", [](const fs::path& P) { EXPECT_TRUE(fs::is_socket(P)); }},
      {"a block device", [&] { return Node("block", S_IFBLK, makedev(7, 250)); },
       ": it is a block device", [](const fs::path& P) { EXPECT_TRUE(fs::is_block_file(P)); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    fs::remove_all(Root);
    fs::create_directories(Root);
    const fs::path Name = C.Make();
    if (Name.empty()) continue;  // no device node can be made here
    const std::size_t Before = Entries();
    std::string Checked, Written;
    try {
      CheckOutputFile(Name);
    } catch (const EOutputFileError& E) {
      Checked = E.what();
    }
    try {
      WriteFileAtomically(Name, "new");
    } catch (const EOutputFileError& E) {
      Written = E.what();
    }
    const std::string Error = C.Error.empty() ? "" : "Cannot write file " + Name.string() + C.Error;
    EXPECT_EQ(Written, Error);
    // The check refuses what the writer refuses without writing (a full device is only known
    // by writing).
    EXPECT_EQ(Checked, C.Error == ": No space left on device" ? "" : Error);
    C.Check(Name);
    EXPECT_EQ(Entries(), Before + (C.What == std::string("nothing") ||
                                   C.What == std::string("a dangling link")))
        << "no temporary file is left behind";
  }
}

// Replacing a link's target is atomic too: the target is a new file renamed over the old one.
TEST_F(FileAccessTest, ALinksTargetIsReplacedNotRewrittenInPlace) {
  const fs::path Target = Root / "run.json", Link = Root / "latest.json";
  std::ofstream(Target) << "old";
  fs::create_symlink(Target, Link);
  const ino_t Was = Inode(Target);
  WriteFileAtomically(Link, "new");
  EXPECT_NE(Inode(Target), Was);
  EXPECT_EQ(Bytes(Target), "new");
  EXPECT_EQ(fs::read_symlink(Link), Target);
}

TEST_F(FileAccessTest, AFifoIsWrittenThroughToItsReaderAndNeverWaitedOnForever) {
  const fs::path Fifo = Root / "fifo";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  std::string Read;
  std::thread Reader([&] { Read = Bytes(Fifo); });
  WriteFileAtomically(Fifo, std::string(1 << 20, 'j'));  // more than a pipe holds at once
  Reader.join();
  EXPECT_EQ(Read, std::string(1 << 20, 'j'));
  EXPECT_TRUE(fs::is_fifo(Fifo));
  EXPECT_EQ(Entries(), 1u);

  CheckOutputFile(Fifo);  // opens nothing
  const auto Started = std::chrono::steady_clock::now();
  try {
    WriteFileAtomically(Fifo, "nobody reads");
    ADD_FAILURE();
  } catch (const EOutputFileError& E) {
    EXPECT_EQ(std::string(E.what()), "Cannot write file " + Fifo.string() +
                                         ": no process opened the FIFO for reading within 2 s");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - Started,
            std::chrono::milliseconds(kFifoReaderWaitMs));
  EXPECT_TRUE(fs::is_fifo(Fifo));
}

// The standard output for a while is the descriptor given.
class TStandardOutputTo {
 public:
  explicit TStandardOutputTo(int Descriptor) : FSaved(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(Descriptor, STDOUT_FILENO);
  }
  ~TStandardOutputTo() {
    std::fflush(stdout);
    ::dup2(FSaved, STDOUT_FILENO);
    ::close(FSaved);
  }

 private:
  int FSaved;
};

// "-" and /dev/stdout are the descriptor itself: the content follows what was printed before
// it, the file the shell opened is never replaced, and a failed write is an error.
TEST_F(FileAccessTest, TheStandardOutputIsWrittenThroughAndItsFailuresAreErrors) {
  // The links /dev has, made in the test's folder: a writer that renamed over a link would
  // replace only these.
  fs::create_symlink("/proc/self/fd/1", Root / "stdout");
  fs::create_symlink("/proc/self/fd", Root / "fd");
  const fs::path Shell = Root / "stdout.txt";
  for (const fs::path& Name :
       {fs::path("-"), Root / "stdout", Root / "fd" / "1", fs::path("/proc/self/fd/1")}) {
    SCOPED_TRACE(Name);
    const int File = ::open(Shell.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(File, 0);
    const ino_t Was = Inode(Shell);
    {
      TStandardOutputTo Redirected(File);
      std::cout << "printed first\n";
      CheckOutputFile(Name);
      WriteFileAtomically(Name, "{\"document\":1}\n");
    }
    ::close(File);
    EXPECT_EQ(Bytes(Shell), "printed first\n{\"document\":1}\n");
    EXPECT_EQ(Inode(Shell), Was);
    EXPECT_EQ(Entries(), 3u);
  }

  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  ::close(Pipe[0]);  // nobody reads
  std::string Closed, Full;
  {
    TStandardOutputTo Redirected(Pipe[1]);
    try {
      WriteFileAtomically("-", "lost");
    } catch (const EOutputFileError& E) {
      Closed = E.what();
    }
  }
  ::close(Pipe[1]);
  const int Device = ::open("/dev/full", O_WRONLY);  // opened, never written by name
  ASSERT_GE(Device, 0);
  {
    TStandardOutputTo Redirected(Device);
    try {
      WriteFileAtomically(Root / "stdout", "lost");
    } catch (const EOutputFileError& E) {
      Full = E.what();
    }
  }
  ::close(Device);
  EXPECT_EQ(Closed, "Cannot write file - (the standard output): Broken pipe");
  EXPECT_EQ(Full, "Cannot write file " + (Root / "stdout").string() + ": No space left on device");
  sigset_t Pending;
  sigpending(&Pending);
  EXPECT_FALSE(sigismember(&Pending, SIGPIPE)) << "the held-back SIGPIPE is taken away";
}

// A program started with its standard output closed: the first file it opens would be
// descriptor 1 and receive the document written to "-" (a run's JSON went into its event log
// that way, exit 0). Reserved at the start, descriptor 1 is /dev/null, the next file gets
// another number, and "-" is refused before and while writing. In a child process, whose
// descriptors the test may close.
TEST_F(FileAccessTest, AStandardOutputClosedAtTheStartIsNoOutputAndNoFileTakesItsPlace) {
  const fs::path Log = Root / "opened-next.txt";
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::close(STDOUT_FILENO);
    ReserveStandardDescriptors();
    const int Next = ::open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Next == STDOUT_FILENO || Next < 0) ::_exit(1);
    const std::string Refusal =
        "Cannot write file - (the standard output): descriptor 1 was "
        "not open when the program started";
    for (const auto& Try : {std::function<void()>([] { CheckOutputFile("-"); }),
                            std::function<void()>([] { WriteFileAtomically("-", "lost"); })}) {
      try {
        Try();
        ::_exit(2);
      } catch (const EOutputFileError& E) {
        if (E.what() != Refusal) ::_exit(3);
      }
    }
    ::_exit(::close(Next) == 0 ? 0 : 4);
  }
  ASSERT_GT(Child, 0);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: the next file took descriptor 1, 2: \"-\" was "
                                       "written, 3: another refusal";
  EXPECT_EQ(Bytes(Log), "");
}

TEST_F(FileAccessTest, FailureNamesTheFileAndLeavesNothingBehind) {
  const fs::path Missing = Root / "no" / "such" / "file.txt";
  try {
    WriteFileAtomically(Missing, "x");
    ADD_FAILURE();
  } catch (const EOutputFileError& E) {
    EXPECT_EQ(std::string(E.what()),
              "Cannot write file " + Missing.string() + ": No such file or directory");
  }
  fs::create_directories(Root / "folder");
  EXPECT_THROW(WriteFileAtomically(Root / "folder", "x"), EOutputFileError);
  EXPECT_EQ(Entries(), 1u);
  EXPECT_TRUE(fs::is_directory(Root / "folder"));
}

// A write the file system refuses halfway (a full disk; here the file size limit, lowered in a
// child process) says why, keeps the old file and leaves no temporary file beside it.
TEST_F(FileAccessTest, AWriteRefusedHalfwaySaysWhyAndKeepsTheOldFile) {
  const fs::path File = Root / "run.json";
  WriteFileAtomically(File, "old");
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    const rlimit Limit{8, 8};
    if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0) ::_exit(1);
    try {
      WriteFileAtomically(File, std::string(64, 'n'));
      ::_exit(2);
    } catch (const EOutputFileError& E) {
      const std::string Expected = "Cannot write file " + File.string() + ": File too large";
      if (E.what() == Expected) ::_exit(0);
      std::cerr << E.what() << "\n";
      ::_exit(3);
    }
  }
  ASSERT_GT(Child, 0);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "2: written past the limit, 3: another message";
  EXPECT_EQ(Bytes(File), "old");
  EXPECT_EQ(Entries(), 1u);
}

// The folder an output's files go into is made with the folders above it; one that cannot be
// made (a read-only file system, no permission, here a file on its path) is an error that says
// why, not a "No such file or directory" of its first file.
TEST_F(FileAccessTest, AnOutputFolderIsMadeOrRefusedWithItsReason) {
  MakeOutputFolder(Root / "tables" / "run 1");
  EXPECT_TRUE(fs::is_directory(Root / "tables" / "run 1"));
  MakeOutputFolder(Root / "tables");  // one that stands already
  std::ofstream(Root / "plain") << "keep";
  for (const fs::path& Dir : {Root / "plain", Root / "plain" / "frames"}) {
    SCOPED_TRACE(Dir);
    try {
      MakeOutputFolder(Dir);
      ADD_FAILURE();
    } catch (const EOutputFileError& E) {
      EXPECT_EQ(std::string(E.what()),
                "Cannot write into folder " + Dir.string() + ": " +
                    (Dir == Root / "plain" ? "it is a file" : "Not a directory"));
    }
  }
  EXPECT_EQ(Bytes(Root / "plain"), "keep");
}

// An earlier run's output this run does not write goes when it is a plain file; a link (to a
// file of the user's) and a folder stay, and a name where nothing stands is no error.
TEST_F(FileAccessTest, AnEarlierRunsOutputGoesOnlyWhenItIsAPlainFile) {
  std::ofstream(Root / "alarms.tsv") << "old";
  std::ofstream(Root / "mine.tsv") << "keep";
  fs::create_symlink("mine.tsv", Root / "link.tsv");
  fs::create_directory(Root / "folder.tsv");
  for (const char* Name : {"alarms.tsv", "link.tsv", "folder.tsv", "missing.tsv"})
    RemoveEarlierOutput(Root / Name);
  EXPECT_FALSE(fs::exists(Root / "alarms.tsv"));
  EXPECT_TRUE(fs::is_symlink(Root / "link.tsv"));
  EXPECT_EQ(Bytes(Root / "mine.tsv"), "keep");
  EXPECT_TRUE(fs::is_directory(Root / "folder.tsv"));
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
