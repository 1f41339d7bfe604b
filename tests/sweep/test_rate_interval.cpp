/*
 * Checks the Wilson interval of a success rate against tabulated bounds, together with its printed
 * form, and pins how zero trials differ from impossible counts.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "sweep/rate_interval.h"

namespace orvo {
namespace {

// Known 95 % Wilson score intervals (z = 1.959963984540054), to six decimals.
TEST(RateInterval, WilsonBoundsOfKnownRates) {
  const struct {
    long long k, n;
    double Lower, Upper;
    const char* Text;
  } Cases[] = {
      {17, 20, 0.639581, 0.947631, "17/20 [0.64, 0.95]"},
      {0, 10, 0.0, 0.277533, "0/10 [0.00, 0.28]"},
      {10, 10, 0.722467, 1.0, "10/10 [0.72, 1.00]"},
      {1, 2, 0.094531, 0.905469, "1/2 [0.09, 0.91]"},
      {50, 100, 0.403832, 0.596168, "50/100 [0.40, 0.60]"},
      {0, 1, 0.0, 0.793451, "0/1 [0.00, 0.79]"},
      {20, 20, 0.838875, 1.0, "20/20 [0.84, 1.00]"},
      {999, 1000, 0.994357, 0.999823, "999/1000 [0.99, 1.00]"},
  };
  for (const auto& C : Cases) {
    const std::optional<TRateInterval> I = WilsonInterval(C.k, C.n);
    // Stops the test on an empty result, since the next lines dereference it.
    ASSERT_TRUE(I) << C.Text;
    // 5e-7 is half a unit of the sixth decimal, the most that the table's rounding can add.
    EXPECT_NEAR(I->Lower, C.Lower, 5e-7) << C.Text;
    EXPECT_NEAR(I->Upper, C.Upper, 5e-7) << C.Text;
    // Two decimals can hide a gap: 999/1000 has the upper bound 0.999823 yet prints 1.00.
    EXPECT_EQ(RateIntervalText(C.k, C.n), C.Text);
  }
  // The bounds at no success and at every success are exact, not a rounding away from them.
  EXPECT_EQ(WilsonInterval(0, 7)->Lower, 0.0);
  EXPECT_EQ(WilsonInterval(7, 7)->Upper, 1.0);
}

TEST(RateInterval, NoTrialIsNotMeasuredAndNoRateIsRefused) {
  EXPECT_FALSE(WilsonInterval(0, 0));
  EXPECT_EQ(RateIntervalText(0, 0), "0/0 not measured");
  // More successes than trials, a negative success count, a negative trial count.
  for (const auto& [k, n] : {std::pair<long long, long long>{3, 2}, {-1, 5}, {0, -1}})
    EXPECT_THROW(WilsonInterval(k, n), std::invalid_argument) << k << "/" << n;
}

}  // namespace
}  // namespace orvo
