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

bool SaveDeltas(const TKadrInfoArray& T, const std::string& FileName) {
  if (T.ki.empty()) return true;
  const int N = ValidEntries(T);
  std::vector<std::string> Lines;
  Lines.reserve(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    const TKadrInfo& K = T.ki[i];
    Lines.push_back(Format("%3.1f \t%10.1f \t%10.1f \t%10.1f \t%10.1f", K.Delta,
                           K.ErrorBetweenFrames, K.MinErrorBetweenFrames, K.ErrorWithAVG,
                           K.Deviation * K.ErrorWithAVG * K.ErrorBetweenFrames));
  }
  return WriteDebugFile(FileName, Lines);
}

bool SavePlatforms(const std::string& FileName, const TPlatformArray& P, int count) {
  count = std::clamp<int>(count, 0, static_cast<int>(P.size()));
  std::vector<std::string> Lines;
  Lines.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    Lines.push_back(Format("%d\t%d\t%4.1f\t%8.2f", P[i].a, P[i].b, P[i].Value, P[i].error));
  return WriteDebugFile(FileName, Lines);
}

}  // namespace orvo
