#include "pipeline/json_document.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace orvo {

TJson JsonNumber(double Value) {
  if (!std::isfinite(Value)) return nullptr;
  // Integral values within the exact integer range of a double are written without a fraction.
  constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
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

}  // namespace orvo
