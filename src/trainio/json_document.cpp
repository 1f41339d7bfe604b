/*
 * Builds JSON values from the program's figures, writes them as text, and reads text back under
 * stricter rules than the parser's own. JsonParseRefusal judges the raw text by size and nesting,
 * so it belongs before ParseJson, which builds the tree. TJsonReader then takes values out of that
 * tree by name, type and range, and its failed checks end in the exception thrown by Fail.
 */
#include "trainio/json_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/text_format.h"

namespace orvo {

TJson JsonNumber(double Value) {
  if (!std::isfinite(Value)) return nullptr;
  // Integral values within the exact integer range of a double are written without a fraction.
  constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
  // Below 2^53 the cast to a 64-bit integer is exact; larger integral values stay doubles, as the
  // cast could overflow for them.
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
  // The parser ends its input at a NUL byte as at the text's end: whatever follows would go
  // unread. No JSON text holds one.
  if (const size_t Nul = Text.find('\0'); Nul != std::string::npos)
    throw std::runtime_error(Source + " is not a valid JSON document (a NUL byte at byte " +
                             std::to_string(Nul + 1) + ")");
  // A member named twice in one object would silently take its last value.
  std::vector<std::set<std::string>> Keys;  // of each object open at the point of the parse
  // Each open object has its own set of names, so {"a":{"a":1}} passes while {"a":1,"a":2} throws
  // at the second "a". Lists need no set, since keys occur only in objects.
  const TJson::parser_callback_t Check = [&](int, TJson::parse_event_t Event, TJson& Parsed) {
    if (Event == TJson::parse_event_t::object_start) {
      Keys.emplace_back();
    } else if (Event == TJson::parse_event_t::object_end) {
      Keys.pop_back();
    } else if (Event == TJson::parse_event_t::key &&
               !Keys.back().insert(Parsed.get<std::string>()).second) {
      throw std::runtime_error(Source + " is not a valid document: \"" +
                               PrintableName(Parsed.get<std::string>()) +
                               "\" is given twice in one object");
    }
    return true;
  };
  // Only the parser's own syntax errors are reworded here; the duplicate-name exception thrown by
  // Check is a std::runtime_error and passes through unchanged.
  try {
    return TJson::parse(Text, Check);
  } catch (const nlohmann::json::parse_error& E) {
    throw std::runtime_error(Source + " is not a valid JSON document (at byte " +
                             std::to_string(E.byte) + ")");
  }
}

const TJson& TJsonReader::Member(const TJson& Object, const char* Name,
                                 const std::string& Path) const {
  // A parent that is not an object is reported as the member missing. A member holding null counts
  // as present and is left to the type checks. The result refers into Object, which must outlive
  // it.
  if (!Object.is_object() || !Object.contains(Name)) Fail(Path + Name + " is missing");
  return Object.at(Name);
}

double TJsonReader::Number(const TJson& Object, const char* Name, const std::string& Path) const {
  const TJson& V = Member(Object, Name, Path);
  if (!V.is_number()) Fail(Path + Name + " is not a number");
  return V.get<double>();
}

double TJsonReader::NumberIn(const TJson& V, const std::string& Name, double Min,
                             double Max) const {
  if (!V.is_number()) Fail(Name + " is not a number");
  const double Value = V.get<double>();
  // Both limits are allowed. The test is negated as a whole so that a NaN, for which every
  // comparison is false, is refused too.
  if (!(Value >= Min && Value <= Max))
    Fail(Name + " is " + V.dump() + Format(", outside %g..%g", Min, Max));
  return Value;
}

int64_t TJsonReader::Integer(const TJson& Object, const char* Name, int64_t Min, int64_t Max,
                             const std::string& Path) const {
  return IntegerIn(Member(Object, Name, Path), Path + Name, Min, Max);
}

int64_t TJsonReader::IntegerIn(const TJson& V, const std::string& Name, int64_t Min,
                               int64_t Max) const {
  // Goes by how the number was written: 7 passes, 7.0 is kept as a floating-point value and
  // refused. JsonNumber writes such values without a fraction, so they read back here.
  if (!V.is_number_integer()) Fail(Name + " is not an integer");
  // Unsigned values are compared as unsigned, because 2^63 would turn negative as int64_t and
  // could slip under Max. A negative Max is ruled out before its cast, which would make it huge,
  // and Min is cast only when positive. With 0..120, 300 fails at 300 <= 120. Once Fits holds, the
  // final conversion is exact.
  const bool Fits = V.is_number_unsigned()
                        ? Max >= 0 && V.get<uint64_t>() <= static_cast<uint64_t>(Max) &&
                              (Min <= 0 || V.get<uint64_t>() >= static_cast<uint64_t>(Min))
                        : V.get<int64_t>() >= Min && V.get<int64_t>() <= Max;
  if (!Fits)
    Fail(Name + " is " + V.dump() +
         Format(", outside %lld..%lld", static_cast<long long>(Min), static_cast<long long>(Max)));
  return V.get<int64_t>();
}

const TJson& TJsonReader::Array(const TJson& Object, const char* Name,
                                const std::string& Path) const {
  const TJson& V = Member(Object, Name, Path);
  if (!V.is_array()) Fail(Path + Name + " is not a list");
  return V;
}

// The checks above go on to use the value right after calling this, so it must never return.
void TJsonReader::Fail(const std::string& Why) const {
  throw std::runtime_error(FSource + ": " + Why);
}

// Scans in one loop without recursion, so deep nesting costs no stack. [{"a]":1}] gives 2: the
// bracket inside the string is not counted.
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
  // When the room is not known the memory check is skipped and only the nesting is judged.
  if (Room.Known && ParseBytes + kMemoryReserveBytes > Room.Bytes)
    return "needs " + MegabytesText(ParseBytes + kMemoryReserveBytes) + " MB to be read, " +
           MegabytesText(Room.Bytes) + " MB available (" + Room.Limit + ")";
  // Nesting of exactly MaxDepth is accepted.
  if (JsonNestingDepth(Text) > MaxDepth)
    return Format("nests lists and objects more than %d deep; %s needs %d", MaxDepth, What.c_str(),
                  Needed);
  return std::nullopt;
}

TJson WheelJson(const TWheelData& W) {
  TJson Out = TJson::object();
  Out["X"] = JsonNumber(W.X);
  Out["Y"] = JsonNumber(W.Y);
  Out["R"] = JsonNumber(W.R);
  Out["Xdelta"] = JsonNumber(W.Xdelta);
  // Becomes a list of four values in the order left, top, right, bottom, so readers depend on the
  // position.
  Out["Rect"] = {W.Rect.Left, W.Rect.Top, W.Rect.Right, W.Rect.Bottom};
  Out["car"] = W.car;
  Out["axel"] = W.axel;
  Out["wagtype"] = W.wagtype;
  Out["Frame"] = W.Frame;
  Out["FrameStart"] = W.FrameStart;
  Out["FrameStop"] = W.FrameStop;
  Out["NonUniformRollStock"] = JsonNumber(W.NonUniformRollStock);
  Out["BuksaTemp"] = JsonNumber(W.BuksaTemp);
  Out["WheelTemp"] = JsonNumber(W.WheelTemp);
  Out["TormozTemp"] = JsonNumber(W.TormozTemp);
  return Out;
}

}  // namespace orvo
