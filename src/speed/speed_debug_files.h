// The diagnostic text files of the speed cleaning: delta tables and platform lists, ASCII with
// CR LF, replacing an earlier file of the same name. Nothing reads them back; a file that cannot
// be written is reported to the event log and the cleaning goes on.
#pragma once

#include <string>

#include "shell/kadr_info.h"
#include "speed/speed_platforms.h"

namespace orvo {

// One line per entry 0..realcount-1: "%3.1f \t%10.1f \t%10.1f \t%10.1f \t%10.1f" of Delta,
// ErrorBetweenFrames, MinErrorBetweenFrames, ErrorWithAVG and Deviation * ErrorWithAVG *
// ErrorBetweenFrames. A table without entries writes nothing. Returns false when the file
// could not be written (already reported).
bool SaveDeltas(const TKadrInfoArray& T, const std::string& FileName);

// One line per platform 0..count-1: "%d\t%d\t%4.1f\t%8.2f" of a, b, Value, error; with no
// platform the file is written empty. Returns false when it could not be written (reported).
bool SavePlatforms(const std::string& FileName, const TPlatformArray& P, int count);

// Where a debug file that could not be written is reported.
void ReportDebugFileError(const std::string& Text);

}  // namespace orvo
