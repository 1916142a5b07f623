#include "indicators/macd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "price_walk.h"

namespace brenvik {
namespace {

using ::testing::IsEmpty;

// Index of the first defined value, or -1 when there is none; and whether every later value is
// defined too.
struct Defined {
  int first;
  bool toTheEnd;
};
Defined definedFrom(const std::vector<double>& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isnan(s[i])) ++i;
  if (i == s.size()) return {-1, true};
  const int first = static_cast<int>(i);
  for (; i < s.size(); ++i) {
    if (std::isnan(s[i])) return {first, false};
  }
  return {first, true};
}

TEST(MacdTest, FirstDefinedPositionsAt12_26_9) {
  struct Case {
    std::size_t n;
    int line, sig;
  };
  const Case kCases[] = {{25, -1, -1}, {26, 25, -1}, {33, 25, -1}, {34, 25, 33}, {40, 25, 33}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    const std::vector<double> v(kWalk.begin(), kWalk.begin() + c.n);
    const MacdSeries m = macd(v, 12, 26, 9);
    ASSERT_EQ(m.line.size(), c.n);
    ASSERT_EQ(m.sig.size(), c.n);
    ASSERT_EQ(m.hist.size(), c.n);
    const Defined line = definedFrom(m.line), sig = definedFrom(m.sig), hist = definedFrom(m.hist);
    EXPECT_EQ(line.first, c.line);
    EXPECT_EQ(sig.first, c.sig);
    EXPECT_EQ(hist.first, c.sig);
    EXPECT_TRUE(line.toTheEnd && sig.toTheEnd && hist.toTheEnd);
  }
}

// The line, its nine-bar signal seeded at the line's first value, and their difference.
TEST(MacdTest, MatchesReferenceBits) {
  const MacdSeries m = macd(kWalk, 12, 26, 9);
  EXPECT_EQ(m.line[33], -0.9645516726685059);
  EXPECT_EQ(m.sig[33], -1.8426199901995817);
  EXPECT_EQ(m.hist[33], 0.8780683175310757);
  EXPECT_EQ(m.line[39], 0.2081439885181311);
  EXPECT_EQ(m.sig[39], -0.6028319942074012);
  EXPECT_EQ(m.hist[39], 0.8109759827255323);
}

TEST(MacdTest, EmptyInput) {
  const MacdSeries m = macd(std::vector<double>{}, 12, 26, 9);
  EXPECT_THAT(m.line, IsEmpty());
  EXPECT_THAT(m.sig, IsEmpty());
  EXPECT_THAT(m.hist, IsEmpty());
}

}  // namespace
}  // namespace brenvik
