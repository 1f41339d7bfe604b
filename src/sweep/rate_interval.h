// A rate measured on a sample of runs, k of n, with its 95 % Wilson score interval: the range
// of true rates the sample does not rule out. The sweep's heat maps and tables give every rate
// with its n, and mark the rates whose sample is small.
#pragma once

#include <optional>
#include <string>

namespace orvo {

// The two-sided 95 % quantile of the normal distribution.
constexpr double kWilsonZ95 = 1.959963984540054;

// A rate over fewer runs (or faults) than this is marked as measured on a small sample.
constexpr int kSmallSample = 20;

struct TRateInterval {
  double Lower = 0, Upper = 0;
};

// The 95 % Wilson score interval of k successes in n trials; no value for n = 0 (nothing was
// measured). Throws std::invalid_argument unless 0 <= k <= n.
std::optional<TRateInterval> WilsonInterval(long long k, long long n);

// "17/20 [0.64, 0.95]": the count and the interval's bounds to two decimals (rounded to
// nearest); "0/0 not measured" for n = 0.
std::string RateIntervalText(long long k, long long n);

}  // namespace orvo
