#include "simulator/entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace brenvik {
namespace {

double round6(double x) { return std::round(x * 1e6) / 1e6; }

const EntryBar kLongExample = {30, -0.002, 0.001, 50};
const EntryBar kShortExample = {64, 0.0004, -0.0002, 1.5};

TEST(EntryTest, ScoreAgainstThreshold) {
  const double longConf = entryScore(Side::Long, kLongExample);
  EXPECT_EQ(round6(longConf), 0.525005);
  EXPECT_EQ(evaluateEntry(Side::Long, kLongExample, 0.525005), longConf);
  EXPECT_EQ(evaluateEntry(Side::Long, kLongExample, std::nextafter(longConf, 1.0)), std::nullopt);

  EXPECT_EQ(round6(entryScore(Side::Short, kShortExample)), 0.310033);
  EXPECT_TRUE(evaluateEntry(Side::Short, kShortExample, 0.3).has_value());
  EXPECT_EQ(evaluateEntry(Side::Short, kShortExample, 0.4), std::nullopt);
}

TEST(EntryTest, ScoreComponents) {
  struct Case {
    const char* name;
    Side side;
    EntryBar bar;
    double want;
  };
  const Case kCases[] = {
      {"a close below 1 divides as 1", Side::Long, {30, -0.002, 0.001, 0.5}, 0.52525},
      {"every long component capped at 1", Side::Long, {0, -1, 5, 2}, 0.9999999999999999},
      {"every short component capped at 1", Side::Short, {100, 1, -5, 2}, 0.9999999999999999},
      {"a falling histogram adds no slope to a long",
       Side::Long,
       {35, 0.0005, 0.0002, 20},
       0.2125025},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entryScore(c.side, c.bar), c.want);
  }
}

TEST(EntryTest, RsiAndHistogramConditions) {
  struct Case {
    const char* name;
    Side side;
    EntryBar bar;
    bool enters;
  };
  const Case kCases[] = {
      {"long at RSI 40", Side::Long, {40, -0.1, 0.1, 10}, true},
      {"long just above RSI 40", Side::Long, {std::nextafter(40.0, 41.0), -0.1, 0.1, 10}, false},
      {"long from a histogram of 0", Side::Long, {30, 0, 0.1, 10}, true},
      {"long to a histogram of 0", Side::Long, {30, -0.1, 0, 10}, false},
      {"long without a crossing", Side::Long, {30, 0.05, 0.1, 10}, false},
      {"short at RSI 60", Side::Short, {60, 0.1, -0.1, 10}, true},
      {"short just below RSI 60", Side::Short, {std::nextafter(60.0, 59.0), 0.1, -0.1, 10}, false},
      {"short from a histogram of 0", Side::Short, {70, 0, -0.1, 10}, true},
      {"short to a histogram of 0", Side::Short, {70, 0.1, 0, 10}, false},
      {"short on a long signal", Side::Short, {30, -0.1, 0.1, 10}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(evaluateEntry(c.side, c.bar, 0).has_value(), c.enters);
  }
}

}  // namespace
}  // namespace brenvik
