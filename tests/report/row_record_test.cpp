#include "report/row_record.h"

#include <gtest/gtest.h>

#include <string>

namespace brenvik::report {
namespace {

const Row kResult{.RunAt = "2025-03-01T10:00:00+01:00",
                  .Host = "node-1",
                  .Provider = "okx_public",
                  .InstID = "BTC-USDT-SWAP",
                  .Interval = "1h",
                  .Strategy = "strategy1_baseline",
                  .Threshold = 0.15,
                  .Candles = 300,
                  .metrics = {.Trades = 7, .Wins = 4, .Losses = 3, .WinRate = 0.5714}};

TEST(RowRecordTest, Cents) {
  struct Case {
    double roi;
    int64_t cents;
  };
  // Two-decimal figures whose product with 100 is not a whole number in binary64.
  const Case kCases[] = {{1.15, 115}, {-1.15, -115}, {0.29, 29},   {-0.01, -1},   {1005.56, 100556},
                         {-0.0, 0},   {3, 300},      {1e2, 10000}, {-37.1, -3710}};
  RowRecord record;
  for (const Case& c : kCases) {
    Row row = kResult;
    row.metrics.RealizedROI = c.roi;
    ASSERT_TRUE(fillRecord(row, record).has_value()) << c.roi;
    EXPECT_EQ(record.RealizedROICents, c.cents) << c.roi;
  }
}

TEST(RowRecordTest, Rejects) {
  Row roi = kResult, trades = kResult, candles = kResult;
  roi.metrics.RealizedROI = 1e300;
  trades.metrics.Trades = -7;
  candles.Candles = -1;
  struct Case {
    Row row;
    std::string reason;
  };
  const Case kCases[] = {
      {roi, "\"metrics.realized_roi_pct\" is out of range"},
      {trades, "\"metrics.trades\" is negative"},
      {candles, "\"candles\" is negative"},
  };
  RowRecord record;
  for (const Case& c : kCases) {
    const auto filled = fillRecord(c.row, record);
    ASSERT_FALSE(filled.has_value()) << c.reason;
    EXPECT_EQ(filled.error(), c.reason);
  }
}

}  // namespace
}  // namespace brenvik::report
