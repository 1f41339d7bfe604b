// Helpers of the recognition driver tests: working folders with the shipped wagon catalogue
// beside them, and the event log captured while a test runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/error_manager.h"
#include "diagnostics/executable_path.h"
#include "diagnostics/global_error_manager.h"
#include "speed/speed_test_support.h"

namespace orvo::recognition_test {

namespace fs = std::filesystem;

// Fresh working folders; with Catalogue the shipped vag.dat (beside the test program) is put
// where the recognition reads it.
class TRunFolders : public speed_test::TTempFolders {
 public:
  explicit TRunFolders(bool Catalogue = true) {
    if (Catalogue)
      fs::copy_file(RunningExecutablePath().parent_path() / "vag.dat", Root() / "vag.dat");
  }
};

// The program-wide event log, replaced for the test's lifetime by one whose events are kept.
class TCapturedLog {
 public:
  TCapturedLog()
      : FPath(fs::temp_directory_path() /
              ("orvo_recognition_" + std::to_string(::getpid()) + ".err")) {
    auto M = std::make_shared<tErrorManager>(FPath.string());
    M->SetOnLogEvent([this](std::string& Event, tEventType& Type) {
      Events.push_back(EventTypeTag(Type) + Event);
    });
    FPrevious = SetGlobalErrorManager(M);
  }
  ~TCapturedLog() {
    SetGlobalErrorManager(FPrevious);
    fs::remove(FPath);
  }
  std::vector<std::string> Events;  // tag and text

 private:
  fs::path FPath;
  std::shared_ptr<tErrorManager> FPrevious;
};

}  // namespace orvo::recognition_test
