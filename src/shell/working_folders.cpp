/*
 * Settles at start-up where the program keeps its videos, debug files and settings, and turns a
 * video's name into the names of the files written about it. The start-up functions fill the
 * globals TaskINI and ExeFolder. The debug name builders read TaskINI.DebData afresh at each call
 * and chain from DebDataFolder through TestFolder to TestFileBase, so start-up must come before
 * them. Nothing here locks the globals.
 */
#include "shell/working_folders.h"

#include <unistd.h>

#include <system_error>

#include "diagnostics/executable_path.h"
#include "diagnostics/global_error_manager.h"
#include "diagnostics/printable_name.h"
#include "shell/text_format.h"

namespace orvo {

TTaskINI TaskINI;
std::string ExeFolder;

namespace {
constexpr char kSep = std::filesystem::path::preferred_separator;
}

void InitWorkingFolders() {
  const std::filesystem::path Exe = RunningExecutablePath();
  const std::filesystem::path ExeDir =
      Exe.empty() ? std::filesystem::current_path() : Exe.parent_path();
  const std::filesystem::path Root = WorkingFolderRoot(ExeDir);
  // Said once in each event log: the line is written only while the log is new.
  const std::shared_ptr<tErrorManager> Log = GlobalErrorManager();
  std::error_code Ec;
  // Stays false without a log, which also guards the use of Log below. A failed existence test
  // counts as a new log.
  const bool NewLog = Log && !std::filesystem::exists(Log->LogName(), Ec);
  InitWorkingFolders(Root);
  if (Root != ExeDir && NewLog)
    Log->Log(
        "Working folders and event log in " + PrintableName(Root) + ": the program's folder " +
        PrintableName(ExeDir) +
        (access(ExeDir.c_str(), W_OK | X_OK) == 0 ? " belongs to an install" : " is not writable"));
}

void InitWorkingFolders(const std::filesystem::path& ExeDir, bool MakeFolders) {
  UseDotDecimalSeparator();
  // Trailing separators go, so "/opt/x/" and "/opt/x" give the same names; a lone "/" is kept.
  std::string Drive = ExeDir.string();
  while (Drive.size() > 1 && Drive.back() == kSep) Drive.pop_back();
  ExeFolder = Drive + kSep;
  // Starts from empty fields, so a repeated call also drops a folder set by UseDebugFolder.
  TaskINI = TTaskINI{};
  TaskINI.Drive = Drive;
  TaskINI.AVI = Drive + kSep + "AVI";
  TaskINI.DebData = Drive + kSep + "DebData";
  TaskINI.Config = Drive + kSep + "Config";
  if (!MakeFolders) return;
  for (const std::string& Folder :
       {TaskINI.AVI, TaskINI.DebData, TaskINI.DebData + kSep + "test", TaskINI.Config}) {
    // With an error code a failure doesn't throw, and the remaining folders are still tried.
    std::error_code Ec;
    std::filesystem::create_directories(Folder, Ec);
  }
}

bool UseDebugFolder(const std::filesystem::path& Folder) {
  // Made absolute so that a later change of the current directory can't move the debug files.
  std::string Path = std::filesystem::absolute(Folder).string();
  while (Path.size() > 1 && Path.back() == kSep) Path.pop_back();
  std::error_code Ec;
  std::filesystem::create_directories(Path + kSep + "test", Ec);
  // This test decides, not the result of create_directories, which is also false for a folder that
  // already exists. On failure TaskINI.DebData keeps its old value.
  if (!std::filesystem::is_directory(Path + kSep + "test", Ec)) return false;
  TaskINI.DebData = Path;
  return true;
}

std::string DebDataFolder() {
  return TaskINI.DebData + kSep;
}
std::string TestFolder() {
  return DebDataFolder() + "test" + kSep;
}

std::string VideoBaseName(const std::string& FileName) {
  size_t Slash = FileName.find_last_of(kSep);
  std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  // Cuts the last four characters unseen: "/v/video1.avi" gives "video1", while ".avi" gives an
  // empty name.
  return Name.size() <= 4 ? std::string() : Name.substr(0, Name.size() - 4);
}

std::string TestFileBase(const std::string& FileName) {
  return TestFolder() + VideoBaseName(FileName);
}
std::string RecognitionLogFileName(const std::string& FileName) {
  return TestFileBase(FileName) + ".log";
}
std::string KadrsLogFileName(const std::string& FileName, int a, int b) {
  return Format("%s.Kadrs-%d-%d.log", TestFileBase(FileName).c_str(), a, b);
}
std::string PrnFileName(const std::string& FileName, int a, int b, int c, int d) {
  return Format("%s-%d-%d-%d-%d.prn", TestFileBase(FileName).c_str(), a, b, c, d);
}
std::string KFileName(const std::string& FileName) {
  return TestFileBase(FileName) + "K.txt";
}
std::string DeltaFileName(const std::string& FileName, int n) {
  return Format("%s.delta%d.txt", TestFileBase(FileName).c_str(), n);
}
std::string PlatformFileName(const std::string& FileName, int n) {
  return Format("%s.platform%d.txt", TestFileBase(FileName).c_str(), n);
}
std::string InstalledDataFileName(const std::string& Name) {
  const std::filesystem::path Exe = RunningExecutablePath();
  if (Exe.empty()) return {};
  return (InstalledDataFolder(Exe.parent_path()) / Name).string();
}
std::string BesideProgramFileName(const std::string& Name) {
  const std::filesystem::path Exe = RunningExecutablePath();
  if (Exe.empty() || WorkingFolderRoot(Exe.parent_path()) == Exe.parent_path()) return {};
  return (Exe.parent_path() / Name).string();
}

std::string VideoFileName(int Channel) {
  // Built on ExeFolder, so UseDebugFolder doesn't affect it.
  return ExeFolder + "AVI" + kSep + "video" + std::to_string(Channel) + ".avi";
}

}  // namespace orvo
