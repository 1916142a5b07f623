// Every indicator against its plain step-by-step form (reference_indicators.h) on many random
// series: price walks, flat stretches, and series with NaN, infinities, zeros of both signs and
// values near overflow, at many periods.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "indicators/ema.h"
#include "indicators/macd.h"
#include "indicators/rsi.h"
#include "reference_indicators.h"

namespace brenvik {
namespace {

constexpr int kSeries = 4000;
constexpr std::size_t kLongest = 120;
constexpr int kLongestPeriod = 30;
// A value no indicator here produces.
constexpr double kStale = -7.77e300;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kOddValues[] = {reference::kNaN, kInf, -kInf, 0.0, -0.0, 1e308, -1e308, 5e-324};

class SeriesMaker {
 public:
  explicit SeriesMaker(uint64_t seed) : rng_(seed) {}

  // A two-decimal walk; one series in four also holds a few odd values, one in eight starts
  // with NaNs.
  std::vector<double> next() {
    const std::size_t n = pick(0, kLongest);
    std::vector<double> v(n);
    double price = static_cast<double>(pick(1, 20000)) / 100;
    for (double& x : v) {
      if (pick(0, 5) > 0)
        price = std::max(0.01, price + static_cast<double>(pick(0, 200)) / 100 - 1);
      x = std::round(price * 100) / 100;
    }
    if (n > 0 && pick(0, 3) == 0) {
      for (std::size_t k = pick(1, 3); k-- > 0;) {
        v[pick(0, n - 1)] = kOddValues[pick(0, std::size(kOddValues) - 1)];
      }
    }
    if (pick(0, 7) == 0) {
      for (std::size_t i = 0, lead = pick(0, n); i < lead; ++i) v[i] = reference::kNaN;
    }
    return v;
  }
  int period() { return static_cast<int>(pick(1, kLongestPeriod)); }

 private:
  std::size_t pick(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_);
  }
  std::mt19937_64 rng_;
};

// The first position where the two differ, or -1.
long firstDifference(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size()) return 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (!reference::sameValue(got[i], want[i])) return static_cast<long>(i);
  }
  return -1;
}

TEST(IndicatorsDifferentialTest, MatchPlainFormOnRandomSeries) {
  SeriesMaker make(20261215);
  for (int s = 0; s < kSeries; ++s) {
    const std::vector<double> v = make.next();
    const int p = make.period();
    SCOPED_TRACE(testing::Message() << "series " << s << ", length " << v.size());
    EXPECT_EQ(firstDifference(rsi(v, p), reference::rsi(v, p)), -1) << "rsi " << p;
    EXPECT_EQ(firstDifference(ema(v, p), reference::ema(v, p)), -1) << "ema " << p;
    EXPECT_EQ(firstDifference(emaSkipNaN(v, p), reference::emaSkipNaN(v, p)), -1)
        << "emaSkipNaN " << p;

    const int fast = s % 2 == 0 ? 12 : make.period();
    const int slow = s % 2 == 0 ? 26 : make.period();
    const int sigp = s % 2 == 0 ? 9 : make.period();
    const MacdSeries got = macd(v, fast, slow, sigp);
    const reference::Macd want = reference::macd(v, fast, slow, sigp);
    SCOPED_TRACE(testing::Message() << "macd " << fast << " " << slow << " " << sigp);
    EXPECT_EQ(firstDifference(got.line, want.line), -1);
    EXPECT_EQ(firstDifference(got.sig, want.sig), -1);
    EXPECT_EQ(firstDifference(got.hist, want.hist), -1);

    // The span forms write every position: storage full of a stale value ends up identical.
    std::vector<double> r(v.size(), kStale), line(v.size(), kStale), sig(v.size(), kStale),
        hist(v.size(), kStale);
    rsiInto(v, p, r);
    macdInto(v, fast, slow, sigp, {line, sig, hist});
    EXPECT_EQ(firstDifference(r, reference::rsi(v, p)), -1) << "rsiInto " << p;
    EXPECT_EQ(firstDifference(line, want.line), -1) << "macdInto line";
    EXPECT_EQ(firstDifference(sig, want.sig), -1) << "macdInto sig";
    EXPECT_EQ(firstDifference(hist, want.hist), -1) << "macdInto hist";
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace brenvik
