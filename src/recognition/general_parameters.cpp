/*
 * Turns the wheel diameter and a width factor into the pixel span, line count and scale of the
 * parameter record, and fills the detection method lists from a fixed table. Travel thresholds in
 * those lists are fractions of the span width, so the span has to be derived first. Changing the
 * width later moves the span and leaves the method lists as they were. The two readers at the end
 * take the current values and change nothing.
 */
#include "recognition/general_parameters.h"

#include <stdexcept>
#include <string>

#include "shell/rounding.h"

namespace orvo {

namespace {

constexpr int kSpanMiddle = 160;
constexpr int64_t kMaxLinesCount = 10;

// The span 160 -/+ Round(MinDiameter x Factor), kept in 16 unsigned bits as the fields are;
// MaxDiameter and scount follow MinDiameter.
void DeriveSpan(TGeneralParameters& P, double Factor) {
  const double D = P.Center.MinDiameter;
  // Diameter 60 with factor 1.3 gives MaxDiameter 72, Half 78, the span 82..238 and 7 lines
  // (6.5454 rounded).
  P.Center.MaxDiameter = static_cast<int16_t>(RoundToInt64(D * 1.2));
  const int64_t Half = RoundToInt64(D * Factor);
  P.General.left = static_cast<uint16_t>(kSpanMiddle - Half);
  P.General.right = static_cast<uint16_t>(Half + kSpanMiddle);
  const int64_t Lines = RoundToInt64(D * 0.10909);
  P.General.scount = static_cast<uint8_t>(Lines <= kMaxLinesCount ? Lines : kMaxLinesCount);
}

}  // namespace

void InitGeneralParameters(uint8_t Line, int16_t Diameter, TGeneralParameters& P) {
  P.General.stroka = Line;
  P.Center.MinDiameter = Diameter;
  DeriveSpan(P, 1.3);
  SetDefaultMethods(P);
}

void SetWheelLineWidth(TGeneralParameters& P, double Factor) {
  DeriveSpan(P, Factor);
}

void SetDefaultMethods(TGeneralParameters& P) {
  // Replacing the whole list before the zero check guarantees 19 entries either way, so indexes
  // 0..18 stay valid for CurrentMethodParameters.
  P.Methods.assign(kMethodCount, TParameters{});
  const double w = static_cast<double>(static_cast<int>(P.General.right) - P.General.left);
  // Without a wheel size there is no scale: the run goes on with the zeroed tables.
  if (P.Center.MinDiameter == 0) return;
  P.General.CmInPixel = 93.0 / P.Center.MinDiameter;
  P.PreprocessingParameters.DoChangesRegistration = false;

  // For diameter 60 and factor 1.3, w is 156, so 0.3 * w asks for 46.8 pixels of travel.
  P.FirstMethod[0] = TParameters{8, 1.0, 0.3 * w, 0, 0.95};
  P.FirstMethod[1] = TParameters{0, 1.3, 0.25 * w, 0, 0.95};
  struct TRow {
    uint8_t method;
    double const1, fraction, signalwidth;
  };
  static constexpr TRow kTable[kMethodCount] = {
      {8, 1.0, 0.2, 0.9},   {0, 1.3, 0.3, 0.95},  {8, 1.0, 0.3, 0.95},  {8, 1.1, 0.3, 0.95},
      {0, 1.2, 0.25, 0.95}, {8, 1.0, 0.3, 0.95},  {0, 1.1, 0.25, 0.95}, {8, 1.0, 0.25, 0.95},
      {8, 1.1, 0.25, 0.95}, {8, 1.2, 0.25, 0.95}, {8, 1.3, 0.25, 0.95}, {0, 1.3, 0.2, 0.95},
      {0, 1.2, 0.2, 0.95},  {0, 1.1, 0.2, 0.95},  {0, 1.0, 0.2, 0.95},  {0, 0.9, 0.2, 0.95},
      {8, 1.3, 0.3, 0.95},  {0, 1.3, 0.3, 0.95},  {8, 1.3, 0.3, 0.95},
  };
  for (int i = 0; i < kMethodCount; ++i) {
    const TRow& Row = kTable[i];
    P.Methods[i] = TParameters{Row.method, Row.const1, Row.fraction * w, 0, Row.signalwidth};
  }
}

const TParameters& CurrentMethodParameters(const TGeneralParameters& P) {
  // An empty list is refused here too, as 0 >= 0 holds.
  if (P.CurrentMethod >= P.Methods.size())
    throw std::out_of_range("Detection method " + std::to_string(P.CurrentMethod) +
                            " is not in the method list of " + std::to_string(P.Methods.size()) +
                            " entries");
  return P.Methods[P.CurrentMethod];
}

TCountingParameters CountingParameters(const TGeneralParameters& P) {
  return TCountingParameters{P.WagRecognizeParameters.WagRecognizeMethod, P.Center.MinDiameter,
                             P.General.CmInPixel};
}

}  // namespace orvo
