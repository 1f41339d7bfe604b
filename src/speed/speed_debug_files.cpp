/*
 * Turns a motion table or a platform list into tab-separated text, one line per entry. Both savers
 * build every line in memory first, then pass them to one shared writer, which turns a
 * std::exception into a warning and a false result so the cleaning can go on.
 */
#include "speed/speed_debug_files.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "diagnostics/global_error_manager.h"
#include "shell/text_file.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

bool WriteDebugFile(const std::string& FileName, const std::vector<std::string>& Lines) {
  try {
    WriteTextLines(FileName, Lines);
    return true;
  } catch (const std::exception& E) {
    ReportDebugFileError(std::string("Speed cleaning debug file not written: ") + E.what());
    return false;
  }
}

}  // namespace

void ReportDebugFileError(const std::string& Text) {
  GlobalLog(Text, etWarning);
}

// Returning true for an empty table leaves an earlier file of that name in place; a table that has
// entries but a valid count of 0 still goes to the writer with no lines.
bool SaveDeltas(const TKadrInfoArray& T, const std::string& FileName) {
  if (T.ki.empty()) return true;
  const int N = ValidEntries(T);
  std::vector<std::string> Lines(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    // "%3.1f \t%10.1f \t%10.1f \t%10.1f \t%10.1f"
    const TKadrInfo& K = T.ki[i];
    std::string& Line = Lines[static_cast<size_t>(i)];
    Line.reserve(64);
    AppendFixed(Line, K.Delta, 3, 1);
    for (double Value : {K.ErrorBetweenFrames, K.MinErrorBetweenFrames, K.ErrorWithAVG,
                         K.Deviation * K.ErrorWithAVG * K.ErrorBetweenFrames}) {
      Line += " \t";
      AppendFixed(Line, Value, 10, 1);
    }
  }
  return WriteDebugFile(FileName, Lines);
}

bool SavePlatforms(const std::string& FileName, const TPlatformArray& P, int count) {
  // A bad count is clamped here, not thrown on as in the platform functions: with five platforms,
  // 7 writes five lines and -1 writes none.
  count = std::clamp<int>(count, 0, static_cast<int>(P.size()));
  std::vector<std::string> Lines(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // "%d\t%d\t%4.1f\t%8.2f"
    std::string& Line = Lines[static_cast<size_t>(i)];
    Line = std::to_string(P[i].a) + '\t' + std::to_string(P[i].b) + '\t';
    AppendFixed(Line, P[i].Value, 4, 1);
    Line += '\t';
    AppendFixed(Line, P[i].error, 8, 2);
  }
  return WriteDebugFile(FileName, Lines);
}

}  // namespace orvo
