// Where the running program lives, read from /proc/self/exe. The event log is named from it and
// log names without a folder are put beside it.
#pragma once

#include <filesystem>

namespace orvo {

// The running executable's full path; empty when /proc/self/exe cannot be read.
std::filesystem::path RunningExecutablePath();

}  // namespace orvo
