// Saving a train over a folder: the old train is replaced whole or left exactly as it was,
// whatever stops the save, and the user's own files in the folder are carried over.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pipeline/stage_factory.h"
#include "shell/text_format.h"
#include "support/read_text.h"
#include "trainio/folder_save.h"
#include "trainio/saved_train_fixture.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadToTheEnd;
using testing::Samples;

// Everything under a folder, entry by entry: kind, inode and content (a file's bytes, a link's
// text, a folder's mode), so that "exactly as it was" can be compared.
std::map<std::string, std::string> Snapshot(const fs::path& Dir) {
  std::map<std::string, std::string> Out;
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Dir, Ec); !Ec && It != fs::end(It);
       It.increment(Ec)) {
    struct stat Info {};
    ::lstat(It->path().c_str(), &Info);
    std::string Entry = std::to_string(Info.st_ino) + " " + std::to_string(Info.st_mode) + " ";
    if (S_ISREG(Info.st_mode)) {
      std::string Bytes, Why;
      ReadBoundedFile(It->path(), 64 << 20, Bytes, Why);
      Entry += Bytes;
    } else if (S_ISLNK(Info.st_mode)) {
      Entry += fs::read_symlink(It->path()).string();
    }
    Out[fs::relative(It->path(), Dir).string()] = Entry;
  }
  return Out;
}

// The entries beside a target that a save leaves: names that carry the save folders' mark.
std::vector<std::string> SaveFoldersBeside(const fs::path& Target) {
  std::vector<std::string> Out;
  for (const fs::directory_entry& E : fs::directory_iterator(Target.parent_path()))
    if (E.path().filename().string().find(kUnfinishedSaveMark) != std::string::npos)
      Out.push_back(E.path().filename().string());
  return Out;
}

// Two trains in two controllers: the old one (3 + 3 frames) and the new one (4 + 3 frames,
// other samples), saved into one folder after the other.
class SavingTrain : public ::testing::Test {
 protected:
  SavingTrain() : Old(Factory, View), New(Factory, View) {
    Dir = fs::temp_directory_path() / ("orvo-saving-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Target = Dir / "train";
    Old.OpenTrain(MadeTrain({3, 3}, 0));
    New.OpenTrain(MadeTrain({4, 3}, 5000));
  }
  ~SavingTrain() override { fs::remove_all(Dir); }
  static TLoadedTrain MadeTrain(std::array<int, 2> Frames, int Offset) {
    TLoadedTrain T;
    T.GroundTruth = true;
    T.Speed = 9;
    T.Wagons = 1;
    T.Seeds = {40, 41};
    T.RailLine = 50;
    T.Diameter = 60;
    for (int c = 0; c < 2; ++c) {
      T.Channel[c].Video = std::make_unique<TVideo>();
      for (int i = 0; i < Frames[c]; ++i) {
        std::vector<uint16_t> S = Samples(c, i);
        for (uint16_t& V : S) V = static_cast<uint16_t>(V + Offset);
        SamplesToFrame(S, *T.Channel[c].Video->AddFrame());
      }
      T.Channel[c].TrueTravel.assign(static_cast<size_t>(Frames[c]), -Offset);
    }
    return T;
  }
  // The folder's train is Expected's, frame for frame and with its true travel.
  static bool Holds(const fs::path& Folder, const TPipelineController& Expected) {
    const TLoadedTrain T = LoadTrain(Folder);
    for (int c = 0; c < 2; ++c) {
      const TVideo& Want = *Expected.Task[c].Video;
      if (T.Channel[c].Video->Count() != Want.Count() ||
          T.Channel[c].TrueTravel != Expected.Task[c].TrueTravel)
        return false;
      for (int i = 0; i < Want.Count(); ++i)
        if (*T.Channel[c].Video->GetPFrame(i) != *Want.GetPFrame(i)) return false;
    }
    return true;
  }
  // The old train saved, with the user's own files beside it.
  void SaveOldWithUsersFiles(TTrainFormat Format = TTrainFormat::tfPng) {
    SaveTrain(Target, Old, Format);
    std::ofstream(Target / "notes.txt") << "the user's notes";
    fs::create_directories(Target / "sub" / "deeper");
    std::ofstream(Target / "sub" / "deeper" / "more.txt") << "more";
    fs::create_symlink("notes.txt", Target / "link");
    if (Format == TTrainFormat::tfPng) std::ofstream(Target / "L" / "readme.txt") << "L's notes";
    fs::permissions(Target, fs::perms(0750));
  }
  TDefaultStageFactory Factory;
  TPipelineView View;
  TPipelineController Old, New;
  fs::path Dir, Target;
};

TEST_F(SavingTrain, ASaveReplacesTheTrainWholeAndCarriesTheUsersFiles) {
  for (const TTrainFormat Format : {TTrainFormat::tfPng, TTrainFormat::tfTiff}) {
    fs::remove_all(Target);
    SaveOldWithUsersFiles(Format);
    const auto Before = Snapshot(Target);
    std::vector<int> Steps;
    SaveTrain(Target, New, Format, [&](int Done, int Total) {
      Steps.push_back(Done);
      EXPECT_EQ(Total, Format == TTrainFormat::tfPng ? 4 + 3 + 1 + 4 : 2 + 1 + 4);
    });
    EXPECT_EQ(Steps.size(), Format == TTrainFormat::tfPng ? 12u : 7u);
    EXPECT_TRUE(Holds(Target, New));
    const auto After = Snapshot(Target);
    // The user's files are the same files (the same inodes), the link says the same, the
    // folder keeps its mode.
    std::vector<std::string> Kept = {"notes.txt", "sub/deeper/more.txt"};
    if (Format == TTrainFormat::tfPng) Kept.push_back("L/readme.txt");
    for (const std::string& Name : Kept) EXPECT_EQ(After.at(Name), Before.at(Name)) << Name;
    EXPECT_EQ(fs::read_symlink(Target / "link"), "notes.txt");
    EXPECT_TRUE(fs::is_directory(Target / "sub" / "deeper"));
    EXPECT_EQ(fs::status(Target).permissions(), fs::perms(0750));
    EXPECT_TRUE(SaveFoldersBeside(Target).empty());
  }
}

// A train saved before is replaced whole, whatever its length and format: its own frames go
// with the old folder (the new train may be shorter, or of the other format), the user's files
// are carried, and the folder opens as the new train alone.
TEST_F(SavingTrain, ATrainSavedBeforeIsReplacedWholeByAShorterOrAnotherFormat) {
  const TTrainFormat Png = TTrainFormat::tfPng, Tiff = TTrainFormat::tfTiff;
  const struct {
    TTrainFormat Before, After;
  } Cases[] = {{Png, Png}, {Png, Tiff}, {Tiff, Png}, {Tiff, Tiff}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(int(C.Before)) + " then " + std::to_string(int(C.After)));
    fs::remove_all(Target);
    SaveTrain(Target, New, C.Before);  // 4 + 3 frames
    std::ofstream(Target / "notes.txt") << "the user's notes";
    SaveTrain(Target, Old, C.After);  // 3 + 3 frames
    EXPECT_TRUE(Holds(Target, Old));
    EXPECT_EQ(ReadText(Target / "notes.txt"), "the user's notes");
    EXPECT_FALSE(fs::exists(Target / "L" / "000003.png"));
    EXPECT_EQ(fs::exists(Target / "L.tif"), C.After == Tiff);
    EXPECT_EQ(fs::exists(Target / "L"), C.After == Png);
    EXPECT_TRUE(SaveFoldersBeside(Target).empty());
  }
  // Frames beside no train of the workbench's (a recording) are never dropped.
  fs::remove_all(Target);
  SaveTrain(Target, New, Png);
  fs::remove(Target / "train.json");
  EXPECT_THROW(SaveTrain(Target, Old, Png), std::runtime_error);
  EXPECT_TRUE(fs::exists(Target / "L" / "000003.png"));
}

// The frames are compressed and written over every core: each PNG file holds exactly the bytes
// that encoding its frame alone gives, each channel's TIFF those of its pages' samples encoded.
TEST_F(SavingTrain, FramesSavedOverEveryCoreAreTheFilesWrittenOneByOne) {
  SaveTrain(Target, New);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < New.Task[c].Video->Count(); ++i) {
      const fs::path File = Target / (c == 0 ? "L" : "R") / Format("%06d.png", i);
      std::ifstream In(File, std::ios::binary);
      const std::string Bytes((std::istreambuf_iterator<char>(In)),
                              std::istreambuf_iterator<char>());
      EXPECT_EQ(Bytes, EncodePng16(320, 240, FrameSamples(*New.Task[c].Video->GetPFrame(i))))
          << File;
    }
  EXPECT_TRUE(Holds(Target, New));
  fs::remove_all(Target);
  SaveTrain(Target, New, TTrainFormat::tfTiff);
  for (int c = 0; c < 2; ++c) {
    std::ifstream In(Target / (c == 0 ? "L.tif" : "R.tif"), std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const TVideo& Video = *New.Task[c].Video;
    EXPECT_EQ(Bytes, EncodeTiff16(320, 240, Video.Count(),
                                  [&](int i, std::vector<uint16_t>& S) {
                                    S = FrameSamples(*Video.GetPFrame(i));
                                  }))
        << c;
  }
  EXPECT_TRUE(Holds(Target, New));
}

// A symbolic link given as the folder stays a link: the folder it names gets the new train.
TEST_F(SavingTrain, ASaveThroughALinkReplacesTheFolderItNames) {
  SaveTrain(Target, Old);
  fs::create_directory_symlink("train", Dir / "link");
  SaveTrain(Dir / "link", New);
  EXPECT_TRUE(fs::is_symlink(Dir / "link"));
  EXPECT_TRUE(Holds(Target, New));
  EXPECT_TRUE(SaveFoldersBeside(Target).empty());
}

TEST_F(SavingTrain, EveryRefusalComesBeforeAnythingIsWritten) {
  const auto Fifo = [](const fs::path& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0600), 0); };
  const struct {
    const char* Name;
    TTrainFormat Format;
    std::function<fs::path()> Spoil;  // spoils the old train's folder, returns what is named
    const char* Says;
  } Cases[] = {
      {"train.json blocked by a folder", TTrainFormat::tfPng,
       [&] {
         fs::remove(Target / "train.json");
         fs::create_directories(Target / "train.json" / "x");
         return Target / "train.json";
       },
       "is a folder; the save writes a file there"},
      {"a frame blocked by a folder", TTrainFormat::tfPng,
       [&] {
         fs::remove(Target / "R" / "000001.png");
         fs::create_directory(Target / "R" / "000001.png");
         return Target / "R" / "000001.png";
       },
       "is a folder; the save writes a file there"},
      {"L is a file", TTrainFormat::tfPng,
       [&] {
         fs::remove_all(Target / "L");
         std::ofstream(Target / "L") << "x";
         return Target / "L";
       },
       "is a file; the save writes a folder of frames there"},
      {"the target is a file", TTrainFormat::tfPng,
       [&] {
         fs::remove_all(Target);
         std::ofstream(Target) << "x";
         return Target;
       },
       "is a file, not a folder"},
      {"a FIFO among the user's files", TTrainFormat::tfPng,
       [&] {
         Fifo(Target / "sub" / "pipe");
         return Target / "sub" / "pipe";
       },
       "is a FIFO and cannot be carried into the new folder"},
      {"frames the save would not replace", TTrainFormat::tfPng,
       [&] {
         std::ofstream(Target / "R" / "000003.png") << "x";
         return Target / "R" / "000003.png";
       },
       "holds frames that are not this train's"},
      {"pages into a folder of PNG frames that holds the user's file", TTrainFormat::tfTiff,
       [&] { return Target / "L"; }, "is a folder of channel L's frames"},
      {"pages beside an empty folder L", TTrainFormat::tfTiff,
       [&] {
         fs::remove_all(Target / "L");
         fs::remove_all(Target / "R");
         fs::create_directory(Target / "L");
         return Target / "L";
       },
       "is a folder of channel L's frames"},
  };
  for (const auto& C : Cases) {
    fs::remove_all(Target);
    SaveOldWithUsersFiles();
    const fs::path Named = C.Spoil();
    const auto Before = Snapshot(Target);
    bool Wrote = false;
    try {
      SaveTrain(Target, New, C.Format, [&](int, int) { Wrote = true; });
      ADD_FAILURE() << C.Name << ": saved";
    } catch (const std::runtime_error& E) {
      const std::string What = E.what();
      EXPECT_EQ(What.find("Saving refused: " + Named.string()), 0u) << C.Name << ": " << What;
      EXPECT_NE(What.find(C.Says), std::string::npos) << C.Name << ": " << What;
    }
    EXPECT_FALSE(Wrote) << C.Name;
    EXPECT_EQ(Snapshot(Target), Before) << C.Name;
    EXPECT_TRUE(SaveFoldersBeside(Target).empty()) << C.Name;
  }
}

// Runs Save in a child process; returns what it said (its error, or "saved"), or "killed" when
// it ended by SIGKILL.
std::string InChild(const std::function<std::string()>& Save) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return "no pipe";
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Pipe[0]);
    std::string Said;
    try {
      Said = Save();
    } catch (const std::exception& E) {
      Said = E.what();
    }
    [[maybe_unused]] const ssize_t N = ::write(Pipe[1], Said.data(), Said.size());
    ::_exit(0);
  }
  ::close(Pipe[1]);
  const std::string Said = ReadToTheEnd(Pipe[0]);
  int Status = 0;
  if (Child < 0 || ::waitpid(Child, &Status, 0) != Child) return "no child";
  if (WIFSIGNALED(Status)) return WTERMSIG(Status) == SIGKILL ? "killed" : "signal";
  return Said;
}

// Killed after every step (the carrying, each file, the flush, the swap, the removal), a save
// leaves the old train exactly as it was or the new train whole, with the user's files; the next
// save removes what the killed one left beside the folder.
TEST_F(SavingTrain, ASaveKilledAtAnyStepLeavesTheOldTrainOrTheNewOneWhole) {
  const int Files = 4 + 3 + 1, Swap = 1 + Files + 2;
  for (int Step = 1; Step <= Files + 4; ++Step) {
    fs::remove_all(Target);
    SaveOldWithUsersFiles();
    const auto Before = Snapshot(Target);
    EXPECT_EQ(InChild([&] {
                SaveTrain(Target, New, TTrainFormat::tfPng, [&](int Done, int) {
                  if (Done == Step) ::raise(SIGKILL);
                });
                return std::string("saved");
              }),
              "killed")
        << Step;
    if (Step < Swap) {
      EXPECT_EQ(Snapshot(Target), Before) << "killed after step " << Step;
    } else {
      EXPECT_TRUE(Holds(Target, New)) << "killed after step " << Step;
      EXPECT_EQ(Snapshot(Target).at("sub/deeper/more.txt"), Before.at("sub/deeper/more.txt"));
    }
    EXPECT_EQ(SaveFoldersBeside(Target).empty(), Step == Files + 4) << Step;
    SaveTrain(Target, New);
    EXPECT_TRUE(Holds(Target, New));
    EXPECT_EQ(Snapshot(Target).at("notes.txt"), Before.at("notes.txt"));
    EXPECT_TRUE(SaveFoldersBeside(Target).empty()) << Step;
  }
  // A new target killed before the rename is not there at all.
  fs::remove_all(Target);
  EXPECT_EQ(InChild([&] {
              SaveTrain(Target, New, TTrainFormat::tfPng, [](int Done, int) {
                if (Done == 3) ::raise(SIGKILL);
              });
              return std::string("saved");
            }),
            "killed");
  EXPECT_FALSE(fs::exists(Target));
}

// A folder beside the target that only looks like a save's leftover keeps whatever is not surely
// a save's own: here a file that is no second link of the target's, and a lookalike name.
TEST_F(SavingTrain, ALeftoverKeepsWhatIsNotSurelyTheSavesOwn) {
  SaveOldWithUsersFiles();
  const fs::path Leftover = Dir / (".train" + std::string(kUnfinishedSaveMark) + "1-0-0");
  fs::create_directories(Leftover / "L");
  std::ofstream(Leftover / "L" / "000000.png") << "a frame of a killed save";
  std::ofstream(Leftover / "train.json") << "{}";
  std::ofstream(Leftover / "mine.txt") << "not a second link";
  fs::create_hard_link(Target / "notes.txt", Leftover / "notes.txt");
  const fs::path Lookalike = Dir / ".train.orvo-unfinished-saves";
  fs::create_directories(Lookalike);
  std::ofstream(Lookalike / "train.json") << "{}";
  SaveTrain(Target, New);
  EXPECT_EQ(Snapshot(Leftover).size(), 1u);
  EXPECT_TRUE(fs::exists(Leftover / "mine.txt"));
  EXPECT_TRUE(fs::exists(Lookalike / "train.json"));
  EXPECT_EQ(ReadText(Target / "notes.txt"), "the user's notes");
}

// A write that fails (a file size limit in a child process, and where this test may mount a
// small tmpfs in its own mount namespace, a full disk) names the file, leaves the folder exactly
// as it was and leaves nothing beside it.
TEST_F(SavingTrain, AFailedWriteLeavesTheFolderAsItWas) {
  SaveOldWithUsersFiles();
  const auto Before = Snapshot(Target);
  const std::string Said = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{1000, RLIM_INFINITY};  // every frame file is larger
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    SaveTrain(Target, New);
    return std::string("saved");
  });
  EXPECT_EQ(Said, "Saving failed: " + (Target / "L" / "000000.png").string() +
                      " cannot be written: File too large; " + Target.string() +
                      " is left as it was");
  EXPECT_EQ(Snapshot(Target), Before);
  EXPECT_TRUE(SaveFoldersBeside(Target).empty());
  EXPECT_TRUE(Holds(Target, Old));
}

TEST_F(SavingTrain, AFullDiskLeavesTheFolderAsItWas) {
  const std::string Said = InChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", Dir.c_str(), "tmpfs", 0, "size=4m") != 0)
      return "cannot mount";
    SaveOldWithUsersFiles();
    const auto Before = Snapshot(Target);
    // The disk filled but for two and a half of the new train's frames.
    const size_t Frame =
        EncodePng16(320, 240, FrameSamples(*New.Task[0].Video->GetPFrame(0))).size();
    struct statvfs Disk {};
    ::statvfs(Dir.c_str(), &Disk);
    const size_t Free = Disk.f_bavail * Disk.f_frsize;
    if (Free < 3 * Frame) return "disk too small";
    std::ofstream(Dir / "filler", std::ios::binary) << std::string(Free - 5 * Frame / 2, 'x');
    std::string Error = "saved";
    try {
      SaveTrain(Target, New);
    } catch (const std::runtime_error& E) {
      Error = E.what();
    }
    if (Error.find("No space left on device; " + Target.string() + " is left as it was") ==
        std::string::npos)
      return Error;
    if (Snapshot(Target) != Before) return "the folder changed";
    if (!SaveFoldersBeside(Target).empty()) return "a save folder stayed";
    if (!Holds(Target, Old)) return "the old train does not open";
    return "ok";
  });
  if (Said == "cannot mount") GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(Said, "ok");
}

}  // namespace
}  // namespace orvo
