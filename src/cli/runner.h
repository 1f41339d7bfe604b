// The headless run: presses "Generate virtual train", waits for both channels, presses
// "Recognition" and waits for both chains up to the requested stage, exactly as the window
// would, then writes the JSON document and the tables.
#pragma once

#include <iosfwd>

#include "pipeline/run_options.h"
#include "shell/pipeline_controller.h"

namespace orvo {

// Where a run draws its stage lines while it works (TRunProgress): a terminal's stream and its
// width in columns (0 unknown). Without a stream nothing is drawn (stderr is no terminal, or
// --quiet).
struct TRunDisplay {
  std::ostream* Terminal = nullptr;
  int Columns = 0;
};

// Runs the pipeline with the given factory; returns the exit code. Errors go to Err, the short
// summary to Out, the stage lines to Display's terminal (taken away before anything else is
// printed).
int RunPipeline(const TRunOptions& Options, TStageWorkerFactory& Factory, std::ostream& Out,
                std::ostream& Err, const TRunDisplay& Display = {});

}  // namespace orvo
