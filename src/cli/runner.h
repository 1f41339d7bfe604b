// The headless run: presses "Generate virtual train", waits for both channels, presses
// "Recognition" and waits for both chains up to the requested stage, exactly as the window
// would, then writes the JSON document and the tables.
#pragma once

#include <iosfwd>

#include "pipeline/run_options.h"
#include "shell/pipeline_controller.h"

namespace orvo {

// Runs the pipeline with the given factory; returns the exit code. Progress and errors go to Err,
// the short summary to Out.
int RunPipeline(const TRunOptions& Options, TStageWorkerFactory& Factory, std::ostream& Out,
                std::ostream& Err);

}  // namespace orvo
