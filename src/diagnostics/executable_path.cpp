/*
 * Answers each question afresh from the environment, the password database or the file system; a
 * failed lookup becomes an empty path or a fallback. WorkingFolderRoot combines the others:
 * InstalledProgram first, then the write test, and StateFolder only when ExeDir is ruled out.
 * StateFolder in turn needs HomeFolder only when XDG_STATE_HOME is unusable.
 */
#include "diagnostics/executable_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

// The installed data folder seen from the installed programs' folder (set by the build from the
// install layout).
#ifndef ORVO_DATA_FROM_PROGRAMS
#define ORVO_DATA_FROM_PROGRAMS "../share/orvo"
#endif

namespace orvo {

namespace {

std::filesystem::path HomeFolder() {
  if (const char* Home = std::getenv("HOME"); Home && *Home) return Home;
  std::vector<char> Buffer(16384);
  passwd Entry{};
  passwd* Found = nullptr;
  // A user without an entry also gives 0 but leaves Found null, so both are tested. pw_dir points
  // into Buffer and is copied into the returned path before Buffer goes.
  if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found &&
      Found->pw_dir && *Found->pw_dir)
    return Found->pw_dir;
  return {};
}

}  // namespace

std::filesystem::path RunningExecutablePath() {
  std::error_code Ec;
  std::filesystem::path P = std::filesystem::read_symlink("/proc/self/exe", Ec);
  return Ec ? std::filesystem::path() : P;
}

std::filesystem::path StateFolder() {
  const char* State = std::getenv("XDG_STATE_HOME");
  if (State && std::filesystem::path(State).is_absolute())
    return std::filesystem::path(State) / "orvo";
  const std::filesystem::path Home = HomeFolder();
  return Home.empty() ? Home : Home / ".local" / "state" / "orvo";
}

std::filesystem::path InstalledDataFolder(const std::filesystem::path& ExeDir) {
  // Works on the text alone, following no symbolic links: with the default, /usr/bin gives
  // /usr/share/orvo.
  return (ExeDir / ORVO_DATA_FROM_PROGRAMS).lexically_normal();
}

bool InstalledProgram(const std::filesystem::path& ExeDir) {
  std::error_code Ec;
  return std::filesystem::is_regular_file(InstalledDataFolder(ExeDir) / kInstalledMarker, Ec);
}

std::filesystem::path WorkingFolderRoot(const std::filesystem::path& ExeDir) {
  // Creating a file in a folder takes search permission as well as write permission.
  if (!InstalledProgram(ExeDir) && access(ExeDir.c_str(), W_OK | X_OK) == 0) return ExeDir;
  const std::filesystem::path State = StateFolder();
  return State.empty() ? ExeDir : State;
}

}  // namespace orvo
