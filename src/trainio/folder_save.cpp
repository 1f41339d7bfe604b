#include "trainio/folder_save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/global_error_manager.h"
#include "shell/text_format.h"
#include "shell/work_sharing.h"

namespace orvo {

namespace fs = std::filesystem;

namespace {

std::string SystemError(int Error) {
  return std::strerror(Error);
}

[[noreturn]] void Refused(const fs::path& What, const std::string& Why) {
  throw std::runtime_error("Saving refused: " + PrintableName(What) + " " + Why);
}

bool Status(const fs::path& P, struct stat& Info) {
  return ::lstat(P.c_str(), &Info) == 0;
}

const char* KindName(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a folder";
  if (S_ISREG(Mode)) return "a file";
  if (S_ISLNK(Mode)) return "a symbolic link";
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISSOCK(Mode)) return "a socket";
  return "a device";
}

// The folder a save into Dir replaces: absolute, without a trailing separator, a symbolic link
// at its name followed (the link stays, the folder it names is replaced).
fs::path ResolveTarget(const fs::path& Dir) {
  std::error_code Ec;
  fs::path Target = fs::absolute(Dir, Ec).lexically_normal();
  if (Ec) Refused(Dir, "cannot be found: " + Ec.message());
  if (!Target.has_filename()) Target = Target.parent_path();
  if (fs::is_symlink(Target, Ec)) {
    const fs::path Resolved = fs::canonical(Target, Ec);
    if (Ec)
      Refused(Target, "is a symbolic link to nothing that can be saved into: " + Ec.message());
    Target = Resolved;
  }
  if (Target == Target.root_path() || Target.filename() == "..")
    Refused(Target, "cannot be replaced: save into a folder inside it");
  return Target;
}

// ".<name>.orvo-unfinished-save-": how the names of the save folders beside Target begin.
std::string SaveFolderPrefix(const fs::path& Target) {
  std::string Prefix(1, '.');
  Prefix += Target.filename().string();
  Prefix += kUnfinishedSaveMark;
  return Prefix;
}

// The names of this process's new folders beside Target.
fs::path NewFolderName(const fs::path& Target, unsigned Attempt) {
  static std::atomic<unsigned> Counter{0};
  return Target.parent_path() /
         (SaveFolderPrefix(Target) +
          Format("%ld-%u-%u", static_cast<long>(::getpid()), Counter.fetch_add(1), Attempt));
}

// Whether Leftover's entry Name is a second name of Kept's entry at the same place: the same
// file (a carried hard link) or a symbolic link of the same text.
bool SecondNameOf(const fs::path& Entry, const fs::path& Kept, const struct stat& Info) {
  struct stat KeptInfo {};
  if (!Status(Kept, KeptInfo)) return false;
  if (S_ISREG(Info.st_mode))
    return S_ISREG(KeptInfo.st_mode) && Info.st_dev == KeptInfo.st_dev &&
           Info.st_ino == KeptInfo.st_ino;
  std::error_code Ec, KeptEc;
  return S_ISLNK(Info.st_mode) && S_ISLNK(KeptInfo.st_mode) &&
         fs::read_symlink(Entry, Ec) == fs::read_symlink(Kept, KeptEc) && !Ec && !KeptEc;
}

// What a save's folder holds that is surely the save's own: the files to unlink, by the handle
// of their folder and their name, and the folders to remove once emptied, each before the
// folders inside it.
struct TOwnEntries {
  TOwnEntries() = default;
  TOwnEntries(const TOwnEntries&) = delete;
  TOwnEntries& operator=(const TOwnEntries&) = delete;
  ~TOwnEntries() {
    for (const int Handle : Handles) ::close(Handle);
  }
  std::vector<std::pair<int, std::string>> Files;
  std::vector<fs::path> Folders;
  std::vector<int> Handles;
};

// Collects from Folder (at Relative in a save's folder) what is surely the save's own: files a
// save writes, second names of what stands at the same place in Kept, and the folders. False
// when Folder cannot be read.
bool CollectOwn(const fs::path& Folder, const fs::path& Kept, const fs::path& Relative,
                const TFolderLayout& Layout, TOwnEntries& Own) {
  const int Handle = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Handle < 0) return false;
  Own.Handles.push_back(Handle);
  Own.Folders.push_back(Folder);
  std::error_code Ec;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder, Ec)) {
    const fs::path Name = E.path().filename();
    // A file the save writes is known by the kind the folder's listing gives; anything else is
    // examined.
    std::error_code KindEc;
    const fs::file_type Kind = E.symlink_status(KindEc).type();
    if (!KindEc && (Kind == fs::file_type::regular || Kind == fs::file_type::symlink) &&
        Layout.OwnFile(Relative / Name)) {
      Own.Files.emplace_back(Handle, Name.string());
      continue;
    }
    struct stat Info {};
    if (!Status(E.path(), Info)) continue;
    if (S_ISDIR(Info.st_mode)) {
      CollectOwn(E.path(), Kept / Name, Relative / Name, Layout, Own);
      continue;
    }
    const bool IsOwn =
        ((S_ISREG(Info.st_mode) || S_ISLNK(Info.st_mode)) && Layout.OwnFile(Relative / Name)) ||
        SecondNameOf(E.path(), Kept / Name, Info);
    if (IsOwn) Own.Files.emplace_back(Handle, Name.string());
  }
  return !Ec;
}

// Removes from Folder (at Relative in a save's folder) what is surely the save's own, and the
// folders emptied so. The files go over every core: an unlink waits on the file system's
// bookkeeping, and a saved train's 2,620 frames one after another took seconds on a busy disk.
// True when Folder is gone.
bool RemoveOwn(const fs::path& Folder, const fs::path& Kept, const fs::path& Relative,
               const TFolderLayout& Layout) {
  TOwnEntries Own;
  const bool Read = CollectOwn(Folder, Kept, Relative, Layout, Own);
  ShareWork(static_cast<int>(Own.Files.size()), ProcessCores(), [&](int Item, int) {
    ::unlinkat(Own.Files[Item].first, Own.Files[Item].second.c_str(), 0);
  });
  // The inner folders first; one that still holds anything stays, and so do those around it.
  bool Gone = false;
  for (auto F = Own.Folders.rbegin(); F != Own.Folders.rend(); ++F) Gone = ::rmdir(F->c_str()) == 0;
  return Read && Gone;  // the last one removed is Folder itself
}

// Removes what is surely its own from every folder that a killed save into Target left beside
// it: a folder of this user whose name carries the mark and that no running save holds.
void RemoveLeftovers(const fs::path& Target, const TFolderLayout& Layout) {
  const std::string Prefix = SaveFolderPrefix(Target);
  std::error_code Ec;
  for (const fs::directory_entry& E : fs::directory_iterator(Target.parent_path(), Ec)) {
    if (E.path().filename().string().rfind(Prefix, 0) != 0) continue;
    struct stat Info {};
    if (!Status(E.path(), Info) || !S_ISDIR(Info.st_mode) || Info.st_uid != ::geteuid()) continue;
    const int Handle = ::open(E.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Handle < 0) continue;
    if (::flock(Handle, LOCK_EX | LOCK_NB) == 0 && !RemoveOwn(E.path(), Target, {}, Layout))
      GlobalLog("Saving into " + PrintableName(Target) + ": " + PrintableName(E.path()) +
                    ", left by an earlier save, holds files that are not surely its own; it stays",
                etWarning);
    ::close(Handle);
  }
}

}  // namespace

TFolderSave::TFolderSave(const fs::path& Dir, TFolderLayout Layout)
    : FTarget(ResolveTarget(Dir)), FLayout(std::move(Layout)) {
  struct stat Info {};
  if (Status(FTarget, Info)) {
    if (!S_ISDIR(Info.st_mode))
      Refused(FTarget, std::string("is ") + KindName(Info.st_mode) + ", not a folder");
    if (::access(FTarget.c_str(), W_OK | X_OK) != 0) Refused(FTarget, "is not writable");
    struct stat Parent {};
    if (Status(FTarget.parent_path(), Parent) && Parent.st_dev != Info.st_dev)
      Refused(FTarget,
              "is a mount point: the new train is put in its place by renaming a "
              "folder beside it; save into a folder inside it");
    FTargetExisted = true;
    FTargetMode = Info.st_mode & 07777;
  } else if (errno != ENOENT) {
    Refused(FTarget, "cannot be examined: " + SystemError(errno));
  }
}

TFolderSave::~TFolderSave() {
  if (FFolderHandle >= 0) ::close(FFolderHandle);
  std::error_code Ec;
  if (!FFolder.empty() && !FSwapped) fs::remove_all(FFolder, Ec);  // only new names and links
}

void TFolderSave::Failed(const fs::path& What, const std::string& Why) const {
  throw std::runtime_error("Saving failed: " + PrintableName(What) + " " + Why + "; " +
                           PrintableName(FTarget) +
                           (FTargetExisted ? " is left as it was" : " is not made"));
}

void TFolderSave::Begin() {
  const fs::path Parent = FTarget.parent_path();
  std::error_code Ec;
  fs::create_directories(Parent, Ec);
  if (Ec) Refused(Parent, "cannot be made: " + Ec.message());
  if (::access(Parent.c_str(), W_OK | X_OK) != 0)
    Refused(Parent, "is not writable: the new train is written into a folder beside " +
                        PrintableName(FTarget) + " and put in its place");
  RemoveLeftovers(FTarget, FLayout);
  for (unsigned Attempt = 0; FFolder.empty(); ++Attempt) {
    const fs::path Name = NewFolderName(FTarget, Attempt);
    if (::mkdir(Name.c_str(), 0777) == 0)
      FFolder = Name;
    else if (errno != EEXIST || Attempt == 100)
      Refused(Name, "cannot be made beside the folder: " + SystemError(errno));
  }
  FFolderHandle = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (FFolderHandle < 0 || ::flock(FFolderHandle, LOCK_EX) != 0)
    Refused(FFolder, "cannot be opened: " + SystemError(errno));
  if (FTargetExisted) Carry({});
}

// Carries the target's folder at Relative into the new folder, entry by entry.
void TFolderSave::Carry(const fs::path& Relative) {
  std::error_code Ec;
  const fs::path From = FTarget / Relative;
  for (const fs::directory_entry& E : fs::directory_iterator(From, Ec)) {
    const fs::path Inner = Relative / E.path().filename();
    const fs::path To = FFolder / Inner;
    const TSavePlace Place = FLayout.Place(Inner);
    if (Place == TSavePlace::spDropped) continue;  // goes with the old folder
    // A file the save replaces is known by the kind the folder's listing gives.
    std::error_code KindEc;
    const fs::file_type Kind = E.symlink_status(KindEc).type();
    if (Place == TSavePlace::spWrittenFile && !KindEc &&
        (Kind == fs::file_type::regular || Kind == fs::file_type::symlink))
      continue;
    struct stat Info {};
    if (!Status(E.path(), Info)) Refused(E.path(), "cannot be examined: " + SystemError(errno));
    switch (Place) {
      case TSavePlace::spWrittenFile:
        if (!S_ISREG(Info.st_mode) && !S_ISLNK(Info.st_mode))
          Refused(E.path(), std::string("is ") + KindName(Info.st_mode) +
                                "; the save writes a file there: remove it or save elsewhere");
        continue;  // replaced by the save's own
      case TSavePlace::spWrittenFolder:
        if (!S_ISDIR(Info.st_mode))
          Refused(E.path(), std::string("is ") + KindName(Info.st_mode) +
                                "; the save writes a folder of frames there: remove it or save "
                                "elsewhere");
        break;
      case TSavePlace::spCarried:
      case TSavePlace::spDropped:
        break;
    }
    const std::string CannotCarry =
        " cannot be carried into the new folder that replaces " + PrintableName(FTarget) + ": ";
    if (S_ISDIR(Info.st_mode)) {
      if (::mkdir(To.c_str(), 0700) != 0) Refused(E.path(), CannotCarry + SystemError(errno));
      Carry(Inner);
      if (::chmod(To.c_str(), Info.st_mode & 07777) != 0)  // once its entries are in
        Refused(E.path(), CannotCarry + SystemError(errno));
    } else if (S_ISREG(Info.st_mode)) {
      if (::link(E.path().c_str(), To.c_str()) != 0)
        Refused(E.path(), CannotCarry + "a second link to it fails (" + SystemError(errno) +
                              "); move it out or save elsewhere");
    } else if (S_ISLNK(Info.st_mode)) {
      const fs::path Text = fs::read_symlink(E.path(), Ec);
      if (Ec || ::symlink(Text.c_str(), To.c_str()) != 0)
        Refused(E.path(), CannotCarry + (Ec ? Ec.message() : SystemError(errno)));
    } else {
      Refused(E.path(), std::string("is ") + KindName(Info.st_mode) + " and" + CannotCarry +
                            "move it out or save elsewhere");
    }
  }
  if (Ec) Refused(From, "cannot be read: " + Ec.message());
}

void TFolderSave::Write(const fs::path& Relative, std::string_view Bytes) {
  // Opened from the new folder's handle; its folders are made when the file's is not there yet.
  const auto Open = [&] {
    return ::openat(FFolderHandle, Relative.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  };
  int Handle = Open();
  if (Handle < 0 && errno == ENOENT && Relative.has_parent_path()) {
    std::error_code Ec;
    fs::create_directories(FFolder / Relative.parent_path(), Ec);
    if (Ec) Failed(FTarget / Relative.parent_path(), "cannot be made: " + Ec.message());
    Handle = Open();
  }
  if (Handle < 0) Failed(FTarget / Relative, "cannot be written: " + SystemError(errno));
  while (!Bytes.empty()) {
    const ssize_t N = ::write(Handle, Bytes.data(), Bytes.size());
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      const int Error = N < 0 ? errno : ENOSPC;
      ::close(Handle);
      Failed(FTarget / Relative, "cannot be written: " + SystemError(Error));
    }
    Bytes.remove_prefix(static_cast<size_t>(N));
  }
  if (::close(Handle) != 0) Failed(FTarget / Relative, "cannot be written: " + SystemError(errno));
}

void TFolderSave::Flush() {
  if (::syncfs(FFolderHandle) != 0)
    Failed(FTarget, "cannot be flushed to the disk: " + SystemError(errno));
  if (FTargetExisted && ::fchmod(FFolderHandle, FTargetMode) != 0)
    Failed(FTarget, "cannot keep its permissions: " + SystemError(errno));
}

void TFolderSave::Swap() {
  int Done = ::renameat2(AT_FDCWD, FFolder.c_str(), AT_FDCWD, FTarget.c_str(),
                         FTargetExisted ? RENAME_EXCHANGE : RENAME_NOREPLACE);
  if (Done != 0 && errno == EINVAL && !FTargetExisted)  // no RENAME_NOREPLACE there
    Done = ::rename(FFolder.c_str(), FTarget.c_str());
  if (Done != 0)
    Failed(FTarget, errno == EINVAL ? "cannot be swapped with the new folder in one step on "
                                      "its file system; save into a new folder"
                                    : "cannot be put in place: " + SystemError(errno));
  FSwapped = true;
  // The swap itself on the disk before the old folder goes.
  const int Parent = ::open(FTarget.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Parent >= 0) {
    ::fsync(Parent);
    ::close(Parent);
  }
}

void TFolderSave::RemoveOld() {
  if (!FSwapped || !FTargetExisted) return;
  if (!RemoveOwn(FFolder, FTarget, {}, FLayout))
    GlobalLog("Saved into " + PrintableName(FTarget) + "; the old folder " +
                  PrintableName(FFolder) + " holds files that are not surely its own; it stays",
              etWarning);
}

}  // namespace orvo
