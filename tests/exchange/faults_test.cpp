// What the network can do to a request, and what the client makes of it: a fault ends in a
// failure with the client's or the decoder's own text after the usual attempts, or in success
// where the reply was only unusual (a huge unknown member, ten redirects); never in a hang, and
// never with much of the body held in memory.
#include <gtest/gtest.h>
#include <httplib.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "candle_series.h"
#include "exchange/candles.h"
#include "exchange/instruments.h"
#include "fake_exchange.h"
#include "fault_server.h"
#include "test_certificates.h"

#if defined(__SANITIZE_ADDRESS__)
#define BRENVIK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRENVIK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(BRENVIK_ADDRESS_SANITIZER)
// The sanitizer's allocator keeps the count (malloc's own statistics then stay empty); GCC ships
// no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace brenvik {
namespace {

using std::chrono::milliseconds;
using testing::FaultRequest;
using testing::FaultServer;
using testing::Reply;
using Fault = testing::Reply::Fault;

// For the faults that make the client wait; every other case has all the time it needs.
constexpr milliseconds kShortDeadline{250};
constexpr milliseconds kLongDeadline{20'000};
constexpr size_t kTenMegabytes = 10 * 1024 * 1024;
// Four times the most a response may bring once inflated.
constexpr size_t kBombBytes = 64 * 1024 * 1024;
// Far below the body sizes of the large-body cases: a client that kept such a body would show.
constexpr size_t kMaxHeapGrowth = 2 * 1024 * 1024;
constexpr std::string_view kInstrumentsPath = "/api/v5/public/instruments";
constexpr std::string_view kInst = "BTC-USDT-SWAP";

const std::vector<milliseconds> kInstrumentWaits{milliseconds(700), milliseconds(1400),
                                                 milliseconds(2100)};
const std::vector<milliseconds> kCandleWaits{milliseconds(500), milliseconds(1000),
                                             milliseconds(1500)};

// The body a healthy exchange sends for the request: one instrument, or 300 candles.
std::string goodBody(const FaultRequest& request) {
  if (request.path == kInstrumentsPath) {
    return testing::okEnvelope("[" + testing::instrumentJson(std::string(kInst)) + "]");
  }
  return testing::okEnvelope(
      testing::candleRowsJson(testing::candleSeries(7, kInst, request.params.at("bar"), 300)));
}

// Bytes of heap in use by the whole process.
size_t heapInUse() {
#if defined(BRENVIK_ADDRESS_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// The largest growth of the heap while `work` runs, sampled every millisecond from a thread of
// its own: a body kept whole would be held from its last byte until the request returned.
size_t peakHeapGrowth(const std::function<void()>& work) {
  const size_t before = heapInUse();
  std::atomic<size_t> peak = before;
  std::atomic<bool> done = false;
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), heapInUse());
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  work();
  done = true;
  sampler.join();
  return peak - before;
}

// What a call came to. `error` is a pattern for testing::textMatches, in which "{url}" stands
// for the request's address.
struct Outcome {
  std::string error;  // empty: success
  size_t requests;    // as the server saw them
  size_t waits;       // waits between attempts, each of the call's usual length
};

Outcome threeTimes(std::string error, size_t requestsPerAttempt = 1) {
  return {std::move(error), 3 * requestsPerAttempt, 3};
}
Outcome atOnce(std::string error) { return {std::move(error), 1, 0}; }
Outcome succeeds(size_t requests = 1) { return {"", requests, 0}; }
std::string transport(const std::string& clientText) { return "GET {url}: " + clientText; }

std::string expand(std::string pattern, const std::string& url) {
  const size_t at = pattern.find("{url}");
  if (at != std::string::npos) pattern.replace(at, 5, url);
  return pattern;
}

// Each case names only the columns that matter to it; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct FaultCase {
  const char* name;
  FaultServer::Script script;
  Outcome instruments;
  Outcome candles;
  bool shortDeadline = false;
  std::optional<bool> servedInFull;  // of every request, when the case is about it
};

std::vector<FaultCase> faultCases() {
  const std::string badMsg =
      "{\"code\":\"50011\",\"msg\":\"rate \xFF\xFE limit \xC3\",\"data\":[]}";
  const std::string badMsgError = "okx code=50011 msg=rate \uFFFD\uFFFD limit \uFFFD";
  const std::string reset = transport("Recv failure: Connection reset by peer");
  const std::string closed = transport("transfer closed with # bytes remaining to read");
  const std::string timedOut = transport("Operation timed out after # milliseconds with *");
  const std::string notJson = "json: syntax error at offset 0";
  const std::string tooMany = transport("Maximum (10) redirects followed");
  const std::string tooLarge = transport("response body exceeds the limit of 16777216 bytes");
  // Made once: the body's content does not matter, only that it inflates past the limit.
  const auto bomb = std::make_shared<Reply>(testing::gzipBombReply(
      testing::okEnvelope("[" + testing::instrumentJson(std::string(kInst)) + "]"), kBombBytes));
  return {
      {.name = "reset before the status line",
       .script = [](const FaultRequest&) { return withFault({}, Fault::ResetBeforeStatus); },
       .instruments = threeTimes(reset),
       .candles = threeTimes(reset)},
      {.name = "reset in the middle of the body",
       .script =
           [](const FaultRequest& r) {
             return withFault(testing::jsonReply(goodBody(r)), Fault::ResetMidBody);
           },
       .instruments = threeTimes(reset),
       .candles = threeTimes(reset)},
      {.name = "connection closed in the middle of the body",
       .script =
           [](const FaultRequest& r) {
             return withFault(testing::jsonReply(goodBody(r)), Fault::CloseMidBody);
           },
       .instruments = threeTimes(closed),
       .candles = threeTimes(closed)},
      {.name = "stall past the deadline",
       .script = [](const FaultRequest&) { return withFault({}, Fault::Stall); },
       .instruments = threeTimes(timedOut),
       .candles = threeTimes(timedOut),
       .shortDeadline = true},
      {.name = "body dripping past the deadline",
       .script =
           [](const FaultRequest& r) {
             return withFault(testing::jsonReply(goodBody(r)), Fault::SlowDrip);
           },
       .instruments = threeTimes(timedOut),
       .candles = threeTimes(timedOut),
       .shortDeadline = true,
       .servedInFull = false},
      {.name = "gzip stream of two members",
       .script =
           [](const FaultRequest& r) {
             const std::string body = goodBody(r);
             return testing::gzipMembersReply(
                 {body.substr(0, body.size() / 2), body.substr(body.size() / 2)});
           },
       .instruments = succeeds(),
       .candles = succeeds(),
       .servedInFull = true},
      {.name = "gzip stream cut short",
       .script = [](const FaultRequest& r) { return testing::truncatedGzipReply(goodBody(r)); },
       .instruments = threeTimes("json: unexpected end of input"),
       .candles = threeTimes("json: unexpected end of input")},
      {.name = "corrupt gzip stream",
       .script = [](const FaultRequest& r) { return testing::corruptGzipReply(goodBody(r)); },
       .instruments =
           threeTimes(transport("Error while processing content unencoding: invalid block type")),
       .candles =
           threeTimes(transport("Error while processing content unencoding: invalid block type"))},
      {.name = "unknown member with a 10 MB value",
       .script =
           [](const FaultRequest& r) { return testing::paddedReply(goodBody(r), kTenMegabytes); },
       .instruments = succeeds(),
       .candles = succeeds(),
       .servedInFull = true},
      {.name = "unknown member with a 10 MB name",
       .script =
           [](const FaultRequest& r) {
             return testing::paddedNameReply(goodBody(r), kTenMegabytes);
           },
       .instruments = succeeds(),
       .candles = succeeds(),
       .servedInFull = true},
      {.name = "gzip bomb: a few KB on the wire, 64 MB inflated",
       .script = [bomb](const FaultRequest&) { return *bomb; },
       .instruments = threeTimes(tooLarge),
       .candles = threeTimes(tooLarge)},
      {.name = "10 MB of junk",
       .script = [](const FaultRequest&) { return testing::junkReply(kTenMegabytes); },
       .instruments = threeTimes(notJson),
       .candles = threeTimes(notJson),
       .servedInFull = false},
      {.name = "10 MB error page",
       .script = [](const FaultRequest&) { return testing::junkReply(kTenMegabytes, 503); },
       .instruments = threeTimes("http 503 " + std::string(200, 'x')),
       .candles = threeTimes(notJson),
       .servedInFull = false},
      // Outside 2xx the instrument request does not decode the body; it quotes it.
      {.name = "malformed UTF-8 in the message of a 429",
       .script = [badMsg](const FaultRequest&) { return testing::jsonReply(badMsg, 429); },
       .instruments = threeTimes("http 429 " + badMsg),
       .candles = threeTimes(badMsgError)},
      {.name = "malformed UTF-8 in the message of a 200",
       .script = [badMsg](const FaultRequest&) { return testing::jsonReply(badMsg); },
       .instruments = atOnce(badMsgError),
       .candles = threeTimes(badMsgError)},
      {.name = "redirect loop of 11 hops",
       .script = [](const FaultRequest& r) { return testing::redirectReply(testing::nextHop(r)); },
       .instruments = threeTimes(tooMany, 11),
       .candles = threeTimes(tooMany, 11)},
      {.name = "10 redirects, then the body",
       .script =
           [](const FaultRequest& r) {
             return testing::hopOf(r) < 10 ? testing::redirectReply(testing::nextHop(r))
                                           : testing::jsonReply(goodBody(r));
           },
       .instruments = succeeds(11),
       .candles = succeeds(11)},
      {.name = "redirect to a file",
       .script = [](const FaultRequest&) { return testing::redirectReply("file:///etc/passwd"); },
       .instruments =
           threeTimes(transport("Protocol \"file\" not supported or disabled in libcurl")),
       .candles = threeTimes(transport("Protocol \"file\" not supported or disabled in libcurl"))},
      {.name = "redirect to FTP",
       .script = [](const FaultRequest&) { return testing::redirectReply("ftp://127.0.0.1:1/x"); },
       .instruments =
           threeTimes(transport("Protocol \"ftp\" not supported or disabled in libcurl")),
       .candles = threeTimes(transport("Protocol \"ftp\" not supported or disabled in libcurl"))},
  };
}

// Checks one call's outcome (`error` empty on success), and the requests and waits it added to
// the server's record.
void expectOutcome(const std::string& what, const Outcome& want, const std::string& url,
                   const std::string& error, const FaultServer& server, size_t requestsBefore,
                   size_t waitsBefore, const std::vector<milliseconds>& usualWaits) {
  if (want.error.empty()) {
    EXPECT_EQ(error, "") << what;
  } else {
    EXPECT_TRUE(testing::textMatches(expand(want.error, url), error)) << what << ": " << error;
  }
  EXPECT_EQ(server.served().size() - requestsBefore, want.requests) << what;
  const auto waits = server.waits();
  EXPECT_EQ(std::vector<milliseconds>(waits.begin() + long(waitsBefore), waits.end()),
            std::vector<milliseconds>(usualWaits.begin(), usualWaits.begin() + long(want.waits)))
      << what;
}

TEST(FaultsTest, EachFaultEndsInItsOwnOutcomeWithLittleMemory) {
  for (const FaultCase& c : faultCases()) {
    FaultServer server(c.script);
    ExchangeSettings settings = server.settings();
    settings.instrumentDeadline = c.shortDeadline ? kShortDeadline : kLongDeadline;
    settings.candleTimeout = c.shortDeadline ? kShortDeadline : kLongDeadline;
    const std::string name = c.name;

    Exchange ex(settings);
    std::expected<std::vector<Instrument>, std::string> instruments;
    const size_t instrumentsGrowth = peakHeapGrowth([&] { instruments = fetchInstruments(ex); });
    expectOutcome(name + " (instruments)", c.instruments,
                  settings.baseURL + "/api/v5/public/instruments?instType=SWAP",
                  instruments ? "" : instruments.error(), server, 0, 0, kInstrumentWaits);
    if (instruments) {
      ASSERT_EQ(instruments->size(), 1u) << name;
      EXPECT_EQ((*instruments)[0].InstID, kInst) << name;
    }

    const size_t requestsBefore = server.served().size();
    const size_t waitsBefore = server.waits().size();
    HttpClient client(settings, settings.candleTimeout);
    CandleFetch candles;
    const size_t candlesGrowth =
        peakHeapGrowth([&] { candles = fetchOKXCandles(client, settings, kInst, "1m", 300); });
    expectOutcome(name + " (candles)", c.candles,
                  settings.baseURL + "/api/v5/market/candles?instId=BTC-USDT-SWAP&bar=1m&limit=300",
                  candles.error, server, requestsBefore, waitsBefore, kCandleWaits);
    if (candles.error.empty()) {
      EXPECT_TRUE(
          testing::sameCandles(candles.candles, testing::candleSeries(7, kInst, "1m", 300).candles))
          << name;
    }

    EXPECT_LT(instrumentsGrowth, kMaxHeapGrowth) << name;
    EXPECT_LT(candlesGrowth, kMaxHeapGrowth) << name;
    if (c.servedInFull) {
      for (const testing::Served& s : server.served()) {
        EXPECT_EQ(s.complete, *c.servedInFull) << name << ": " << s.request.target;
      }
    }
  }
}

// An HTTPS server on loopback with the given certificate, answering every request.
class TlsServer {
 public:
  explicit TlsServer(const testing::CertificateAndKey& pair)
      : server_(pair.cert.c_str(), pair.key.c_str()) {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content(testing::okEnvelope("[]"), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(milliseconds(1));
  }
  ~TlsServer() {
    server_.stop();
    thread_.join();
  }
  std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }
  size_t requests() const { return requests_; }

 private:
  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<size_t> requests_ = 0;
};

TEST(FaultsTest, RefusedCertificatesFailEveryAttempt) {
  const testing::RefusedCertificates& refused = testing::refusedCertificates();
  struct Case {
    const char* name;
    testing::CertificateAndKey certificate;
    std::string error;  // the client's text, after the request's address
  };
  const Case kCases[] = {
      {"signed by an unknown CA", refused.unknownCA,
       "SSL certificate problem: unable to get local issuer certificate"},
      {"for another host name", refused.wrongHost,
       "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
      {"expired", refused.expired, "SSL certificate problem: certificate has expired"},
  };
  for (const Case& c : kCases) {
    TlsServer server(c.certificate);
    std::vector<milliseconds> waits;
    ExchangeSettings settings;
    settings.baseURL = server.baseURL();
    settings.extraCAFile = testing::testCertificates().caFile;
    settings.sleep = [&](milliseconds d) { waits.push_back(d); };

    Exchange ex(settings);
    auto instruments = fetchInstruments(ex);
    ASSERT_FALSE(instruments.has_value()) << c.name;
    EXPECT_EQ(instruments.error(),
              "GET " + settings.baseURL + "/api/v5/public/instruments?instType=SWAP: " + c.error)
        << c.name;
    EXPECT_EQ(waits, kInstrumentWaits) << c.name;

    waits.clear();
    HttpClient client(settings, settings.candleTimeout);
    const CandleFetch candles = fetchOKXCandles(client, settings, kInst, "1m", 300);
    EXPECT_EQ(candles.error,
              "GET " + settings.baseURL +
                  "/api/v5/market/candles?instId=BTC-USDT-SWAP&bar=1m&limit=300: " + c.error)
        << c.name;
    EXPECT_EQ(waits, kCandleWaits) << c.name;
    EXPECT_EQ(server.requests(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace brenvik
