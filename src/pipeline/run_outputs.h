// The outputs of one run, as the runner writes them and the window exports them: the run's
// tables and the alarms' tables into a folder, then the run document with its comparison, the
// alarms' members and whatever the caller adds. Both write through this one function, so their
// files cannot drift apart.
#pragma once

#include <string>

#include "pipeline/alarm_report.h"
#include "pipeline/scored_results.h"
#include "shell/pipeline_controller.h"
#include "trainio/json_document.h"

namespace orvo {

// Every member has its default written out, so that a designated initializer may leave any of
// them out (g++ warns of a member left out that has none).
struct TRunOutputs {
  // The run's tables (WriteRunTables) and the alarms' (WriteAlarmTables); empty: none.
  std::string TablesDir{};
  // The run document (a file, "-" for the standard output); empty: none.
  std::string JsonFile{};
  // The results scored instead of the chain's (--score) and the file they were read from: the
  // tables and the document are those of the results, and the document names the file.
  const TScoredResults* Scored = nullptr;
  std::string ScoreFile{};
  // The document's "comparison" (ComparisonMemberJson); null: the document has none.
  TJson Comparison = nullptr;
  // Members the document ends with, after the alarms' (the external algorithm's "external").
  TJson Extra = TJson::object();
};

// Writes the tables, then the document, of the controller's run with its Alarms; the document
// starts with its format and the program's version (VersionedRunDocument). Throws
// std::runtime_error naming the first file that cannot be written; the files before it stay
// written, each whole.
void WriteRunOutputs(const TPipelineController& Controller, const TRunAlarms& Alarms,
                     const TRunOutputs& Outputs);

}  // namespace orvo
