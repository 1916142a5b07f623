#include "driver/trade_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rows/json_text.h"

namespace brenvik {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

Trade trade(Side side, int64_t entryTime, double price, double score,
            std::initializer_list<TradeExit> exits, int64_t barsHeld, double roiPct) {
  Trade t{.side = side,
          .entryTime = entryTime,
          .entryPrice = price,
          .entryScore = score,
          .barsHeld = barsHeld,
          .roiPct = roiPct};
  for (const TradeExit& e : exits) t.exitSlots[t.exitCount++] = e;
  return t;
}

TradeExit takeProfit(int64_t time, int64_t rung, double fraction, double roi) {
  return {time, ExitReason::TakeProfit, rung, fraction, roi};
}
TradeExit closeOut(int64_t time, ExitReason reason, double fraction, double roi) {
  return {time, reason, 0, fraction, roi};
}

const TradeLine kResult = {.RunAt = "2026-12-15T13:04:05+01:00",
                           .Host = "node-1",
                           .InstID = "BTC-USDT-SWAP",
                           .Interval = "1h",
                           .Strategy = "strategy1_baseline",
                           .Threshold = 0.15};

std::string linesOf(const TradeLine& result, const std::vector<Trade>& trades) {
  TradeLines lines;
  lines.startResult(result);
  for (const Trade& t : trades) EXPECT_TRUE(lines.append(t));
  return std::string(lines.lines());
}

TEST(TradeLinesTest, OneResultsTradesInFull) {
  const std::vector<Trade> trades = {
      trade(Side::Long, 1704052800000, 42123.5, 0.525005,
            {takeProfit(1704056400000, 1, 0.34, 10), takeProfit(1704056400000, 2, 0.33, 15),
             closeOut(1704060000000, ExitReason::Stop, 0.33, -10)},
            2, 5.05),
      trade(Side::Long, 1704070800000, 41000, 0.3,
            {closeOut(1704074400000, ExitReason::Stop, 1, -10)}, 1, -10),
  };
  EXPECT_EQ(linesOf(kResult, trades),
            R"({"run_at":"2026-12-15T13:04:05+01:00","host":"node-1","inst_id":"BTC-USDT-SWAP",)"
            R"("interval":"1h","strategy":"strategy1_baseline","threshold":0.15,"side":"long",)"
            R"("entry_ts":1704052800000,"entry_price":42123.5,"entry_score":0.525005,"exits":[)"
            R"({"ts":1704056400000,"reason":"take_profit","rung":1,"fraction":0.34,"roi_pct":10},)"
            R"({"ts":1704056400000,"reason":"take_profit","rung":2,"fraction":0.33,"roi_pct":15},)"
            R"({"ts":1704060000000,"reason":"stop","fraction":0.33,"roi_pct":-10}],"bars_held":2,)"
            R"("roi_pct":5.05})"
            "\n"
            R"({"run_at":"2026-12-15T13:04:05+01:00","host":"node-1","inst_id":"BTC-USDT-SWAP",)"
            R"("interval":"1h","strategy":"strategy1_baseline","threshold":0.15,"side":"long",)"
            R"("entry_ts":1704070800000,"entry_price":41000,"entry_score":0.3,"exits":[)"
            R"({"ts":1704074400000,"reason":"stop","fraction":1,"roi_pct":-10}],"bars_held":1,)"
            R"("roi_pct":-10})"
            "\n");
}

// The shared members are escaped as in rows, and numbers take the rows' form: shortest digits,
// an exponent below 1e-6, negative zero kept.
TEST(TradeLinesTest, TextAndNumbersAsInRows) {
  TradeLine result = kResult;
  result.Host = "a<b>&\"c\"";
  result.Strategy = "strategy2_baseline";
  result.Threshold = 0.1;
  EXPECT_EQ(linesOf(result, {trade(Side::Short, -1, 0.00000012, 0.1 + 0.2,
                                   {closeOut(1, ExitReason::LastCandle, 1, -0.0)}, 299, -0.0)}),
            R"({"run_at":"2026-12-15T13:04:05+01:00","host":"a\u003cb\u003e\u0026\"c\"",)"
            R"("inst_id":"BTC-USDT-SWAP","interval":"1h","strategy":"strategy2_baseline",)"
            R"("threshold":0.1,"side":"short","entry_ts":-1,"entry_price":1.2e-7,)"
            R"("entry_score":0.30000000000000004,"exits":[)"
            R"({"ts":1,"reason":"last_candle","fraction":1,"roi_pct":-0}],"bars_held":299,)"
            R"("roi_pct":-0})"
            "\n");
}

// A trade with a value JSON cannot carry has no line, and leaves the lines before and after it
// whole; a new result starts from nothing.
TEST(TradeLinesTest, ATradeWithoutJsonFormIsLeftOut) {
  const Trade good =
      trade(Side::Long, 5, 10, 0.5, {closeOut(6, ExitReason::LastCandle, 1, 1.5)}, 1, 1.5);
  const Trade infinite =
      trade(Side::Long, 7, 10, 0.5, {closeOut(8, ExitReason::LastCandle, 1, kInf)}, 1, kInf);
  const std::string one = linesOf(kResult, {good});

  TradeLines lines;
  lines.startResult(kResult);
  EXPECT_TRUE(lines.append(good));
  EXPECT_FALSE(lines.append(infinite));
  EXPECT_TRUE(lines.append(good));
  EXPECT_EQ(lines.lines(), one + one);

  lines.startResult(kResult);
  EXPECT_EQ(lines.lines(), "");
  EXPECT_FALSE(lines.append(infinite));
  EXPECT_EQ(lines.lines(), "");
  EXPECT_TRUE(lines.append(good));
  EXPECT_EQ(lines.lines(), one);
}

// Keys are written as they stand, so none may need an escape.
TEST(TradeLinesTest, KeysNeedNoEscape) {
  const auto plain = [](std::string_view key) {
    return !key.empty() && key.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == key.npos;
  };
  for (const auto& field : kTradeLineFields) EXPECT_TRUE(plain(field.key)) << field.key;
  for (const auto& field : kTradeExitFields) EXPECT_TRUE(plain(field.key)) << field.key;
}

// A number written again comes from what LineOut kept of it; it must be the very text the
// rows' number rule gives, whatever came in between: values that share a slot, zeros of
// either sign, and values that differ in their last bit.
TEST(LineOutTest, NumbersAsTheRowsWriteThem) {
  std::vector<double> values = {0.0,   -0.0,    0.34,   0.33,       0.67 - 0.34,
                                1,     10,      15,     20,         -10,
                                14.95, 0.05,    0.1,    1e-7,       1e21,
                                1e300, -1e-300, 5e-324, 123456.789, std::nextafter(0.34, 1.0)};
  std::mt19937_64 rng(19);
  std::uniform_real_distribution<double> any(-1000, 1000);
  for (int k = 0; k < 500; ++k) values.push_back(std::round(any(rng) * 100) / 100);
  for (double v = 0.34; values.size() < 1000;) values.push_back(v = std::nextafter(v, 1.0));
  LineOut out;
  std::string want;
  for (int pass = 0; pass < 3; ++pass) {
    for (const double v : values) {
      ASSERT_TRUE(out.number(v));
      ASSERT_TRUE(appendJsonNumber(want, v));
      out.text.push_back(' ');
      want.push_back(' ');
    }
    std::shuffle(values.begin(), values.end(), rng);
  }
  EXPECT_EQ(out.text, want);
  EXPECT_FALSE(out.number(kInf));
  EXPECT_FALSE(out.number(std::nan("")));
  EXPECT_EQ(out.text, want);
}

}  // namespace
}  // namespace brenvik
