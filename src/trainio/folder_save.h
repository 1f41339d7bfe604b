// A set of files put in place whole. A save into a folder writes into a new folder beside it
// (".<name>.orvo-unfinished-save-<pid>-<n>", on the same file system) and, once every file is
// written and flushed to the disk, swaps the two in one step (renameat2 with RENAME_EXCHANGE;
// a new folder: one rename). A kill at any moment leaves the folder as it was or wholly the new
// one. The entries of the folder that the save does not write are carried into the new folder
// before anything is written (files as second hard links, symbolic links as links, folders as
// folders), so the swap loses none of them; what cannot be carried is refused by name. The old
// folder is removed once the new one stands in its place. Leftovers of a save that was killed
// are removed by the next save into the same folder, and only what is surely a save's own: the
// files it writes, second links of what stands in the folder, folders emptied of those.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvo {

// What a save does at a place of the folder, given by its path relative to the folder.
enum class TSavePlace {
  spCarried,        // the user's: carried into the new folder as it is
  spWrittenFile,    // a file the save writes; what stands there is replaced
  spWrittenFolder,  // a folder the save writes into
  spDropped,        // the replaced save's own: left with the old folder, not carried
};

struct TFolderLayout {
  std::function<TSavePlace(const std::filesystem::path& Relative)> Place;
  // Whether a file at a relative path is one that any save of this kind writes: in a leftover
  // folder of a killed save such a file is the save's own.
  std::function<bool(const std::filesystem::path& Relative)> OwnFile;
};

// The mark in the names of a save's folders beside the target.
inline constexpr const char* kUnfinishedSaveMark = ".orvo-unfinished-save-";

// One save into a folder. Every failure throws std::runtime_error naming the file or folder,
// "Saving refused: ..." before anything is written, "Saving failed: ..." after; until Swap has
// put the new folder in place, the target stays as it was and the destructor removes the new
// folder.
class TFolderSave {
 public:
  // Checks the target (Dir made absolute, a symbolic link followed): absent, or a writable
  // folder that is not a mount point. Writes nothing.
  TFolderSave(const std::filesystem::path& Dir, TFolderLayout Layout);
  ~TFolderSave();
  TFolderSave(const TFolderSave&) = delete;
  TFolderSave& operator=(const TFolderSave&) = delete;

  const std::filesystem::path& Target() const { return FTarget; }
  // Removes the leftovers of killed saves into the target, makes the new folder and carries the
  // target's entries into it; a place the save writes that stands in the target as something
  // else (train.json as a folder) is refused here.
  void Begin();
  // Writes a new file at Relative (its folders made as needed); several threads may write files
  // at once.
  void Write(const std::filesystem::path& Relative, std::string_view Bytes);
  // Flushes every file of the new folder to the disk (one syncfs of its file system).
  void Flush();
  // Puts the new folder in the target's place; from here on the save has happened.
  void Swap();
  // Removes the old folder, now under the new folder's former name. Anything in it that is
  // not surely the save's own stays there (and is logged).
  void RemoveOld();

 private:
  void Carry(const std::filesystem::path& Relative);
  [[noreturn]] void Failed(const std::filesystem::path& What, const std::string& Why) const;

  std::filesystem::path FTarget;
  TFolderLayout FLayout;
  bool FTargetExisted = false;
  unsigned FTargetMode = 0;
  std::filesystem::path FFolder;  // the new folder, after Swap the old one
  int FFolderHandle = -1;         // held with a lock while the save runs
  bool FSwapped = false;
};

}  // namespace orvo
