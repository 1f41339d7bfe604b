/*
 * Turns numbers and documents into JSON text and back, and judges from the raw text whether a
 * document may be parsed at all. JsonParseRefusal does the latter from the text's size and its
 * nesting, which JsonNestingDepth counts without building a document.
 */
#include "pipeline/json_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "shell/text_format.h"

namespace orvo {

TJson JsonNumber(double Value) {
  // JSON has no way to write infinity or NaN.
  if (!std::isfinite(Value)) return nullptr;
  // Integral values within the exact integer range of a double are written without a fraction.
  constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
  // The limit itself is left out: 2^53 stays a double, 2^53 - 1 becomes an integer. Within the
  // limit the cast cannot overflow.
  if (std::trunc(Value) == Value && std::fabs(Value) < kExactIntegers)
    return static_cast<std::int64_t>(Value);
  return Value;
}

TJson MeasuredJson(const TMeasured& Value) {
  return Value ? JsonNumber(*Value) : TJson(nullptr);
}

std::string JsonText(const TJson& Document) {
  return Document.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

TJson ParseJson(const std::string& Text, const std::string& Source) {
  try {
    return TJson::parse(Text);
  } catch (const nlohmann::json::parse_error& E) {
    throw std::runtime_error(Source + " is not a valid JSON document (at byte " +
                             std::to_string(E.byte) + ")");
  }
}

// Brackets inside strings do not count, and a backslash hides the next character, so an escaped
// quote does not end the string. {"a":[1,"]"]} gives 2.
int JsonNestingDepth(std::string_view Text) {
  int Depth = 0, Deepest = 0;
  bool InString = false, Escaped = false;
  for (const char Ch : Text) {
    if (InString) {
      if (Escaped)
        Escaped = false;
      else if (Ch == '\\')
        Escaped = true;
      else if (Ch == '"')
        InString = false;
    } else if (Ch == '"') {
      InString = true;
    } else if (Ch == '[' || Ch == '{') {
      Deepest = std::max(Deepest, ++Depth);
    } else if (Ch == ']' || Ch == '}') {
      --Depth;
    }
  }
  return Deepest;
}

std::optional<std::string> JsonParseRefusal(std::string_view Text, uint64_t BytesPerByte,
                                            int MaxDepth, int Needed, const std::string& What,
                                            const TMemoryRoom& Room) {
  const uint64_t ParseBytes = static_cast<uint64_t>(Text.size()) * BytesPerByte;
  // The memory test comes first as it needs only the size, while the depth takes a pass over the
  // whole text. When the room is not known, only the depth can refuse.
  if (Room.Known && ParseBytes + kMemoryReserveBytes > Room.Bytes)
    return "needs " + MegabytesText(ParseBytes + kMemoryReserveBytes) + " MB to be read, " +
           MegabytesText(Room.Bytes) + " MB available (" + Room.Limit + ")";
  // A depth equal to MaxDepth still passes.
  if (JsonNestingDepth(Text) > MaxDepth)
    return Format("nests lists and objects more than %d deep; %s needs %d", MaxDepth,
                  What.c_str(), Needed);
  return std::nullopt;
}

}  // namespace orvo
