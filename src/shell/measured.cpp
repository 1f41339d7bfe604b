/*
 * Turns optional figures into fixed-point text, or into the placeholder of the medium when there
 * is no value.
 */
#include "shell/measured.h"

#include "shell/text_format.h"

namespace orvo {

namespace {

std::string Fixed(double Value, int Decimals) {
  // The star takes its precision from Decimals: 1.5 with 2 gives "1.50".
  return Format("%.*f", Decimals, Value);
}

}  // namespace

TMeasured MeasuredIf(bool Measured, double Value) {
  return Measured ? TMeasured(Value) : std::nullopt;
}

std::string MeasuredText(const TMeasured& Value, int Decimals) {
  return Value ? Fixed(*Value, Decimals) : std::string(kNotMeasuredText);
}

std::string MeasuredCell(const TMeasured& Value, int Decimals) {
  return Value ? Fixed(*Value, Decimals) : std::string(kNotMeasuredCell);
}

}  // namespace orvo
