// Whole-file reads for the tests that check what the workbench wrote: the bytes as they are.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvo {

inline std::string ReadText(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

}  // namespace orvo
