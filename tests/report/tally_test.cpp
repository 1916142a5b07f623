#include "report/tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brenvik::report {
namespace {

RowRecord result(std::string inst, std::string interval, std::string strategy, double threshold,
                 int64_t trades, int64_t wins, int64_t roiCents, int64_t drawdownCents = 0) {
  RowRecord r;
  r.RunAt = "2025-03-01T10:00:00Z";
  r.Host = "node-1";
  r.Provider = "okx_public";
  r.InstID = std::move(inst);
  r.Interval = std::move(interval);
  r.Strategy = std::move(strategy);
  r.Threshold = threshold;
  r.Candles = 300;
  r.Trades = trades;
  r.Wins = wins;
  r.Losses = trades - wins;
  r.RealizedROICents = roiCents;
  r.MaxDrawdownCents = drawdownCents;
  return r;
}

RowRecord failure(std::string inst, std::string interval, std::string error) {
  RowRecord r = result(std::move(inst), std::move(interval), "", 0, 0, 0, 0);
  r.HasError = true;
  r.Error = std::move(error);
  return r;
}

TEST(IntervalOrderTest, OrdersByBarLength) {
  std::vector<std::string> names = {"2h", "weird", "1H", "30m", "1d",  "1m", "15m", "3m",
                                    "5m", "1h",    "1w", "1M",  "abc", "0m", "60m"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return intervalBefore(a, b); });
  const std::vector<std::string> want = {"1m", "3m", "5m", "15m", "30m", "1H",  "1h",   "60m",
                                         "2h", "1d", "1w", "1M",  "0m",  "abc", "weird"};
  EXPECT_EQ(names, want);
}

TEST(TallyTest, GridAddsUpEachCell) {
  Tally tally({});
  tally.beginFile("a.jsonl");
  tally.addRow(result("BTC-USDT-SWAP", "1h", "s1", 0.1, 4, 3, 1250, 300));
  tally.addRow(result("ETH-USDT-SWAP", "1h", "s1", 0.1, 2, 0, -415, 700));
  tally.addRow(result("BTC-USDT-SWAP", "5m", "s1", 0.1, 1, 1, 10, 0));
  tally.addRow(result("BTC-USDT-SWAP", "1h", "s2", 0.1, 0, 0, 0, 0));
  tally.addRow(result("BTC-USDT-SWAP", "1h", "s1", 0.05, 3, 1, -1, 1));
  tally.addRow(failure("SOL-USDT-SWAP", "1h", "http 500"));

  const std::vector<GridCell> grid = tally.grid();
  ASSERT_EQ(grid.size(), 4u);
  struct Want {
    std::string strategy, interval;
    double threshold;
    int64_t instruments, trades, wins, roiCents, drawdownCents;
  };
  const Want kWant[] = {{"s1", "5m", 0.1, 1, 1, 1, 10, 0},
                        {"s1", "1h", 0.05, 1, 3, 1, -1, 1},
                        {"s1", "1h", 0.1, 2, 6, 3, 835, 1000},
                        {"s2", "1h", 0.1, 1, 0, 0, 0, 0}};
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const Want& w = kWant[i];
    const GridCell& c = grid[i];
    EXPECT_EQ(c.Strategy, w.strategy) << i;
    EXPECT_EQ(c.Interval, w.interval) << i;
    EXPECT_EQ(c.Threshold, w.threshold) << i;
    EXPECT_EQ(c.Instruments, w.instruments) << i;
    EXPECT_EQ(c.Trades, w.trades) << i;
    EXPECT_EQ(c.Wins, w.wins) << i;
    EXPECT_EQ(c.RealizedROICents, w.roiCents) << i;
    EXPECT_EQ(c.MaxDrawdownCents, w.drawdownCents) << i;
  }
  const GridCell& two = grid[2];
  EXPECT_EQ(two.winRate(), 0.5);
  EXPECT_EQ(two.totalROI(), 8.35);
  EXPECT_EQ(two.meanROI(), 8.35 / 2);
  EXPECT_EQ(two.meanMaxDrawdown(), 5);
  EXPECT_EQ(grid[3].winRate(), 0);  // no trades

  EXPECT_EQ(tally.results(), 5);
  EXPECT_EQ(tally.errors(), 1);
  EXPECT_EQ(tally.instruments(), 3);
}

TEST(TallyTest, TopKeepsTheBestWithEnoughTrades) {
  Tally tally({.TopCount = 3, .MinTrades = 2});
  tally.beginFile("a.jsonl");
  tally.addRow(result("A", "1h", "s1", 0.1, 2, 1, 500));
  tally.addRow(result("B", "1h", "s1", 0.1, 1, 1, 9000));  // too few trades
  tally.addRow(result("C", "1h", "s1", 0.1, 5, 1, 700));
  tally.addRow(result("D", "1h", "s1", 0.1, 2, 1, 100));  // pushed out
  tally.addRow(result("E", "1h", "s1", 0.1, 3, 1, 500));  // ties A on ROI, more trades
  tally.addRow(result("A", "5m", "s1", 0.1, 2, 1, 500));  // ties A on ROI and trades: 5m first
  tally.addRow(failure("F", "1h", "http 500"));

  std::vector<std::string> got;
  for (const TopResult& r : tally.top()) got.push_back(r.InstID + " " + r.Interval);
  EXPECT_EQ(got, (std::vector<std::string>{"C 1h", "E 1h", "A 5m"}));
}

TEST(TallyTest, TopDoesNotDependOnRowOrder) {
  std::vector<RowRecord> rows;
  for (int i = 0; i < 40; ++i) {
    rows.push_back(result("I" + std::to_string(i % 7), i % 2 ? "1h" : "1m", "s1", 0.05 * (i % 4),
                          i % 5, 0, (i * 37) % 11));
  }
  auto topOf = [](const std::vector<RowRecord>& in) {
    Tally t({.TopCount = 5, .MinTrades = 1});
    t.beginFile("x");
    for (const RowRecord& r : in) t.addRow(r);
    std::vector<std::string> out;
    for (const TopResult& r : t.top()) {
      out.push_back(r.InstID + r.Interval + std::to_string(r.Threshold) +
                    std::to_string(r.RealizedROICents));
    }
    return out;
  };
  const auto forward = topOf(rows);
  std::reverse(rows.begin(), rows.end());
  EXPECT_EQ(topOf(rows), forward);
  EXPECT_EQ(forward.size(), 5u);
}

TEST(TallyTest, FailuresGroupByErrorText) {
  Tally tally({});
  tally.beginFile("a.jsonl");
  tally.addRow(failure("A", "2h", "http 429 Too Many Requests"));
  tally.addRow(failure("A", "1m", "http 429 Too Many Requests"));
  tally.addRow(failure("B", "2h", "http 429 Too Many Requests"));
  tally.addRow(failure("B", "5m", "candles too few: 12"));
  tally.addRow(failure("C", "5m", "okx code=51001 msg=x"));

  const std::vector<FailureGroup> groups = tally.failures();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].Error, "http 429 Too Many Requests");
  EXPECT_EQ(groups[0].Downloads, 3);
  EXPECT_EQ(groups[0].Instruments.size(), 2u);
  EXPECT_EQ(groups[0].Intervals, (std::vector<std::string>{"1m", "2h"}));
  EXPECT_EQ(groups[1].Error, "candles too few: 12");  // ties on count: by text
  EXPECT_EQ(groups[2].Error, "okx code=51001 msg=x");
  EXPECT_EQ(tally.results(), 0);
  EXPECT_EQ(tally.errors(), 5);
}

TEST(TallyTest, RunsCollectTimeStampsHostsAndFiles) {
  Tally tally({});
  RowRecord a = result("A", "1h", "s1", 0.1, 1, 1, 1);
  RowRecord b = a;
  b.Host = "node-2";
  RowRecord late = a;
  late.RunAt = "2025-03-02T10:00:00Z";

  tally.beginFile("shard-1.jsonl");
  tally.addRow(b);
  tally.addRow(b);
  tally.beginFile("shard-0.jsonl");
  tally.addRow(a);
  tally.addRow(failure("B", "1h", "x"));  // same run as `a`
  tally.beginFile("old.jsonl");
  tally.addRow(late);
  tally.beginFile("shard-0-again.jsonl");
  tally.addRow(a);

  const std::vector<RunStamp> runs = tally.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].Host, "node-1");
  EXPECT_EQ(runs[0].Results, 2);
  EXPECT_EQ(runs[0].Errors, 1);
  EXPECT_EQ(runs[0].Files, (std::vector<std::string>{"shard-0-again.jsonl", "shard-0.jsonl"}));
  EXPECT_EQ(runs[1].Host, "node-2");
  EXPECT_EQ(runs[1].Files, (std::vector<std::string>{"shard-1.jsonl"}));
  EXPECT_EQ(runs[2].RunAt, "2025-03-02T10:00:00Z");
  EXPECT_EQ(tally.files(), 4);
}

}  // namespace
}  // namespace brenvik::report
