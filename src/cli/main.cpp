// orvo-run: the workbench's pipeline without windows.
#include <iostream>

#include "cli/run_options.h"
#include "cli/runner.h"
#include "cli/slurm_sweep.h"
#include "cli/stop_signals.h"
#include "pipeline/stage_factory.h"
#include "cli/sweep.h"
#include "diagnostics/exception_hook.h"
#include "diameter/circle_workspace.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"

int main(int argc, char** argv) {
  using namespace orvo;
  TRunOptions Options;
  try {
    Options = ParseRunOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& E) {
    std::cerr << "orvo-run: " << E.what() << "\n" << RunUsage();
    return kExitBadArguments;
  }
  if (Options.Help) {
    std::cout << RunUsage();
    return kExitOk;
  }
  TExceptionReportingGuard Reporting;  // first: every later exception is reported
  InitWorkingFolders();
  if (!Options.DebugFolder.empty() && !UseDebugFolder(Options.DebugFolder)) {
    std::cerr << "orvo-run: cannot create the debug folder " << PrintableName(Options.DebugFolder) << "\n";
    return kExitFailed;
  }
  if (!Options.CollectDir.empty())
    return CollectSlurmSweep(Options.CollectDir, std::cout, std::cerr, Options.Strict);
  if (Options.Sweep && Options.Slurm) return RunSlurmSweep(Options, std::cout, std::cerr);
  if (Options.Sweep) return RunSweep(Options, std::cout, std::cerr);
  StartCircleWorkspace();  // built while the first stages run
  TDefaultStageFactory Factory;
  Factory.RecognitionDebug = Options.Debug;
  Factory.RecognitionLogging = Options.Log;
  InstallStopSignals();
  const int Code = RunPipeline(Options, Factory, std::cout, std::cerr);
  RemoveStopSignals();
  FreeCircleWorkspace();
  return Code;
}
