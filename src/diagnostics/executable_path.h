// Where the running program lives, read from /proc/self/exe, and where it keeps its files. The
// event log is named from it and log names without a folder are put beside it. An installed
// program whose folder it may not write keeps its working folders and event log in the user's
// state folder instead.
#pragma once

#include <filesystem>

namespace orvo {

// The running executable's full path; empty when /proc/self/exe cannot be read.
std::filesystem::path RunningExecutablePath();

// The user's state folder of the workbench: $XDG_STATE_HOME/orvo, or ~/.local/state/orvo when
// XDG_STATE_HOME is unset, empty or not an absolute path; empty when no home folder is known.
// Only computed; nothing is created.
std::filesystem::path StateFolder();

// Where a program in ExeDir keeps its working folders and event log: ExeDir itself while the
// program may create files in it, else StateFolder() (ExeDir when that is unknown).
std::filesystem::path WorkingFolderRoot(const std::filesystem::path& ExeDir);

}  // namespace orvo
