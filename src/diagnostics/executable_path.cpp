/*
 * Resolves the /proc/self/exe link; a link that cannot be read gives an empty path.
 */
#include "diagnostics/executable_path.h"

#include <system_error>

namespace orvo {

std::filesystem::path RunningExecutablePath() {
  std::error_code Ec;
  std::filesystem::path P = std::filesystem::read_symlink("/proc/self/exe", Ec);
  return Ec ? std::filesystem::path() : P;
}

}  // namespace orvo
