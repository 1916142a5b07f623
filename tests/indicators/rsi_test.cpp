#include "indicators/rsi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "price_walk.h"

namespace brenvik {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsNan;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RsiTest, SixPricesAtPeriod2) {
  const std::vector<double> v = {40, 52, 48, 50, 47, 47};
  EXPECT_THAT(rsi(v, 2), ElementsAre(IsNan(), IsNan(), 75.0, 80.0, 50.0, 50.0));
}

// Reference bits, each set chosen because a tempting regrouping changes it:
// - the seed averages gain / period and loss / period: multiplying by 1 / period gives
//   72.22222222222223 for 7, 40, 20, 39 at period 3, and 26.845093268450825 on the walk's 15
//   values from position 10 at period 14;
// - the smoothing (prev * 13 + term) / 14: multiplying by 1 / 14, prev + (term - prev) / 14 and
//   prev * (13 / 14) + term / 14 each change a value of the walk at 37 to 39;
// - 100 - 100 / (1 + rs): 100 * g / (g + l) changes the value at 3 of 30, 29, 13, 23, 26 and the
//   walk's values.
TEST(RsiTest, MatchesReferenceBits) {
  EXPECT_THAT(rsi(std::vector<double>{7, 40, 20, 39}, 3),
              ElementsAre(IsNan(), IsNan(), IsNan(), 72.22222222222221));
  EXPECT_EQ(rsi(std::span(kWalk).subspan(10, 15), 14)[14], 26.84509326845081);
  EXPECT_THAT(rsi(std::vector<double>{30, 29, 13, 23, 26}, 3),
              ElementsAre(IsNan(), IsNan(), IsNan(), 37.037037037037045, 46.03174603174603));
  const std::vector<double> out = rsi(kWalk, 14);
  EXPECT_THAT(std::vector<double>(out.begin(), out.begin() + 14), Each(IsNan()));
  EXPECT_EQ(out[37], 58.81618733637852);
  EXPECT_EQ(out[38], 57.73072125553147);
  EXPECT_EQ(out[39], 61.12988851078594);
}

TEST(RsiTest, ValueFormula) {
  struct Case {
    const char* name;
    double g, l, want;
  };
  const Case kCases[] = {
      {"no loss and no gain reads 100", 0, 0, 100},
      {"no loss reads 100", 3, 0, 100},
      {"no gain reads 0", 0, 2, 0},
      {"100 - 100 / (1 + rs), not 100 * g / (g + l)", 1, 2, 33.33333333333333},
      {"same with the larger gain", 2, 1, 66.66666666666666},
      {"g / l, not g * (1 / l)", 5, 3, 62.50000000000001},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rsiVal(c.g, c.l), c.want);
  }
  EXPECT_THAT(rsiVal(1, kNaN), IsNan());
}

TEST(RsiTest, DefinedPositions) {
  struct Case {
    const char* name;
    std::vector<double> v;
    int period;
    std::vector<bool> defined;
  };
  const Case kCases[] = {
      {"N = period has no value", {1, 2, 3}, 3, {false, false, false}},
      {"N = period + 1 defines the last", {1, 2, 3, 4}, 3, {false, false, false, true}},
      {"NaN in the seed poisons all, even with no loss",
       {1, kNaN, 3, 4, 5},
       2,
       {false, false, false, false, false}},
      {"NaN after the seed poisons the rest",
       {1, 2, 3, 4, kNaN, 6, 7},
       2,
       {false, false, true, true, false, false, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> out = rsi(c.v, c.period);
    ASSERT_EQ(out.size(), c.v.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(!std::isnan(out[i]), c.defined[i]) << i;
  }
  EXPECT_THAT(rsi(std::vector<double>{}, 14), IsEmpty());
}

TEST(RsiTest, FlatRisingAndFallingSeries) {
  EXPECT_THAT(rsi(std::vector<double>{5, 5, 5, 5, 5}, 2),
              ElementsAre(IsNan(), IsNan(), 100.0, 100.0, 100.0));
  EXPECT_THAT(rsi(std::vector<double>{1, 2, 4, 7, 8}, 2),
              ElementsAre(IsNan(), IsNan(), 100.0, 100.0, 100.0));
  EXPECT_THAT(rsi(std::vector<double>{9, 8, 6, 3, 2}, 2),
              ElementsAre(IsNan(), IsNan(), 0.0, 0.0, 0.0));
}

}  // namespace
}  // namespace brenvik
