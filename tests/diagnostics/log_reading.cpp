/*
 * Gives each test a private folder on disk and turns a written log back into checked records.
 * Reading goes in layers: the file is taken as raw bytes, cut at each CR LF and matched against
 * one pattern, and the text-only reader drops the timestamps and tags. A malformed line is
 * recorded as a test failure instead of being thrown, so the caller still gets the lines that did
 * parse.
 */
#include "log_reading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>

#include "diagnostics/error_manager.h"

namespace orvo::testing {

TScratchFolder::TScratchFolder() {
  static std::atomic<int> Counter{0};
  // The process id keeps test programs running at once apart, and the counter keeps the folders of
  // one process apart.
  FPath = std::filesystem::temp_directory_path() /
          ("orvo_diag_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
  std::filesystem::remove_all(FPath);
  std::filesystem::create_directories(FPath);
}

TScratchFolder::~TScratchFolder() {
  // With an error code remove_all reports a filesystem error without throwing, which in a
  // destructor would end the program.
  std::error_code Ec;
  std::filesystem::remove_all(FPath, Ec);
}

std::string TScratchFolder::File(const std::string& Name) {
  FFiles.push_back((FPath / Name).string());
  return FFiles.back();
}

std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

std::vector<TLogLine> ReadLogLines(const std::string& FileName) {
  // A dot matches neither CR nor LF, so a stray line end inside a line makes the match fail.
  static const std::regex Line(R"(^(\d\d-\d\d-\d\d \d\d:\d\d:\d\d )(.{4})(.*)$)");
  const std::string Bytes = ReadWholeFile(FileName);
  std::vector<TLogLine> Lines;
  std::size_t Start = 0;
  while (Start < Bytes.size()) {
    const std::size_t End = Bytes.find("\r\n", Start);
    if (End == std::string::npos) {
      ADD_FAILURE() << "line without CR LF at the end of " << FileName;
      break;
    }
    const std::string Text = Bytes.substr(Start, End - Start);
    std::smatch M;
    if (std::regex_match(Text, M, Line))
      Lines.push_back({M[1], M[2], M[3]});
    else
      ADD_FAILURE() << "not a log line: \"" << Text << "\"";
    Start = End + 2;
  }
  return Lines;
}

std::vector<std::string> ReadLogTexts(const std::string& FileName) {
  std::vector<std::string> Texts;
  for (const TLogLine& L : ReadLogLines(FileName)) Texts.push_back(L.Text);
  return Texts;
}

}  // namespace orvo::testing
