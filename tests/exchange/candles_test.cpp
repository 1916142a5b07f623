#include "exchange/candles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>

#include "exchange/candle_text.h"
#include "fake_exchange.h"

namespace brenvik {
namespace {

using std::chrono::milliseconds;
using testing::FakeExchange;
using testing::FakeResponse;
using testing::inTurn;
using testing::respond;

constexpr int64_t kStart = 1'700'000'000'000;
constexpr int64_t kMinute = 60'000;

// One candle row as the exchange writes it: time, open, high, low, close, volume, and the
// three trailing fields it adds.
std::string row(int64_t time, double close) {
  auto num = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return std::string(text);
  };
  return "[\"" + std::to_string(time) + "\",\"" + num(close - 0.5) + "\",\"" + num(close + 1) +
         "\",\"" + num(close - 1) + "\",\"" + num(close) + "\",\"12.5\",\"0\",\"0\",\"1\"]";
}

// n rows one minute apart, newest first, closes rising with time.
std::string rowsNewestFirst(int n) {
  std::string out = "[";
  for (int i = n - 1; i >= 0; --i) {
    out += row(kStart + i * kMinute, 100 + i);
    if (i > 0) out += ",";
  }
  return out + "]";
}

class CandlesTest : public ::testing::Test {
 protected:
  CandleFetch fetch(std::vector<FakeResponse> responses, std::string_view inst = "BTC-USDT-SWAP",
                    std::string_view bar = "1m") {
    fake_.setHandler(inTurn(std::move(responses)));
    const ExchangeSettings settings = fake_.settings();
    HttpClient client(settings, settings.candleTimeout);
    return fetchOKXCandles(client, settings, inst, bar, 300);
  }
  FakeExchange fake_;
};

TEST_F(CandlesTest, NewestFirstRowsComeBackOldestFirst) {
  auto got = fetch({respond(testing::okEnvelope(rowsNewestFirst(300)), 200, true)});
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.candles.size(), 300u);
  for (size_t i = 0; i < got.candles.size(); ++i) {
    EXPECT_EQ(got.candles[i].OpenTime, kStart + int64_t(i) * kMinute);
    EXPECT_EQ(got.candles[i].Close, 100.0 + double(i));
  }
  const Candle& c = got.candles[0];
  EXPECT_EQ(c.Open, 99.5);
  EXPECT_EQ(c.High, 101);
  EXPECT_EQ(c.Low, 99);
  EXPECT_EQ(c.Volume, 12.5);
  const auto seen = fake_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/api/v5/market/candles?instId=BTC-USDT-SWAP&bar=1m&limit=300");
  EXPECT_TRUE(fake_.waits().empty());
}

TEST_F(CandlesTest, AtLeastEightyCandles) {
  auto enough = fetch({respond(testing::okEnvelope(rowsNewestFirst(80)))});
  EXPECT_EQ(enough.error, "");
  EXPECT_EQ(enough.candles.size(), 80u);

  auto few = fetch({respond(testing::okEnvelope(rowsNewestFirst(79)))});
  EXPECT_EQ(few.error, "candles too few: 79");
  ASSERT_EQ(few.candles.size(), 79u);
  EXPECT_LT(few.candles.front().OpenTime, few.candles.back().OpenTime);

  for (const char* body : {R"({"code":"0","data":[]})", R"({"code":"0","msg":""})"}) {
    auto none = fetch({respond(body)});
    EXPECT_EQ(none.error, "candles too few: 0") << body;
    EXPECT_EQ(fake_.requests().size(), 1u) << body;
    EXPECT_TRUE(fake_.waits().empty()) << body;
  }
}

TEST_F(CandlesTest, ShortRowsAndBadNumbersAreDropped) {
  std::string rows = rowsNewestFirst(80);
  rows.pop_back();  // extend the array with rows that must not count, and one that must
  rows += R"(,["1","2","3","4","5"])";                                    // five fields
  rows += R"(,["1.5","2","3","4","5","6"],["1e3","2","3","4","5","6"])";  // time not integer
  rows += R"(,["1","","3","4","5","6"],["1","2","x","4","5","6"],["1","2","3","inf","5","6"])";
  rows += R"(,["1","2","3","4","nan","6"],["1","0x10","3","4","5","6"])";
  rows += R"(,["1","2","3","4","5","1e400"],["9223372036854775808","2","3","4","5","6"])";
  rows += R"(,["-5","2","3","4","5","6","x","y","z"]])";  // nine fields: converted
  auto got = fetch({respond(testing::okEnvelope(rows))});
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.candles.size(), 81u);
  EXPECT_EQ(got.candles[0].OpenTime, -5);  // a negative time sorts first
  EXPECT_EQ(got.candles[0].Volume, 6);
}

TEST_F(CandlesTest, EqualOpeningTimesKeepTheExchangesOrder) {
  std::string rows = rowsNewestFirst(80);
  rows.pop_back();
  rows += "," + row(kStart, 1) + "," + row(kStart, 2) + "," + row(kStart, 3) + "]";
  auto got = fetch({respond(testing::okEnvelope(rows))});
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.candles.size(), 83u);
  std::vector<double> closes;
  for (int i = 0; i < 4; ++i) closes.push_back(got.candles[i].Close);
  EXPECT_EQ(closes, (std::vector<double>{100, 1, 2, 3}));
}

TEST_F(CandlesTest, RetriesAndTheirWaits) {
  const FakeResponse good = respond(testing::okEnvelope(rowsNewestFirst(100)));
  const FakeResponse limited =
      respond(R"({"code":"50011","msg":"Too Many Requests","data":[]})", 429);
  const FakeResponse html = respond("<html><body>502 Bad Gateway</body></html>", 502);
  const FakeResponse numberInRow = respond(R"({"code":"0","data":[["1",2,"3","4","5","6"]]})");
  const std::vector<milliseconds> three{milliseconds(500), milliseconds(1000), milliseconds(1500)};
  struct Case {
    const char* name;
    std::vector<FakeResponse> responses;
    std::string error;
    std::vector<milliseconds> waits;
  };
  const Case kCases[] = {
      {"a rate limit, then success", {limited, good}, "", {milliseconds(500)}},
      {"success at the third attempt",
       {html, limited, good},
       "",
       {milliseconds(500), milliseconds(1000)}},
      {"a good body with an error status is a success", {respond(good.body, 500)}, "", {}},
      {"three rate limits", {limited}, "okx code=50011 msg=Too Many Requests", three},
      {"three HTML pages", {html}, "json: syntax error at offset 0", three},
      {"a number inside a row",
       {numberInRow},
       "json: cannot read number into an element of a candle row (want string)",
       three},
  };
  for (const Case& c : kCases) {
    auto got = fetch(c.responses);
    EXPECT_EQ(got.error, c.error) << c.name;
    EXPECT_EQ(fake_.waits(), c.waits) << c.name;
    EXPECT_EQ(got.candles.size(), c.error.empty() ? 100u : 0u) << c.name;
  }
}

TEST_F(CandlesTest, IdsCannotChangeTheQuery) {
  auto got = fetch({respond(R"({"code":"0"})")}, "X&bar=1D#?/ é", "1H");
  const auto seen = fake_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target,
            "/api/v5/market/candles?instId=X%26bar%3D1D%23%3F%2F%20%C3%A9&bar=1H&limit=300");
  EXPECT_EQ(seen[0].params.at("instId"), "X&bar=1D#?/ é");
  EXPECT_EQ(seen[0].params.at("bar"), "1H");
}

TEST_F(CandlesTest, TransportFailureIsTheClientsError) {
  ExchangeSettings settings = fake_.settings();
  {
    FakeExchange closed;
    settings.baseURL = closed.baseURL();
  }
  HttpClient client(settings, settings.candleTimeout);
  auto got = fetchOKXCandles(client, settings, "BTC-USDT-SWAP", "1m", 300);
  EXPECT_TRUE(got.error.starts_with("GET " + settings.baseURL + "/api/v5/market/candles"))
      << got.error;
  EXPECT_EQ(fake_.waits().size(), 3u);
}

TEST(ParseCandleTest, Conversions) {
  struct Case {
    std::vector<std::string> row;
    bool ok;
    Candle expected;
  };
  const Case kCases[] = {
      {{"1700000000000", "1.5", "2", "1", "1.25", "1000"},
       true,
       {1700000000000, 1.5, 2, 1, 1.25, 1000}},
      {{"+7", "+.5", "5.", "-1e2", "2E-3", "0"}, true, {7, 0.5, 5, -100, 0.002, 0}},
      {{"-9223372036854775808", "1", "1", "1", "1", "1e-400"}, true, {INT64_MIN, 1, 1, 1, 1, 0}},
      {{"1", "4.9e-324", "1", "1", "1", "1"}, true, {1, 4.9e-324, 1, 1, 1, 1}},
      {{"", "1", "1", "1", "1", "1"}, false, {}},
      {{" 1", "1", "1", "1", "1", "1"}, false, {}},
      {{"1", "1 ", "1", "1", "1", "1"}, false, {}},
      {{"+-1", "1", "1", "1", "1", "1"}, false, {}},
      {{"1", ".", "1", "1", "1", "1"}, false, {}},
      {{"1", "1e", "1", "1", "1", "1"}, false, {}},
      {{"1", "Infinity", "1", "1", "1", "1"}, false, {}},
      {{"1", "NaN", "1", "1", "1", "1"}, false, {}},
      {{"1", "0x1p3", "1", "1", "1", "1"}, false, {}},
      {{"1", "1_000", "1", "1", "1", "1"}, false, {}},
      {{"1", "1", "1", "1", "1", "-1e309"}, false, {}},
  };
  for (const Case& c : kCases) {
    auto got = parseCandle(c.row);
    ASSERT_EQ(got.has_value(), c.ok) << c.row[0] << " " << c.row[1] << " " << c.row[5];
    if (!got) continue;
    EXPECT_EQ(got->OpenTime, c.expected.OpenTime);
    EXPECT_EQ(got->Open, c.expected.Open) << c.row[1];
    EXPECT_EQ(got->High, c.expected.High);
    EXPECT_EQ(got->Low, c.expected.Low);
    EXPECT_EQ(got->Close, c.expected.Close);
    EXPECT_EQ(got->Volume, c.expected.Volume);
  }
}

// The order must be the stable sort's whatever shortcut serves the input: equal opening times
// keep the order received, also in input that is descending but not strictly.
TEST(OrderByOpenTimeTest, StableOrderOfEveryShape) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, double>> in;  // opening time, close (the candle's tag)
  };
  const Case kCases[] = {
      {"empty", {}},
      {"ascending with equal times", {{1, 1}, {2, 2}, {2, 3}, {5, 4}}},
      {"strictly descending", {{9, 1}, {5, 2}, {-3, 3}}},
      {"descending with equal times", {{3, 1}, {2, 2}, {2, 3}, {1, 4}}},
      {"all equal", {{7, 1}, {7, 2}, {7, 3}}},
      {"mixed", {{4, 1}, {1, 2}, {4, 3}, {INT64_MIN, 4}, {INT64_MAX, 5}, {1, 6}}},
  };
  for (const Case& c : kCases) {
    std::vector<Candle> candles;
    for (const auto& [time, tag] : c.in) candles.push_back(Candle{time, 0, 0, 0, tag, 0});
    std::vector<Candle> expected = candles;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Candle& a, const Candle& b) { return a.OpenTime < b.OpenTime; });
    orderByOpenTime(candles);
    ASSERT_EQ(candles.size(), expected.size()) << c.name;
    for (size_t i = 0; i < candles.size(); ++i) {
      EXPECT_EQ(candles[i].OpenTime, expected[i].OpenTime) << c.name << " " << i;
      EXPECT_EQ(candles[i].Close, expected[i].Close) << c.name << " " << i;
    }
  }
}

// The exact fast path and the general conversion must meet without a seam: texts at the edges
// of the fast path (2^53, 10^22, nineteen digits) and beyond it give from_chars's double.
TEST(ParsePriceTest, SameDoubleAsFromChars) {
  const char* kTexts[] = {"0.1",
                          "37000.1",
                          "9007199254740991",
                          "9007199254740992",
                          "9007199254740993",
                          "900719925474099.3",
                          "1e22",
                          "1e23",
                          "1e-22",
                          "1e-23",
                          "1234567890123456789",
                          "12345678901234567890",
                          ".5e-3",
                          "0.000000000000000000000000123",
                          "123.456e-10",
                          "4.35",
                          "1.7976931348623157e308",
                          "2.2250738585072011e-308",
                          "-0",
                          "-0.0e5",
                          "00000000000000000000000000001.5"};
  for (const char* text : kTexts) {
    const std::string_view s = text;
    double expected = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), expected);
    ASSERT_TRUE(ec == std::errc() && end == s.data() + s.size()) << text;
    const auto got = parsePrice(s);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(std::bit_cast<uint64_t>(*got), std::bit_cast<uint64_t>(expected)) << text;
  }
  // Out of range: too large fails, too small is zero of the text's sign.
  EXPECT_FALSE(parsePrice("1.8e308").has_value());
  EXPECT_FALSE(parsePrice("-1e99999999999999999999").has_value());
  EXPECT_EQ(std::bit_cast<uint64_t>(*parsePrice("-2e-324")), std::bit_cast<uint64_t>(-0.0));
  EXPECT_EQ(std::bit_cast<uint64_t>(*parsePrice("1e-99999999999999999999")), 0u);
}

}  // namespace
}  // namespace brenvik
