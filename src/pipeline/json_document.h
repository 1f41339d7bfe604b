// The JSON documents the workbench writes and reads (the run document, the comparison, a saved
// train's description) are built and parsed with nlohmann/json. Members keep the order in which
// they are added, which is the order the documents have always had.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "shell/measured.h"

namespace orvo {

using TJson = nlohmann::ordered_json;

// A number as the documents write it: null when it is not finite, an integer when the value is
// one (7, not 7.0; -0.0 as 0), otherwise the shortest text that reads back as the same double.
TJson JsonNumber(double Value);

// A figure the run may not have measured: its number as JsonNumber writes it, or null.
TJson MeasuredJson(const TMeasured& Value);

// The compact one-line text of a document. Text that is not valid UTF-8 is written with the
// replacement character rather than refused.
std::string JsonText(const TJson& Document);

// Parses a document; throws std::runtime_error naming Source (a file name) and the position of
// the fault when Text is not JSON.
TJson ParseJson(const std::string& Text, const std::string& Source);

}  // namespace orvo
