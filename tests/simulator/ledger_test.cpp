#include "simulator/ledger.h"

#include <gtest/gtest.h>

#include <vector>

namespace brenvik {
namespace {

TEST(LedgerTest, MetricsOfClosedTrades) {
  struct Case {
    const char* name;
    std::vector<double> realized;
    Metrics want;
  };
  const Case kCases[] = {
      {"no trades", {}, {0, 0, 0, 0, 0, 0}},
      {"5.05 then -10", {5.0500000000000025, -10}, {2, 1, 1, 0.5, -4.95, 10}},
      {"-10 then 5.05", {-10, 5.0500000000000025}, {2, 1, 1, 0.5, -4.95, 0}},
      // Rounded: 0, 0, -0.01, so no win, a sum of -0.01 and a peak that never leaves 0.
      // Unrounded: equity 0.004, 0.008, 0.002, so a drawdown of 0.006.
      {"rounded ROIs are summed, the unrounded equity draws down",
       {0.004, 0.004, -0.006},
       {3, 0, 3, 0, -0.01, 0.01}},
      {"the largest fall below the running peak", {10, -4, 8, -12, 1}, {5, 3, 2, 0.6, 3, 12}},
      {"no drawdown while the equity never rose above 0", {-5, -10, 3}, {3, 1, 2, 0.3333, -12, 0}},
      {"two wins in three", {1, 1, -1}, {3, 2, 1, 0.6667, 1, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Ledger l;
    for (double r : c.realized) l.close(r);
    const Metrics m = l.metrics();
    EXPECT_EQ(m.Trades, c.want.Trades);
    EXPECT_EQ(m.Wins, c.want.Wins);
    EXPECT_EQ(m.Losses, c.want.Losses);
    EXPECT_EQ(m.WinRate, c.want.WinRate);
    EXPECT_EQ(m.RealizedROI, c.want.RealizedROI);
    EXPECT_EQ(m.MaxDrawdown, c.want.MaxDrawdown);
  }
}

}  // namespace
}  // namespace brenvik
