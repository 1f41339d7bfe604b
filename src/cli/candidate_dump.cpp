/*
 * Runs one detection into local results and writes them to a file named by the task's channel.
 */
#include "cli/candidate_dump.h"

#include <filesystem>

#include "recognition/kadrs_table.h"
#include "shell/file_access.h"

namespace orvo {

std::string CandidateTableFileName(const std::string& Dir, int Channel) {
  // Any Channel other than 0 gets the R name.
  return (std::filesystem::path(Dir) / (Channel == 0 ? "kadrs-L.txt" : "kadrs-R.txt")).string();
}

void WriteCandidateTable(const std::string& Dir, const TTaskResults& Task,
                         const TFixedDetectionSettings& Settings) {
  // Detection runs before the folder is made, so if it throws, no new folder is left.
  TGeneralParameters P;
  TAllKadrs Kadrs;
  DetectWithFixedSettings(Task, Settings, P, Kadrs);
  MakeOutputFolder(Dir);
  WriteKadrsTable(Kadrs, P, CandidateTableFileName(Dir, Task.ChannelNum));
}

}  // namespace orvo
