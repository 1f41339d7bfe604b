// The runner's argument lists as the option tests read them: what a list is refused with.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/run_options.h"

namespace orvo {

// The message an argument list is refused with, or "accepted".
inline std::string Refusal(const std::vector<std::string>& Args) {
  try {
    ParseRunOptions(Args);
    return "accepted";
  } catch (const std::invalid_argument& E) {
    return E.what();
  }
}

}  // namespace orvo
