#include "report/row_record.h"

#include <gtest/gtest.h>

#include <string>

namespace brenvik::report {
namespace {

// A result row and an error row exactly as the sweep writes them.
constexpr std::string_view kResult =
    R"({"run_at":"2025-03-01T10:00:00+01:00","host":"node-1","provider":"okx_public",)"
    R"("inst_id":"BTC-USDT-SWAP","interval":"1h","strategy":"strategy1_baseline",)"
    R"("threshold":0.15,"candles":300,"metrics":{"trades":7,"wins":4,"losses":3,)"
    R"("win_rate":0.5714,"realized_roi_pct":12.35,"max_drawdown_pct":-0}})";
constexpr std::string_view kError =
    R"({"run_at":"2025-03-01T10:00:00+01:00","host":"node-1","provider":"okx_public",)"
    R"("inst_id":"ETH-USDT-SWAP","interval":"2h","strategy":"","threshold":0,"candles":0,)"
    R"("metrics":{"trades":0,"wins":0,"losses":0,"win_rate":0,"realized_roi_pct":0,)"
    R"("max_drawdown_pct":0},"error":"http 429 Too Many Requests \u0026 \"more\""})";

std::string replaced(std::string_view line, std::string_view from, std::string_view to) {
  std::string s(line);
  s.replace(s.find(from), from.size(), to);
  return s;
}

TEST(RowParserTest, ReadsAResultRow) {
  RowParser parser;
  RowRecord row;
  ASSERT_TRUE(parser.parse(kResult, row).has_value());
  EXPECT_EQ(row.RunAt, "2025-03-01T10:00:00+01:00");
  EXPECT_EQ(row.Host, "node-1");
  EXPECT_EQ(row.Provider, "okx_public");
  EXPECT_EQ(row.InstID, "BTC-USDT-SWAP");
  EXPECT_EQ(row.Interval, "1h");
  EXPECT_EQ(row.Strategy, "strategy1_baseline");
  EXPECT_EQ(row.Threshold, 0.15);
  EXPECT_EQ(row.Candles, 300);
  EXPECT_EQ(row.Trades, 7);
  EXPECT_EQ(row.Wins, 4);
  EXPECT_EQ(row.Losses, 3);
  EXPECT_EQ(row.WinRate, 0.5714);
  EXPECT_EQ(row.RealizedROICents, 1235);
  EXPECT_EQ(row.MaxDrawdownCents, 0);
  EXPECT_FALSE(row.HasError);
}

TEST(RowParserTest, ReadsAnErrorRowAfterAResultRowWithTheSameRecord) {
  RowParser parser;
  RowRecord row;
  ASSERT_TRUE(parser.parse(kResult, row).has_value());
  ASSERT_TRUE(parser.parse(kError, row).has_value());
  EXPECT_TRUE(row.HasError);
  EXPECT_EQ(row.Error, "http 429 Too Many Requests & \"more\"");
  EXPECT_EQ(row.InstID, "ETH-USDT-SWAP");
  EXPECT_EQ(row.Trades, 0);
  ASSERT_TRUE(parser.parse(kResult, row).has_value());
  EXPECT_FALSE(row.HasError);
  EXPECT_EQ(row.Error, "");
}

TEST(RowParserTest, Cents) {
  struct Case {
    std::string_view roi;
    int64_t cents;
  };
  // Two-decimal figures whose product with 100 is not a whole number in binary64.
  const Case kCases[] = {{"1.15", 115}, {"-1.15", -115},     {"0.29", 29},
                         {"-0.01", -1}, {"1005.56", 100556}, {"-0", 0},
                         {"3", 300},    {"1e2", 10000},      {"-37.1", -3710}};
  RowParser parser;
  RowRecord row;
  for (const Case& c : kCases) {
    const std::string line = replaced(kResult, "12.35", c.roi);
    ASSERT_TRUE(parser.parse(line, row).has_value()) << c.roi;
    EXPECT_EQ(row.RealizedROICents, c.cents) << c.roi;
  }
}

TEST(RowParserTest, AcceptsWhatTheLayoutAllows) {
  const std::string kCases[] = {
      replaced(kResult, R"("host")", R"("extra":[1,{"a":null}],"host")"),  // unknown members
      replaced(kResult, R"("trades")", R"("sharpe":1.5,"trades")"),
      std::string(kResult) + " \r",                                       // CRLF files
      replaced(kResult, "\"threshold\":0.15", "\"threshold\":1"),         // integer threshold
      replaced(kResult, "\"BTC-USDT-SWAP\"", R"("BTC\u002dUSDT-SWAP")"),  // escapes
  };
  RowParser parser;
  RowRecord row;
  for (const std::string& line : kCases) EXPECT_TRUE(parser.parse(line, row).has_value()) << line;
}

TEST(RowParserTest, Rejects) {
  struct Case {
    std::string line;
    std::string reason;
  };
  const Case kCases[] = {
      {"", "empty line"},
      {"  ", "empty line"},
      {std::string(kResult.substr(0, 60)), "line cut short"},
      {"{\"run_at\":}", "syntax error at column 11"},
      {std::string(kResult) + "{}", "extra data at column " + std::to_string(kResult.size() + 1)},
      {"[1,2]", "not a JSON object"},
      {"42", "not a JSON object"},
      {"\"row\"", "not a JSON object"},
      {replaced(kResult, R"("host":"node-1",)", ""), "missing \"host\""},
      {replaced(kResult, R"("trades":7,)", ""), "missing \"metrics.trades\""},
      {replaced(kResult, R"("max_drawdown_pct":-0)", R"("x":1)"),
       "missing \"metrics.max_drawdown_pct\""},
      {replaced(kResult, "\"candles\":300", "\"candles\":\"300\""),
       "\"candles\" is not an integer"},
      {replaced(kResult, "\"candles\":300", "\"candles\":300.5"), "\"candles\" is not an integer"},
      {replaced(kResult, "\"trades\":7", "\"trades\":18446744073709551615"),
       "\"metrics.trades\" is out of range"},
      {replaced(kResult, "\"threshold\":0.15", "\"threshold\":null"),
       "\"threshold\" is not a number"},
      {replaced(kResult, "\"host\":\"node-1\"", "\"host\":7"), "\"host\" is not a string"},
      {replaced(kResult, "\"inst_id\":\"BTC-USDT-SWAP\"", "\"inst_id\":[\"BTC\"]"),
       "\"inst_id\" is not a string"},
      {replaced(kResult, "\"win_rate\":0.5714", "\"win_rate\":true"),
       "\"metrics.win_rate\" is not a number"},
      {replaced(kResult, R"("metrics":{)", R"("metrics":7,"m":{)"), "\"metrics\" is not an object"},
      {replaced(kResult, "12.35", "1e300"), "\"metrics.realized_roi_pct\" is out of range"},
      {replaced(kResult, "\"strategy1_baseline\"", "\"\""), "result row without a strategy"},
      {replaced(kResult, "\"trades\":7", "\"trades\":-7"), "\"metrics.trades\" is negative"},
      {replaced(kResult, "\"candles\":300", "\"candles\":-1"), "\"candles\" is negative"},
      // A repeated "metrics" stands alone, as a repeated member does: it does not borrow.
      {replaced(replaced(kResult, R"("trades":7,)", ""), R"("metrics":{)",
                R"("metrics":{"trades":1},"metrics":{)"),
       "missing \"metrics.trades\""},
  };
  RowParser parser;
  RowRecord row;
  for (const Case& c : kCases) {
    auto parsed = parser.parse(c.line, row);
    ASSERT_FALSE(parsed.has_value()) << c.line;
    EXPECT_EQ(parsed.error(), c.reason) << c.line;
  }
}

}  // namespace
}  // namespace brenvik::report
