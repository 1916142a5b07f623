#include "exchange/instruments.h"

#include <gtest/gtest.h>

#include <atomic>

#include "fake_exchange.h"

namespace brenvik {
namespace {

using std::chrono::milliseconds;
using testing::FakeExchange;
using testing::FakeResponse;
using testing::instrumentJson;
using testing::inTurn;
using testing::okEnvelope;
using testing::respond;

const std::vector<milliseconds> kThreeWaits{milliseconds(700), milliseconds(1400),
                                            milliseconds(2100)};

std::vector<std::string> ids(const std::vector<Instrument>& list) {
  std::vector<std::string> out;
  for (const Instrument& i : list) out.push_back(i.InstID);
  return out;
}

// Answers with the given responses in turn, the last one again and again.

TEST(FetchInstrumentsTest, ListsInOrderSendingOnlyTheAgreedHeaders) {
  for (auto scheme : {FakeExchange::Scheme::Http, FakeExchange::Scheme::Https}) {
    FakeExchange fake(scheme);
    FakeResponse r = respond(okEnvelope("[" + instrumentJson("ETH-USDT-SWAP") + "," +
                                        instrumentJson("BTC-USD-SWAP", "live", "BTC") + "]"));
    r.gzip = true;
    fake.setHandler(inTurn({r}));
    Exchange ex(fake.settings());
    auto got = fetchInstruments(ex);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(ids(*got), (std::vector<std::string>{"ETH-USDT-SWAP", "BTC-USD-SWAP"}));
    EXPECT_EQ((*got)[1].SettleCcy, "BTC");
    EXPECT_EQ((*got)[0].CtType, "linear");

    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/v5/public/instruments?instType=SWAP");
    std::multimap<std::string, std::string> expected{
        {"Accept-Encoding", "gzip"},
        {"Host", fake.baseURL().substr(fake.baseURL().find("//") + 2)},
        {"User-Agent", "brenvik/1.0"}};
    EXPECT_EQ(seen[0].headers, expected);
    EXPECT_TRUE(fake.waits().empty());
  }
}

struct FailureCase {
  const char* name;
  std::vector<FakeResponse> responses;
  size_t requests;
  std::vector<milliseconds> waits;
  std::string error;  // empty: success with no instruments
};

std::vector<FailureCase> failureCases() {
  const std::string page(500, 'x');
  return {
      {"a failure, then success",
       {respond("<html>busy</html>", 502), respond(okEnvelope("[]"))},
       2,
       {milliseconds(700)},
       ""},
      {"404 with a long page, three times",
       {respond("p" + page, 404)},
       3,
       kThreeWaits,
       "http 404 p" + page.substr(0, 199)},
      {"503 with an empty body", {respond("", 503)}, 3, kThreeWaits, "http 503 "},
      {"204 with an empty body is a decoding failure",
       {respond("", 204)},
       3,
       kThreeWaits,
       "json: empty body"},
      {"a JSON error body outside 2xx is not decoded",
       {respond(R"({"code":"0","data":[]})", 500)},
       3,
       kThreeWaits,
       R"(http 500 {"code":"0","data":[]})"},
      {"code sent as a number is retried",
       {respond(R"({"code":0,"data":[]})")},
       3,
       kThreeWaits,
       R"(json: cannot read number into "code" (want string))"},
      {"code 0 with no data", {respond(R"({"code":"0"})")}, 1, {}, ""},
      {"another code fails at once",
       {respond(R"({"code":"50011","msg":"Too Many Requests"})")},
       1,
       {},
       "okx code=50011 msg=Too Many Requests"},
      {"no code at all fails at once",
       {respond(R"({"msg":"odd","data":[]})")},
       1,
       {},
       "okx code= msg=odd"},
  };
}

TEST(FetchInstrumentsTest, RetriesAndFailureTexts) {
  FakeExchange fake;
  for (const FailureCase& c : failureCases()) {
    fake.setHandler(inTurn(c.responses));
    Exchange ex(fake.settings());
    auto got = fetchInstruments(ex);
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << c.name << ": " << got.error();
      if (got) {
        EXPECT_TRUE(got->empty()) << c.name;
      }
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
    EXPECT_EQ(fake.requests().size(), c.requests) << c.name;
    EXPECT_EQ(fake.waits(), c.waits) << c.name;
  }
}

TEST(FetchInstrumentsTest, TransportFailuresGiveTheClientsErrorAfterThreeWaits) {
  ExchangeSettings settings;
  std::vector<milliseconds> waits;
  settings.sleep = [&](milliseconds d) { waits.push_back(d); };
  {
    FakeExchange closed;
    settings.baseURL = closed.baseURL();
  }  // nothing listens there any more
  Exchange ex(settings);
  auto got = fetchInstruments(ex);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().starts_with("GET " + settings.baseURL + "/api/v5/public/instruments"))
      << got.error();
  EXPECT_NE(got.error().find("onnect"), std::string::npos) << got.error();
  EXPECT_EQ(waits, kThreeWaits);
}

TEST(FetchInstrumentsTest, UntrustedCertificateIsRefused) {
  FakeExchange fake(FakeExchange::Scheme::Https);
  fake.setHandler(inTurn({respond(okEnvelope("[]"))}));
  ExchangeSettings settings = fake.settings();
  settings.extraCAFile.clear();  // only the system's roots
  Exchange ex(settings);
  auto got = fetchInstruments(ex);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_NE(got.error().find("certificate"), std::string::npos) << got.error();
}

TEST(FetchInstrumentsTest, ConnectionIsKeptAndReused) {
  FakeExchange fake(FakeExchange::Scheme::Https);
  fake.setHandler(inTurn({respond(okEnvelope("[" + instrumentJson("A-USDT-SWAP") + "]"))}));
  Exchange ex(fake.settings());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fetchInstruments(ex).has_value());
  HttpClient other(fake.settings(), milliseconds(5000));
  auto status =
      other.get(fake.baseURL() + "/api/v5/x", [](long, std::string_view) { return true; });
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(fake.requests().size(), 4u);
  EXPECT_EQ(fake.connections(), 1u);
}

TEST(FetchInstrumentsTest, DeadlineCoversTheWholeAttempt) {
  FakeExchange fake;
  fake.setHandler([](const testing::SeenRequest&) {
    std::this_thread::sleep_for(milliseconds(400));
    return respond(okEnvelope("[]"));
  });
  ExchangeSettings settings = fake.settings();
  settings.instrumentDeadline = milliseconds(100);
  Exchange ex(settings);
  auto got = fetchInstruments(ex);
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().find("timed out"), std::string::npos) << got.error();
  EXPECT_EQ(fake.waits(), kThreeWaits);
}

}  // namespace
}  // namespace brenvik
