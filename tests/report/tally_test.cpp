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
  ASSERT_TRUE(tally.addRow(result("BTC-USDT-SWAP", "1h", "s1", 0.1, 4, 3, 1250, 300)).has_value());
  ASSERT_TRUE(tally.addRow(result("ETH-USDT-SWAP", "1h", "s1", 0.1, 2, 0, -415, 700)).has_value());
  ASSERT_TRUE(tally.addRow(result("BTC-USDT-SWAP", "5m", "s1", 0.1, 1, 1, 10, 0)).has_value());
  ASSERT_TRUE(tally.addRow(result("BTC-USDT-SWAP", "1h", "s2", 0.1, 0, 0, 0, 0)).has_value());
  ASSERT_TRUE(tally.addRow(result("BTC-USDT-SWAP", "1h", "s1", 0.05, 3, 1, -1, 1)).has_value());
  ASSERT_TRUE(tally.addRow(failure("SOL-USDT-SWAP", "1h", "http 500")).has_value());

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
  EXPECT_EQ(two.winRate(), (Fixed{5000, 4}));
  EXPECT_EQ(decimalText(two.totalROI()), "8.35");
  EXPECT_EQ(decimalText(two.meanROI()), "4.175");
  EXPECT_EQ(decimalText(two.meanMaxDrawdown()), "5");
  EXPECT_EQ(decimalText(grid[3].winRate()), "0");  // no trades
  EXPECT_TRUE(grid[3].TooFew);
  EXPECT_FALSE(two.TooFew);

  EXPECT_EQ(tally.results(), 5);
  EXPECT_EQ(tally.errors(), 1);
  EXPECT_EQ(tally.instruments(), 3);
}

// The spread figures across instruments, against values worked out by hand.
TEST(TallyTest, SpreadAcrossInstruments) {
  Tally tally({});
  tally.beginFile("a.jsonl");
  // ROI 1, 2, 6 and -1 %: mean 2, median (1 + 2) / 2 = 1.5, positive on 3 of 4.
  // Deviations -1, 0, 4, -3: squares 1 + 0 + 16 + 9 = 26; sample variance 26 / 3;
  // standard error sqrt(26 / 3 / 4) = sqrt(2.1666...) = 1.47196...
  for (auto [inst, roi] : {std::pair{"A", 100}, {"B", 200}, {"C", 600}, {"D", -100}}) {
    ASSERT_TRUE(tally.addRow(result(inst, "1h", "s1", 0.1, 3, 1, roi)).has_value());
  }
  // One instrument: no spread; two: the median is their mean, to the half cent.
  ASSERT_TRUE(tally.addRow(result("A", "5m", "s1", 0.1, 3, 1, 5)).has_value());
  ASSERT_TRUE(tally.addRow(result("A", "2h", "s1", 0.1, 3, 1, 5)).has_value());
  ASSERT_TRUE(tally.addRow(result("B", "2h", "s1", 0.1, 3, 1, -2)).has_value());
  const std::vector<GridCell> grid = tally.grid();
  ASSERT_EQ(grid.size(), 3u);
  const GridCell& four = grid[1];
  EXPECT_EQ(four.Interval, "1h");
  EXPECT_EQ(decimalText(four.meanROI()), "2");
  EXPECT_EQ(decimalText(four.MedianROI), "1.5");
  EXPECT_EQ(decimalText(four.positiveShare()), "0.75");
  ASSERT_TRUE(four.StandardError.has_value());
  EXPECT_EQ(decimalText(*four.StandardError), "1.472");  // 1.47196 to four places
  EXPECT_FALSE(grid[0].StandardError.has_value());
  EXPECT_EQ(decimalText(grid[0].MedianROI), "0.05");
  EXPECT_EQ(decimalText(grid[2].MedianROI), "0.015");
  EXPECT_EQ(decimalText(grid[2].positiveShare()), "0.5");
}

TEST(TallyTest, TopKeepsTheBestWithEnoughTrades) {
  Tally tally({.TopCount = 3, .MinTrades = 2});
  tally.beginFile("a.jsonl");
  for (const RowRecord& r : {result("A", "1h", "s1", 0.1, 2, 1, 500),
                             result("B", "1h", "s1", 0.1, 1, 1, 9000),  // too few trades
                             result("C", "1h", "s1", 0.1, 5, 1, 700),
                             result("D", "1h", "s1", 0.1, 2, 1, 100),  // pushed out
                             result("E", "1h", "s1", 0.1, 3, 1, 500),  // ties A, more trades
                             result("A", "5m", "s1", 0.1, 2, 1, 500),  // ties A: 5m first
                             failure("F", "1h", "http 500")}) {
    ASSERT_TRUE(tally.addRow(r).has_value());
  }
  std::vector<std::string> got;
  for (const TopResult& r : tally.top()) got.push_back(r.InstID + " " + r.Interval);
  EXPECT_EQ(got, (std::vector<std::string>{"C 1h", "E 1h", "A 5m"}));
}

// Neighbouring thresholds with one outcome are one entry; a different outcome between them
// keeps them apart.
TEST(TallyTest, TopCollapsesThresholdsWithTheSameResult) {
  Tally tally({.TopCount = 10, .MinTrades = 1});
  tally.beginFile("a.jsonl");
  for (double th : {0.05, 0.1, 0.15, 0.2}) {
    ASSERT_TRUE(tally.addRow(result("A", "1h", "s1", th, 1, 1, 900)).has_value());
  }
  ASSERT_TRUE(tally.addRow(result("A", "1h", "s1", 0.3, 1, 1, 100)).has_value());
  ASSERT_TRUE(tally.addRow(result("A", "1h", "s1", 0.4, 1, 1, 900)).has_value());
  ASSERT_TRUE(tally.addRow(result("A", "5m", "s1", 0.3, 1, 1, 900)).has_value());
  std::vector<std::string> got;
  for (const TopResult& r : tally.top()) {
    got.push_back(r.Interval + " " + shortestText(r.ThresholdFrom) + "-" +
                  shortestText(r.ThresholdTo) + " x" + std::to_string(r.Thresholds));
  }
  // Ties on ROI and trades: the shorter bar first.
  EXPECT_EQ(got, (std::vector<std::string>{"5m 0.3-0.3 x1", "1h 0.05-0.2 x4", "1h 0.4-0.4 x1",
                                           "1h 0.3-0.3 x1"}));
}

TEST(TallyTest, TopDoesNotDependOnRowOrder) {
  std::vector<RowRecord> rows;
  for (int i = 0; i < 40; ++i) {
    rows.push_back(result("I" + std::to_string(i % 7), i % 2 ? "1h" : "1m", "s1", 0.05 * (i % 4),
                          i % 5, 0, (i * 37) % 11));
  }
  auto topOf = [](const std::vector<RowRecord>& in) {
    Tally t({.TopCount = 5, .MinTrades = 1, .KeepAll = true});
    t.beginFile("x");
    for (const RowRecord& r : in) EXPECT_TRUE(t.addRow(r).has_value());
    std::vector<std::string> out;
    for (const TopResult& r : t.top()) {
      out.push_back(r.InstID + r.Interval + std::to_string(r.ThresholdFrom) +
                    std::to_string(r.RealizedROICents));
    }
    return out;
  };
  const auto forward = topOf(rows);
  std::reverse(rows.begin(), rows.end());
  EXPECT_EQ(topOf(rows), forward);
  EXPECT_EQ(forward.size(), 5u);
}

TEST(TallyTest, FailuresGroupByKindOfError) {
  Tally tally({});
  tally.beginFile("a.jsonl");
  const std::string url = "GET https://x/api/v5/market/candles?instId=";
  for (const RowRecord& r :
       {failure("A-USDT", "2h", "http 429 Too Many Requests"),
        failure("A-USDT", "1m", "http 429 Too Many Requests"),
        failure("B-USDT", "2h", "http 429 Too Many Requests"),
        failure("B-USDT", "5m", "candles too few: 12"),
        failure("B-USDT", "1m", url + "B-USDT&bar=1m&limit=300: Timeout was reached"),
        failure("A-USDT", "15m", url + "A-USDT&bar=15m&limit=300: Timeout was reached"),
        failure("C-USDT", "5m", "okx code=51001 msg=Instrument C-USDT doesn't exist")}) {
    ASSERT_TRUE(tally.addRow(r).has_value());
  }
  const std::vector<FailureGroup> groups = tally.failures();
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].Error, "http 429 Too Many Requests");
  EXPECT_EQ(groups[0].Downloads, 3);
  EXPECT_EQ(groups[0].Instruments, 2);
  EXPECT_EQ(groups[0].Intervals, (std::vector<std::string>{"1m", "2h"}));
  EXPECT_EQ(groups[0].Pairs, (std::vector<std::string>{"A-USDT 1m", "A-USDT 2h", "B-USDT 2h"}));
  EXPECT_EQ(groups[1].Error, url + "{inst_id}&bar={interval}&limit=300: Timeout was reached");
  EXPECT_EQ(groups[1].Pairs, (std::vector<std::string>{"A-USDT 15m", "B-USDT 1m"}));
  EXPECT_EQ(groups[2].Error, "candles too few: 12");  // ties on count: by text
  EXPECT_EQ(groups[3].Error, "okx code=51001 msg=Instrument {inst_id} doesn't exist");
  EXPECT_EQ(tally.results(), 0);
  EXPECT_EQ(tally.errors(), 7);
}

TEST(TallyTest, EveryFileIsSummedUpEvenAnEmptyOne) {
  Tally tally({});
  RowRecord a = result("A", "1h", "s1", 0.1, 1, 1, 1);
  RowRecord b = a;
  b.Host = "node-2";
  b.InstID = "B";

  tally.beginFile("shard-1.jsonl");
  tally.addLine();
  ASSERT_TRUE(tally.addRow(b).has_value());
  tally.addLine();
  ASSERT_TRUE(tally.addRow(result("B", "1h", "s1", 0.2, 1, 1, 1)).has_value());
  tally.addLine();
  tally.addMalformed();
  tally.beginFile("empty.jsonl");
  tally.beginFile("shard-0.jsonl");
  ASSERT_TRUE(tally.addRow(a).has_value());
  ASSERT_TRUE(tally.addRow(result("A", "5m", "s1", 0.1, 1, 1, 1)).has_value());
  ASSERT_TRUE(tally.addRow(failure("C", "1h", "x")).has_value());

  const std::vector<FileSummary> files = tally.fileSummaries();
  ASSERT_EQ(files.size(), 3u);
  auto line = [](const FileSummary& f) {
    std::string hosts;
    for (const std::string& h : f.Hosts) hosts += h + ";";
    return f.File + " " + hosts + " " + std::to_string(f.Lines) + " " + std::to_string(f.Results) +
           " " + std::to_string(f.Errors) + " " + std::to_string(f.Malformed) + " " +
           std::to_string(f.Instruments) + " " + std::to_string(f.Downloads);
  };
  EXPECT_EQ(line(files[0]), "empty.jsonl  0 0 0 0 0 0");
  EXPECT_EQ(line(files[1]), "shard-0.jsonl node-1; 0 2 1 0 2 3");
  EXPECT_EQ(line(files[2]), "shard-1.jsonl node-1;node-2; 3 2 0 1 1 1");
  EXPECT_EQ(tally.files(), 3);
  EXPECT_EQ(tally.runCount(), 2);
}

// The same result in two inputs counts once, the newer run's copy; --keep-all counts both.
TEST(TallyTest, DuplicatesCountOnceNewestFirst) {
  RowRecord old = result("A", "1h", "s1", 0.1, 4, 1, -500);
  old.RunAt = "2025-03-01T12:00:00+02:00";  // 10:00 UTC
  RowRecord fresh = result("A", "1h", "s1", 0.1, 2, 2, 300);
  fresh.RunAt = "2025-03-01T10:30:00Z";  // later, though it sorts first as text
  for (bool keepAll : {false, true}) {
    Tally tally({.MinTrades = 0, .KeepAll = keepAll});
    tally.beginFile("new.jsonl");
    ASSERT_TRUE(tally.addRow(fresh).has_value());
    tally.beginFile("old.jsonl");
    ASSERT_TRUE(tally.addRow(old).has_value());
    ASSERT_TRUE(tally.addRow(result("B", "1h", "s1", 0.1, 1, 1, 100)).has_value());

    const std::vector<GridCell> grid = tally.grid();
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_EQ(grid[0].Instruments, keepAll ? 3 : 2) << keepAll;
    EXPECT_EQ(grid[0].RealizedROICents, keepAll ? -100 : 400) << keepAll;
    EXPECT_EQ(tally.duplicateRows(), keepAll ? 0 : 1);
    const std::vector<Duplicate> dups = tally.duplicates();
    ASSERT_EQ(dups.size(), 1u);
    EXPECT_EQ(dups[0].InstID, "A");
    EXPECT_EQ(dups[0].Sources,
              (std::vector<std::string>{"new.jsonl (2025-03-01T10:30:00Z node-1)",
                                        "old.jsonl (2025-03-01T12:00:00+02:00 node-1)"}));
    EXPECT_EQ(dups[0].Kept, keepAll ? "" : "new.jsonl (2025-03-01T10:30:00Z node-1)");
  }
}

TEST(TallyTest, SumsThatWouldOverflowAreRefused) {
  Tally tally({});
  tally.beginFile("a.jsonl");
  RowRecord big = result("A", "1h", "s1", 0.1, INT64_MAX - 5, 0, 0);
  big.Losses = 0;
  ASSERT_TRUE(tally.addRow(big).has_value());
  EXPECT_EQ(tally.addRow(result("B", "1h", "s1", 0.1, 6, 0, 1)).error(),
            "counts too large to add up");
  RowRecord roi = result("C", "1h", "s1", 0.1, 0, 0, INT64_MAX);
  ASSERT_TRUE(tally.addRow(roi).has_value());
  roi.InstID = "D";
  roi.RealizedROICents = -1;
  EXPECT_FALSE(tally.addRow(roi).has_value());  // magnitudes add up too
  EXPECT_EQ(tally.results(), 2);
  EXPECT_EQ(tally.grid()[0].Instruments, 2);
}

}  // namespace
}  // namespace brenvik::report
