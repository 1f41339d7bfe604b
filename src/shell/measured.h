// A figure a run may not have measured: an error over the wheels of a train that was not
// accepted, a quantity of a stage that did not run, a speed with no motion measured. Such a
// figure has no value (never 0), and each medium writes it one way: "not measured" in text, "-"
// in TSV tables and null in JSON (MeasuredJson, beside the document's numbers).
#pragma once

#include <optional>
#include <string>

namespace orvo {

using TMeasured = std::optional<double>;

constexpr const char* kNotMeasuredText = "not measured";
constexpr const char* kNotMeasuredCell = "-";

// Value when Measured, else no value.
TMeasured MeasuredIf(bool Measured, double Value);

// The value with Decimals decimals ("%.2f" by default), or "not measured".
std::string MeasuredText(const TMeasured& Value, int Decimals = 2);
// The value with Decimals decimals, or "-".
std::string MeasuredCell(const TMeasured& Value, int Decimals = 2);

}  // namespace orvo
