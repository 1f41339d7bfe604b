/*
 * Writes a run's tables and alarm tables, then builds one JSON document from the chain's or the
 * scored results and writes it; an empty folder or file name skips that half.
 */
#include "pipeline/run_outputs.h"

#include "pipeline/program_version.h"
#include "pipeline/run_report.h"
#include "shell/file_access.h"

namespace orvo {

void WriteRunOutputs(const TPipelineController& C, const TRunAlarms& Alarms,
                     const TRunOutputs& Outputs) {
  if (!Outputs.TablesDir.empty()) {
    WriteRunTables(Outputs.TablesDir, C, Outputs.Scored);
    WriteAlarmTables(Outputs.TablesDir, Alarms);
  }
  if (Outputs.JsonFile.empty()) return;
  TJson Document = Outputs.Scored ? ScoredRunDocument(C, *Outputs.Scored, Outputs.Comparison)
                                  : RunDocument(C, Outputs.Comparison);
  AddAlarmMembers(Document, Alarms);
  if (Outputs.Scored) Document["score_file"] = Outputs.ScoreFile;
  // Runs last, so a member in Extra replaces an equally named one set above.
  for (const auto& [Name, Value] : Outputs.Extra.items()) Document[Name] = Value;
  WriteFileAtomically(Outputs.JsonFile, JsonText(VersionedRunDocument(Document)) + "\n");
}

}  // namespace orvo
