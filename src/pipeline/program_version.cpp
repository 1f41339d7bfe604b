/*
 * Merges a run document into one that already holds format and version.
 */
#include "pipeline/program_version.h"

namespace orvo {

TJson VersionedRunDocument(const TJson& Document) {
  TJson Versioned = {{"format", kRunDocumentFormat}, {"version", ProgramVersion()}};
  Versioned.update(Document);
  return Versioned;
}

}  // namespace orvo
