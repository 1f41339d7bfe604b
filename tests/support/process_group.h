// The processes of a process group, for the tests that check a command's group did not outlive
// it: read from /proc, zombies (already ended, waiting to be reaped) not counted.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/read_text.h"

namespace orvo {

inline int LiveProcessesOfGroup(pid_t Group) {
  namespace fs = std::filesystem;
  int Count = 0;
  for (const fs::directory_entry& E : fs::directory_iterator("/proc")) {
    const std::string Name = E.path().filename().string();
    if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string Stat = ReadText(E.path() / "stat");
    const size_t Paren = Stat.rfind(')');
    if (Paren == std::string::npos) continue;
    std::istringstream In(Stat.substr(Paren + 2));
    char State = 0;
    pid_t Parent = 0, ProcessGroup = 0;
    In >> State >> Parent >> ProcessGroup;
    Count += ProcessGroup == Group && State != 'Z' && State != 'X';
  }
  return Count;
}

}  // namespace orvo
