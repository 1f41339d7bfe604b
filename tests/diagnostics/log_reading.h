// Test helpers: a fresh scratch folder per test and the event log read back line by line, each
// line split into its timestamp, tag and text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvo::testing {

// A new empty folder under the system's temporary folder. The destructor removes it.
class TScratchFolder {
 public:
  TScratchFolder();
  ~TScratchFolder();
  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& Name);

 private:
  std::filesystem::path FPath;
  std::vector<std::string> FFiles;
};

std::string ReadWholeFile(const std::string& FileName);

struct TLogLine {
  std::string Stamp;  // "dd-mm-yy hh:mm:ss "
  std::string Tag;    // four characters
  std::string Text;
};

// Every line of the log; fails the current test when a line lacks its CR LF or its timestamp.
std::vector<TLogLine> ReadLogLines(const std::string& FileName);
// Only the texts.
std::vector<std::string> ReadLogTexts(const std::string& FileName);

}  // namespace orvo::testing
