// Where the running program lives, read from /proc/self/exe, and where it keeps its files. The
// event log is named from it and log names without a folder are put beside it. An installed
// program, or one whose folder it may not write, keeps its working folders and event log in
// the user's state folder instead.
#pragma once

#include <filesystem>

namespace orvo {

// The running executable's full path; empty when /proc/self/exe cannot be read.
std::filesystem::path RunningExecutablePath();

// The user's state folder of the workbench: $XDG_STATE_HOME/orvo, or ~/.local/state/orvo when
// XDG_STATE_HOME is unset, empty or not an absolute path; empty when no home folder is known.
// Only computed; nothing is created.
std::filesystem::path StateFolder();

// The install's data folder (share/orvo) seen from a program in ExeDir (the install's bin/),
// where the installed copy of the shipped data lies; only computed.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& ExeDir);

// The file the install puts into its data folder to say that the programs beside it are
// installed ones.
inline constexpr const char* kInstalledMarker = "installed";

// Whether the program in ExeDir is an installed one: its install's data folder holds the marker.
bool InstalledProgram(const std::filesystem::path& ExeDir);

// Where a program in ExeDir keeps its working folders and event log: StateFolder() for an
// installed program, whatever it may write (root may write /usr/bin, which is no place for
// them); otherwise ExeDir itself while the program may create files in it, else StateFolder().
// ExeDir when the state folder is unknown.
std::filesystem::path WorkingFolderRoot(const std::filesystem::path& ExeDir);

}  // namespace orvo
