// Every indicator against its plain step-by-step form (reference_indicators.h) on many random
// series: price walks, flat stretches, and series with NaN, infinities, zeros of both signs and
// values near overflow, at many periods. The merged RSI and MACD pass against the separate
// passes, bit for bit, on the same series and on odd prices put around every seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "indicators/ema.h"
#include "indicators/macd.h"
#include "indicators/rsi.h"
#include "indicators/rsi_macd.h"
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
constexpr double kHuge = 1.7e308;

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

// The first position where the two differ in any bit, a NaN's sign and payload included, or -1.
long firstBitDifference(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size()) return 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::memcmp(&got[i], &want[i], sizeof(double)) != 0) return static_cast<long>(i);
  }
  return -1;
}

// The RSI and the MACD of one series, in storage that starts out full of a stale value, so a
// position left unwritten shows.
struct RsiMacd {
  explicit RsiMacd(std::size_t n)
      : rsi(n, kStale), line(n, kStale), sig(n, kStale), hist(n, kStale) {}
  std::vector<double> rsi, line, sig, hist;
};

RsiMacd separatePasses(const std::vector<double>& v, const RsiMacdPeriods& p) {
  RsiMacd out(v.size());
  rsiInto(v, p.rsi, out.rsi);
  macdInto(v, p.fast, p.slow, p.sig, {out.line, out.sig, out.hist});
  return out;
}

RsiMacd mergedPass(const std::vector<double>& v, const RsiMacdPeriods& p) {
  RsiMacd out(v.size());
  rsiMacdInto(v, p, out.rsi, {out.line, out.sig, out.hist});
  return out;
}

// Adds to the current test's failures where rsiMacdInto and the separate passes differ.
void expectMergedMatchesSeparate(const std::vector<double>& v, const RsiMacdPeriods& p) {
  const RsiMacd got = mergedPass(v, p);
  const RsiMacd want = separatePasses(v, p);
  SCOPED_TRACE(testing::Message() << "periods " << p.rsi << " " << p.fast << " " << p.slow << " "
                                  << p.sig << ", length " << v.size());
  EXPECT_EQ(firstBitDifference(got.rsi, want.rsi), -1) << "rsi";
  EXPECT_EQ(firstBitDifference(got.line, want.line), -1) << "line";
  EXPECT_EQ(firstBitDifference(got.sig, want.sig), -1) << "sig";
  EXPECT_EQ(firstBitDifference(got.hist, want.hist), -1) << "hist";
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

    expectMergedMatchesSeparate(v, {p, fast, slow, sigp});
    if (HasFailure()) return;
  }
}

// The merged pass where its shape changes: lengths from empty to past the signal's seed, and
// one clean walk or a run of odd prices at each position where a series is seeded or starts to
// smooth. Long enough runs of huge prices overflow the EMAs' seeds, so the line starts NaN.
TEST(IndicatorsDifferentialTest, MergedPassMatchesSeparatePassesAroundTheSeeds) {
  const RsiMacdPeriods kPeriodSets[] = {
      {14, 12, 26, 9},                   // the sweep's
      {14, 26, 12, 9},                   // the slow EMA seeded first
      {7, 7, 7, 1},                      // equal EMAs, a signal of one
      {26, 12, 26, 9},                   // the RSI seeded where the line starts
      {1, 1, 1, 1},                      // every series seeded on its first bars
      {2, 1, 3, 2},                      // the fast EMA's period of one
      {30, 5, 8, 4},                     // the RSI seeded after the line
      {0, 12, 26, 9},  {14, 0, 26, 9},   // no usable period
      {14, 12, -3, 9}, {14, 12, 26, 0},  // no usable period
  };
  struct Odd {
    double value;
    std::size_t run;
  };
  const Odd kOdd[] = {
      {reference::kNaN, 1}, {reference::kNaN, 4}, {kInf, 1},   {-kInf, 1}, {kInf, 2},
      {kHuge, 1},           {kHuge, 3},           {-kHuge, 2}, {-0.0, 1},  {0.0, 5}};
  std::mt19937_64 rng(20261216);
  for (const RsiMacdPeriods& p : kPeriodSets) {
    const auto rsiFirst = static_cast<std::size_t>(std::max(p.rsi, 0));
    const auto fast = static_cast<std::size_t>(std::max(p.fast, 0));
    const auto slow = static_cast<std::size_t>(std::max(p.slow, 0));
    const std::size_t lineFirst = std::max({fast, slow, std::size_t{1}}) - 1;
    const std::size_t sigFirst = lineFirst + static_cast<std::size_t>(std::max(p.sig, 1)) - 1;
    const std::size_t edges[] = {
        0,    1,         rsiFirst,      rsiFirst + 1, fast - 1,     fast,        slow - 1,
        slow, lineFirst, lineFirst + 1, sigFirst,     sigFirst + 1, sigFirst + 2};
    for (std::size_t n = 0; n <= std::max(rsiFirst, sigFirst) + 4; ++n) {
      std::vector<double> walk(n);
      double price = 100;
      for (double& x : walk) {
        price =
            std::round((price + std::uniform_real_distribution<double>(-1, 1)(rng)) * 100) / 100;
        x = price;
      }
      expectMergedMatchesSeparate(walk, p);
      for (const std::size_t at : edges) {
        for (const Odd& odd : kOdd) {
          if (at >= n) continue;
          std::vector<double> v = walk;
          std::fill_n(v.begin() + static_cast<std::ptrdiff_t>(at), std::min(odd.run, n - at),
                      odd.value);
          SCOPED_TRACE(testing::Message() << odd.run << " x " << odd.value << " at " << at);
          expectMergedMatchesSeparate(v, p);
          if (HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace brenvik
