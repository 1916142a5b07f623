#include "indicators/ema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "price_walk.h"

namespace brenvik {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsNan;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(EmaTest, SeedThenSmooth) {
  EXPECT_THAT(ema(std::vector<double>{1, 2, 3, 5, 9}, 3),
              ElementsAre(IsNan(), IsNan(), 2.0, 3.5, 6.25));
}

// The seed divides by the period (times 1 / 3 ends in ...31), and x * k + (1 - k) * prev rounds
// both products; prev + k * (x - prev) gives 2.666666666666667 here and other bits on the walk.
TEST(EmaTest, MatchesReferenceBits) {
  EXPECT_EQ(ema(kWalk, 3)[2], 100.30333333333333);
  EXPECT_THAT(ema(std::vector<double>{1, 1, 2, 4}, 3),
              ElementsAre(IsNan(), IsNan(), 1.3333333333333333, 2.6666666666666665));
  const std::vector<double> out = ema(kWalk, 12);
  EXPECT_EQ(out[38], 94.5159857140236);
  EXPECT_EQ(out[39], 94.91044945032766);
}

TEST(EmaTest, ShortInput) {
  EXPECT_THAT(ema(std::vector<double>{2, 4, 9}, 3), ElementsAre(IsNan(), IsNan(), 5.0));
  EXPECT_THAT(ema(std::vector<double>{2, 4}, 3), Each(IsNan()));
  EXPECT_THAT(ema(std::vector<double>{}, 3), IsEmpty());
}

TEST(EmaSkipNaNTest, SkipsLeadingNaNsNotLaterOnes) {
  const std::vector<double> v = {kNaN, kNaN, 1, 2, 3, 5, kNaN, 9};
  EXPECT_THAT(emaSkipNaN(v, 3),
              ElementsAre(IsNan(), IsNan(), IsNan(), IsNan(), 2.0, 3.5, IsNan(), IsNan()));
}

TEST(EmaSkipNaNTest, SeedWindow) {
  struct Case {
    const char* name;
    std::vector<double> v;
    std::vector<bool> defined;
  };
  const Case kCases[] = {
      {"empty", {}, {}},
      {"all NaN", {kNaN, kNaN, kNaN, kNaN}, {false, false, false, false}},
      {"fewer than period values after the NaNs", {kNaN, kNaN, 1, 2}, {false, false, false, false}},
      {"exactly period values after the NaNs",
       {kNaN, kNaN, 1, 2, 3},
       {false, false, false, false, true}},
      {"NaN inside the seed window",
       {kNaN, 1, kNaN, 3, 4, 5},
       {false, false, false, false, false, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> out = emaSkipNaN(c.v, 3);
    ASSERT_EQ(out.size(), c.v.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(!std::isnan(out[i]), c.defined[i]) << i;
  }
}

TEST(EmaSkipNaNTest, EqualsEmaWithoutNaN) {
  const std::vector<double> a = ema(kWalk, 9);
  const std::vector<double> b = emaSkipNaN(kWalk, 9);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 8; i < a.size(); ++i) {
    EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(double)), 0) << i;
  }
}

}  // namespace
}  // namespace brenvik
