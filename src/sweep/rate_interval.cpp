#include "sweep/rate_interval.h"

#include <cmath>
#include <stdexcept>

#include "shell/measured.h"
#include "shell/text_format.h"

namespace orvo {

std::optional<TRateInterval> WilsonInterval(long long k, long long n) {
  if (n < 0 || k < 0 || k > n)
    throw std::invalid_argument(Format("a rate of %lld in %lld is no rate", k, n));
  if (n == 0) return std::nullopt;
  const double K = static_cast<double>(k), N = static_cast<double>(n);
  const double Z2 = kWilsonZ95 * kWilsonZ95;
  // (2k + z^2 -+ z sqrt(z^2 + 4k(n-k)/n)) / (2(n + z^2)): the score interval's bounds, written
  // without p = k/n so that nothing cancels at k = 0 or k = n, where the bounds are exact.
  const double Root = kWilsonZ95 * std::sqrt(Z2 + 4 * K * (N - K) / N);
  const double Denominator = 2 * (N + Z2);
  TRateInterval I;
  I.Lower = k == 0 ? 0.0 : (2 * K + Z2 - Root) / Denominator;
  I.Upper = k == n ? 1.0 : (2 * K + Z2 + Root) / Denominator;
  return I;
}

std::string RateIntervalText(long long k, long long n) {
  const std::optional<TRateInterval> I = WilsonInterval(k, n);
  if (!I) return Format("%lld/%lld ", k, n) + kNotMeasuredText;
  return Format("%lld/%lld [%.2f, %.2f]", k, n, I->Lower, I->Upper);
}

}  // namespace orvo
