/*
 * Both entry points only write one line to Err and return kExitFailed; Options, Dir and Out are
 * not touched.
 */
#include "cli/slurm_sweep.h"

#include <ostream>

namespace orvo {

int RunSlurmSweep(const TRunOptions& Options, std::ostream& Out, std::ostream& Err) {
  Err << "orvo-run: --slurm is not built into this orvo-run yet\n";
  return kExitFailed;
}

int CollectSlurmSweep(const std::filesystem::path& Dir, std::ostream& Out, std::ostream& Err) {
  Err << "orvo-run: --sweep-collect is not built into this orvo-run yet\n";
  return kExitFailed;
}

}  // namespace orvo
