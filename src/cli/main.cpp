// orvo-run: the workbench's pipeline without windows.
#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/runner.h"
#include "diagnostics/exception_hook.h"
#include "diameter/circle_workspace.h"
#include "pipeline/program_version.h"
#include "pipeline/run_options.h"
#include "pipeline/stage_factory.h"
#include "shell/file_access.h"
#include "shell/stop_signals.h"
#include "shell/terminal_lines.h"
#include "shell/text_format.h"
#include "shell/working_folders.h"
#include "sweep/slurm_sweep.h"
#include "sweep/sweep.h"

int main(int argc, char** argv) {
  using namespace orvo;
  ReserveStandardDescriptors();  // before anything opens a file
  TRunOptions Options;
  try {
    Options = ParseRunOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& E) {
    std::cerr << RefusalText(E.what());
    return kExitBadArguments;
  }
  if (Options.Help || Options.Version) {
    std::cout << (Options.Help ? RunUsage() : std::string("orvo-run ") + ProgramVersion() + "\n");
    if (std::cout.flush()) return kExitOk;
    std::cerr << "orvo-run: cannot write the standard output\n";
    return kExitFailed;
  }
  TExceptionReportingGuard Reporting;  // first: every later exception is reported
  InitWorkingFolders();
  if (!Options.DebugFolder.empty() && !UseDebugFolder(Options.DebugFolder)) {
    std::cerr << "orvo-run: cannot create the debug folder " << PrintableName(Options.DebugFolder)
              << "\n";
    return kExitFailed;
  }
  if (!Options.CollectDir.empty())
    return CollectSlurmSweep(Options.CollectDir, std::cout, std::cerr, Options.Strict);
  if (Options.Sweep) {
    TSweepSetup Setup;
    Setup.Progress = SweepProgressStyle(Options.Quiet, STDERR_FILENO);
    Setup.ProgressColumns = TerminalColumns(STDERR_FILENO);
    if (Options.Slurm)
      return RunSlurmSweep(Options, std::cout, std::cerr, Setup.Progress, Setup.ProgressColumns);
    return RunSweep(Options, Setup, std::cout, std::cerr);
  }
  StartCircleWorkspace();  // built while the first stages run
  TDefaultStageFactory Factory;
  Factory.RecognitionDebug = Options.Debug;
  Factory.RecognitionLogging = Options.Log;
  InstallStopSignals();
  // A document written to the standard output ("-") has it to itself: what the run prints goes
  // to stderr then.
  const bool DocumentOnStdout =
      Options.JsonFile == kStandardOutputName || Options.SummaryFile == kStandardOutputName;
  // The stage lines on stderr when a person watches it (a terminal) and did not ask for quiet.
  TRunDisplay Display;
  if (!Options.Quiet && IsCursorTerminal(STDERR_FILENO))
    Display = TRunDisplay{&std::cerr, TerminalColumns(STDERR_FILENO)};
  const int Code =
      RunPipeline(Options, Factory, DocumentOnStdout ? std::cerr : std::cout, std::cerr, Display);
  RemoveStopSignals();
  FreeCircleWorkspace();
  // What was printed and could not be written (a full device) is no success either.
  if (!std::cout.flush()) {
    std::cerr << "orvo-run: cannot write the standard output\n";
    return Code == kExitOk ? kExitFailed : Code;
  }
  return Code;
}
