// The program's version as the run document and the version line give it: the project version,
// with the git commit the build was made from when it was known ("0.1.0+1a2b3c4d5e6f"). Its
// definition is written by the build (cmake/program_version.cmake).
#pragma once

#include "trainio/json_document.h"

namespace orvo {

const char* ProgramVersion();

// The format of the run document (--json), raised when a member changes its meaning or goes.
constexpr const char* kRunDocumentFormat = "orvo-run/1";

// The run document as it is handed out: "format" and "version" first, so a reader knows what it
// reads before the rest, then the document's own members in their order.
TJson VersionedRunDocument(const TJson& Document);

}  // namespace orvo
