// Every attempt starts from an empty envelope. However an attempt ended (an error status, a body
// cut short, a body that is not JSON, the time limit, a reset), after it had read a code, a
// message or rows, nothing of it reaches the call's result: followed by any kind of answer, the
// call ends exactly as if that answer had been the only one, in its result, its error text and
// the requests and waits it took.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "candle_series.h"
#include "exchange/candles.h"
#include "exchange/instruments.h"
#include "fake_exchange.h"
#include "fault_server.h"

namespace brenvik {
namespace {

using std::chrono::milliseconds;
using testing::FaultRequest;
using testing::FaultServer;
using testing::Reply;
using Fault = testing::Reply::Fault;

// The time limit that the stalled attempt runs into; the answers after it arrive well within.
constexpr milliseconds kShortLimit{1'000};
constexpr milliseconds kGenerousLimit{20'000};
constexpr std::string_view kInstrumentsPath = "/api/v5/public/instruments";
constexpr std::string_view kInst = "BTC-USDT-SWAP";
// The first attempt's list and candles, and a different list and series for the answer, so
// that a result holding anything of the first attempt shows.
const std::vector<std::string> kFirstList{"AAA-USDT-SWAP", "BBB-USDT-SWAP", "CCC-USDT-SWAP",
                                          "DDD-USDT-SWAP"};
const std::vector<std::string> kAnswerList{"EEE-USDT-SWAP"};
constexpr uint64_t kFirstSeed = 1;
constexpr uint64_t kAnswerSeed = 2;

std::string listJson(const std::vector<std::string>& ids) {
  std::string list = "[";
  for (const std::string& id : ids)
    list += (list.size() > 1 ? "," : "") + testing::instrumentJson(id);
  return list + "]";
}

std::string candlesJson(uint64_t seed, const FaultRequest& r) {
  return testing::candleRowsJson(testing::candleSeries(seed, kInst, r.params.at("bar"), 300));
}

// The data a healthy exchange would send for the request, from the first attempt's fixtures.
std::string firstData(const FaultRequest& r) {
  return r.path == kInstrumentsPath ? listJson(kFirstList) : candlesJson(kFirstSeed, r);
}

struct Ending {
  const char* name;
  std::function<Reply(const FaultRequest&)> reply;
  bool timesOut = false;
};

std::vector<Ending> endings() {
  const auto good = [](const FaultRequest& r) {
    return testing::jsonReply(testing::okEnvelope(firstData(r)));
  };
  return {
      {"an error status with a code, a message and data",
       [](const FaultRequest& r) {
         return testing::jsonReply(
             R"({"code":"50011","msg":"Too Many Requests","data":)" + firstData(r) + "}", 429);
       }},
      {"a body cut short",
       [=](const FaultRequest& r) { return withFault(good(r), Fault::CloseMidBody); }},
      {"a body that is not JSON after its data",
       [](const FaultRequest& r) {
         std::string body = testing::okEnvelope(firstData(r));
         body.back() = 'x';
         return testing::jsonReply(body);
       }},
      {"the time limit in the middle of the body",
       [=](const FaultRequest& r) { return withFault(good(r), Fault::StallMidBody); }, true},
      {"a reset in the middle of the body",
       [=](const FaultRequest& r) { return withFault(good(r), Fault::ResetMidBody); }},
  };
}

// How a call ends. On success, `ids` or `candles` is what it returned.
struct Outcome {
  std::string error;  // empty: success
  size_t attempts;    // including the first, failed one
  size_t waits;       // one after each failed attempt
  std::vector<std::string> ids = {};
  size_t candles = 0;
};

struct Answer {
  const char* name;
  std::function<Reply(const FaultRequest&)> reply;
  Outcome instruments;
  Outcome candles;
};

std::vector<Answer> answers() {
  const std::string badGateway = R"({"message":"Bad Gateway"})";
  return {
      {"a good answer",
       [](const FaultRequest& r) {
         return testing::jsonReply(testing::okEnvelope(
             r.path == kInstrumentsPath ? listJson(kAnswerList) : candlesJson(kAnswerSeed, r)));
       },
       {"", 2, 1, kAnswerList},
       {"", 2, 1, {}, 300}},
      // The instrument list takes an envelope that is no success at once; the candles retry.
      {"an answer without a code",
       [](const FaultRequest&) { return testing::jsonReply("{}"); },
       {"okx code= msg=", 2, 1},
       {"okx code= msg=", 3, 3}},
      {"an error page without a code",
       [=](const FaultRequest&) { return testing::jsonReply(badGateway, 502); },
       {"http 502 " + badGateway, 3, 3},
       {"okx code= msg=", 3, 3}},
      {"code 0 without data",
       [](const FaultRequest&) { return testing::jsonReply(R"({"code":"0"})"); },
       {"", 2, 1, {}},
       {"candles too few: 0", 2, 1}},
      {"another code without a message",
       [](const FaultRequest&) { return testing::jsonReply(R"({"code":"51001"})"); },
       {"okx code=51001 msg=", 2, 1},
       {"okx code=51001 msg=", 3, 3}},
  };
}

// The first `count` of the waits growing by `step`.
std::vector<milliseconds> waitsOf(size_t count, milliseconds step) {
  std::vector<milliseconds> waits;
  for (size_t n = 1; n <= count; ++n) waits.push_back(step * int(n));
  return waits;
}

std::vector<std::string> ids(const std::vector<Instrument>& list) {
  std::vector<std::string> out;
  for (const Instrument& i : list) out.push_back(i.InstID);
  return out;
}

TEST(AttemptsTest, AFailedAttemptLeavesNothingBehind) {
  for (const Ending& ending : endings()) {
    for (const Answer& answer : answers()) {
      const std::string name = std::string(ending.name) + ", then " + answer.name;
      SCOPED_TRACE(name);
      // The first request of each endpoint ends the first way, every later one is the answer.
      std::map<std::string, int> seen;
      std::mutex mutex;
      FaultServer server([&](const FaultRequest& r) {
        std::lock_guard lock(mutex);
        return seen[r.path]++ == 0 ? ending.reply(r) : answer.reply(r);
      });
      ExchangeSettings settings = server.settings();
      settings.instrumentDeadline = ending.timesOut ? kShortLimit : kGenerousLimit;
      settings.candleTimeout = settings.instrumentDeadline;

      Exchange ex(settings);
      const auto instruments = fetchInstruments(ex);
      const Outcome& wantList = answer.instruments;
      EXPECT_EQ(instruments ? "" : instruments.error(), wantList.error);
      if (instruments) {
        EXPECT_EQ(ids(*instruments), wantList.ids);
      }
      EXPECT_EQ(server.served().size(), wantList.attempts);
      EXPECT_EQ(server.waits(), waitsOf(wantList.waits, milliseconds(700)));

      const size_t before = server.served().size();
      const size_t waitsBefore = server.waits().size();
      HttpClient client(settings, settings.candleTimeout);
      const CandleFetch candles = fetchOKXCandles(client, settings, kInst, "1m", 300);
      const Outcome& wantCandles = answer.candles;
      EXPECT_EQ(candles.error, wantCandles.error);
      EXPECT_EQ(candles.candles.size(), wantCandles.candles);
      if (candles.error.empty()) {
        EXPECT_TRUE(testing::sameCandles(
            candles.candles, testing::candleSeries(kAnswerSeed, kInst, "1m", 300).candles));
      }
      EXPECT_EQ(server.served().size() - before, wantCandles.attempts);
      const auto waits = server.waits();
      EXPECT_EQ(std::vector<milliseconds>(waits.begin() + long(waitsBefore), waits.end()),
                waitsOf(wantCandles.waits, milliseconds(500)));
    }
  }
}

}  // namespace
}  // namespace brenvik
