// The JSON documents the workbench writes and reads (the run document, the comparison, a saved
// train's description) are built and parsed with nlohmann/json. Members keep the order in which
// they are added, which is the order the documents have always had.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/measured.h"
#include "shell/memory_admission.h"
#include "shell/task_types.h"

namespace orvo {

using TJson = nlohmann::ordered_json;

// A number as the documents write it: null when it is not finite, an integer when the value is
// one (7, not 7.0; -0.0 as 0), otherwise the shortest text that reads back as the same double.
TJson JsonNumber(double Value);

// A figure the run may not have measured: its number as JsonNumber writes it, or null.
TJson MeasuredJson(const TMeasured& Value);

// A wheel as the run document and a saved train's description write it: every member of
// TWheelData under its own name.
TJson WheelJson(const TWheelData& W);

// The compact one-line text of a document. Text that is not valid UTF-8 is written with the
// replacement character rather than refused.
std::string JsonText(const TJson& Document);

// Parses a document; throws std::runtime_error naming Source (a file name) and the position of
// the fault when Text is not JSON, holds a NUL byte, or names a member twice in one object.
TJson ParseJson(const std::string& Text, const std::string& Source);

// Reads the members of a parsed document by name, each of the right type and range; the first
// fault throws std::runtime_error "<Source>: <member> is missing" (or "is not a number", "is not
// an integer", "is 300, outside 0..120", "is not a list"), Path naming where the member lies
// ("scene.", "channels[1].").
class TJsonReader {
 public:
  explicit TJsonReader(std::string Source) : FSource(std::move(Source)) {}
  const TJson& Member(const TJson& Object, const char* Name, const std::string& Path) const;
  double Number(const TJson& Object, const char* Name, const std::string& Path = "") const;
  // A number within Min..Max.
  double NumberIn(const TJson& V, const std::string& Name, double Min, double Max) const;
  int64_t Integer(const TJson& Object, const char* Name, int64_t Min, int64_t Max,
                  const std::string& Path = "") const;
  // The integer V holds, Min..Max. A value beyond the field's range is refused, never wrapped:
  // nlohmann keeps a non-negative integer as unsigned 64 bits and get<int32_t>() would cut it.
  int64_t IntegerIn(const TJson& V, const std::string& Name, int64_t Min, int64_t Max) const;
  const TJson& Array(const TJson& Object, const char* Name, const std::string& Path = "") const;
  [[noreturn]] void Fail(const std::string& Why) const;

 private:
  std::string FSource;
};

// The deepest nesting of lists and objects in a JSON text, strings skipped.
int JsonNestingDepth(std::string_view Text);

// Why the JSON text of a file is not parsed, or nothing: its parse (BytesPerByte times its bytes,
// plus the system's reserve) does not fit in Room ("needs 600 MB to be read, 500 MB available
// (system memory)"), or it nests lists and objects more than MaxDepth deep ("nests lists and
// objects more than 16 deep; a train's description needs 6", What and Needed naming the
// document and its own depth). A document that ran out of memory halfway through its parse
// could not even be freed safely, so both are checked before it is built.
std::optional<std::string> JsonParseRefusal(std::string_view Text, uint64_t BytesPerByte,
                                            int MaxDepth, int Needed, const std::string& What,
                                            const TMemoryRoom& Room);

}  // namespace orvo
