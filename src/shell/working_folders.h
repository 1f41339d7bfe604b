// The working folders beside the executable (TaskINI, ExeFolder), fixed once at start-up and
// read-only afterwards, and the builders of every debug and report file name. The builders only
// compute names; none of them touches the file system.
#pragma once

#include <filesystem>
#include <string>

namespace orvo {

struct TTaskINI {
  std::string AVI;
  std::string HTML;
  std::string Archive;
  std::string DB;
  std::string Drive;
  std::string Share;
  std::string Config;
  std::string DebData;
};

extern TTaskINI TaskINI;
// The executable's folder with a trailing separator.
extern std::string ExeFolder;

// Start-up: '.' as decimal separator, ExeFolder and TaskINI from ExeDir, then the AVI, DebData,
// DebData/test and Config folders created with their parents. A folder that cannot be created is
// not reported here. Without an argument ExeDir is the executable's folder (/proc/self/exe),
// or, for an installed program that may not write there, the state folder
// (WorkingFolderRoot), which the event log then says once.
// A library loaded into another program (the Python module) passes MakeFolders false: the
// names are fixed and nothing is created beside it until a debug file is written there.
void InitWorkingFolders();
void InitWorkingFolders(const std::filesystem::path& ExeDir, bool MakeFolders = true);

// Start-up, after InitWorkingFolders: the debug files go to Folder/test instead (created), so
// processes running side by side never write one file. False when it cannot be created.
bool UseDebugFolder(const std::filesystem::path& Folder);

std::string DebDataFolder();
std::string TestFolder();
std::string VideoBaseName(const std::string& FileName);
std::string TestFileBase(const std::string& FileName);
std::string RecognitionLogFileName(const std::string& FileName);
std::string KadrsLogFileName(const std::string& FileName, int a, int b);
std::string PrnFileName(const std::string& FileName, int a, int b, int c, int d);
std::string KFileName(const std::string& FileName);
std::string DeltaFileName(const std::string& FileName, int n);
std::string PlatformFileName(const std::string& FileName, int n);
// The installed copy of a shipped data file (vag.dat): Name in the install's data folder
// (share/orvo beside the programs' bin/); empty when the executable's path is unknown.
std::string InstalledDataFileName(const std::string& Name);
// Name in the running program's own folder when the program works elsewhere (its working
// folders in the state folder: an installed program, or one whose folder it may not write);
// empty when it works in its own folder or the executable's path is unknown.
std::string BesideProgramFileName(const std::string& Name);
// ExeFolder + "AVI/video<Channel>.avi": the name of a channel's video.
std::string VideoFileName(int Channel);

}  // namespace orvo
