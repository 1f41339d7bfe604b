// For the tests that look for rows of the runner's printed tables: the text with every run of
// spaces taken as one, since a table's columns widen to their widest cell.
#pragma once

#include <string>

namespace orvo {

inline std::string SpacesCollapsed(const std::string& Text) {
  std::string C;
  for (const char Ch : Text)
    if (Ch != ' ' || C.empty() || C.back() != ' ') C += Ch;
  return C;
}

// True when the printed Text holds the table row Row, however its columns are spaced.
inline bool HoldsRow(const std::string& Text, const std::string& Row) {
  return SpacesCollapsed(Text).find(SpacesCollapsed(Row)) != std::string::npos;
}

}  // namespace orvo
