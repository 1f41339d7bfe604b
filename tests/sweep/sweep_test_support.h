// Shared by the sweep tests: a fresh folder per test (also the TMPDIR of the sweep's temporary
// folder while it lives), whole-file reads, the stand-in run program and command answers.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "diagnostics/executable_path.h"
#include "shell/child_process.h"
#include "support/read_text.h"

namespace orvo {

inline std::string ReadFile(const std::filesystem::path& P) {
  return ReadText(P);
}

inline std::string StandInProgram() {
  return (RunningExecutablePath().parent_path() / "orvo_sweep_stand_in").string();
}

// What a stand-in command answers.
inline TCommandResult Answer(int ExitStatus, const std::string& Out,
                             const std::string& Error = "") {
  TCommandResult R;
  R.Started = true;
  R.End.ExitStatus = ExitStatus;
  R.Out = Out;
  R.Error = Error;
  return R;
}

class TSweepFolder {
 public:
  explicit TSweepFolder(const std::string& Name)
      : Path(std::filesystem::temp_directory_path() /
             ("orvo-sweep-test-" + Name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path / "tmp");
    const char* Old = getenv("TMPDIR");
    FHadOld = Old != nullptr;
    if (Old) FOld = Old;
    setenv("TMPDIR", (Path / "tmp").c_str(), 1);
  }
  ~TSweepFolder() {
    if (FHadOld)
      setenv("TMPDIR", FOld.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(Path);
  }
  bool TemporaryFolderGone() const { return std::filesystem::is_empty(Path / "tmp"); }
  std::filesystem::path Path;

 private:
  std::string FOld;
  bool FHadOld = false;
};

}  // namespace orvo
