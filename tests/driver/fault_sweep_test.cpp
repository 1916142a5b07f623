// Whole runs against an exchange that answers with a seeded random mix of faults and good
// replies. Whatever the mix, the run ends with the right status, writes only valid lines,
// accounts for every download, and its summary adds up its rows. Replies that end only by the
// client's time limit are mixed into runs of their own with a short limit; every other run
// gives each request a limit of many seconds, so that no good reply is lost to a slow machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "candle_series.h"
#include "core.h"
#include "driver/run.h"
#include "fake_exchange.h"
#include "fault_server.h"

namespace brenvik {
namespace {

namespace json = boost::json;
using std::chrono::milliseconds;
using testing::FaultRequest;
using testing::Reply;
using Fault = testing::Reply::Fault;

const std::vector<std::string> kSymbols{"AAA-USDT-SWAP", "BBB-USDT-SWAP", "CCC-USDT-SWAP"};
// Every attempt of a download that times out costs the whole short limit: one instrument.
const std::vector<std::string> kTimeOutSymbols{"AAA-USDT-SWAP"};
constexpr std::pair<const char*, const char*> kIntervals[] = {
    {"1m", "1m"},   {"3m", "3m"}, {"5m", "5m"}, {"15m", "15m"},
    {"30m", "30m"}, {"1h", "1H"}, {"2h", "2H"}};
constexpr size_t kRowsPerSeries = 16;
// Far longer than any reply that is not meant to time out takes, even under the sanitizers on
// a loaded machine.
constexpr milliseconds kGenerousDeadline{30'000};
// The limit that the stalls and drips run into; it also bounds how long their runs take.
constexpr milliseconds kShortDeadline{150};
constexpr milliseconds kPacing{80};
constexpr std::string_view kInstrumentsPath = "/api/v5/public/instruments";
// The tag of a reply that makes its download succeed when the client gets it whole.
const std::string kGood = "good";

std::string goodBody(const FaultRequest& r, const std::vector<std::string>& symbols) {
  if (r.path == kInstrumentsPath) {
    std::string list = "[";
    for (const std::string& s : symbols)
      list += (list.size() > 1 ? "," : "") + testing::instrumentJson(s);
    return testing::okEnvelope(list + "]");
  }
  return testing::okEnvelope(testing::candleRowsJson(
      testing::candleSeries(11, r.params.at("instId"), r.params.at("bar"), 300)));
}

// One kind of reply in the mix. `error` is the error a download ends with when a reply of this
// kind was its last (a pattern for testing::textMatches; "{url}" is the request's address).
// `symbols` is the instrument list that good replies serve.
struct Kind {
  const char* name;
  int weight;
  std::function<Reply(const FaultRequest&, const std::vector<std::string>& symbols)> reply;
  std::string error;      // empty for the kinds that end in success
  bool timesOut = false;  // ends only when the client's time limit runs out
};

using Symbols = std::vector<std::string>;

std::string transport(const std::string& clientText) { return "GET {url}: " + clientText; }

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"plain", 2,
       [](const FaultRequest& r, const Symbols& symbols) {
         return testing::jsonReply(goodBody(r, symbols));
       },
       ""},
      {"gzip", 2,
       [](const FaultRequest& r, const Symbols& symbols) {
         return testing::gzipReply(goodBody(r, symbols));
       },
       ""},
      {"1 MB unknown member", 1,
       [](const FaultRequest& r, const Symbols& symbols) {
         return testing::paddedReply(goodBody(r, symbols), 1 << 20);
       },
       ""},
      {"10 redirects, then the body", 1,
       [](const FaultRequest& r, const Symbols& symbols) {
         return testing::hopOf(r) < 10 ? testing::redirectReply(testing::nextHop(r))
                                       : testing::jsonReply(goodBody(r, symbols));
       },
       ""},
      {"reset before the status line", 2,
       [](const FaultRequest&, const Symbols&) { return withFault({}, Fault::ResetBeforeStatus); },
       transport("Recv failure: Connection reset by peer")},
      {"reset in the middle of the body", 2,
       [](const FaultRequest& r, const Symbols& symbols) {
         return withFault(testing::jsonReply(goodBody(r, symbols)), Fault::ResetMidBody);
       },
       transport("Recv failure: Connection reset by peer")},
      {"closed in the middle of the body", 1,
       [](const FaultRequest& r, const Symbols& symbols) {
         return withFault(testing::gzipReply(goodBody(r, symbols)), Fault::CloseMidBody);
       },
       transport("transfer closed with # bytes remaining to read")},
      {"stall", 1, [](const FaultRequest&, const Symbols&) { return withFault({}, Fault::Stall); },
       transport("Operation timed out after # milliseconds with 0 bytes received"), true},
      {"slow drip", 1,
       [](const FaultRequest& r, const Symbols& symbols) {
         return withFault(testing::jsonReply(goodBody(r, symbols)), Fault::SlowDrip);
       },
       // Usually "# out of # bytes"; "0 bytes" when the limit ran out before the head arrived.
       transport("Operation timed out after # milliseconds with * bytes received"), true},
      {"gzip cut short", 1,
       [](const FaultRequest& r, const Symbols& symbols) {
         return testing::truncatedGzipReply(goodBody(r, symbols));
       },
       "json: unexpected end of input"},
      {"corrupt gzip", 1,
       [](const FaultRequest& r, const Symbols& symbols) {
         return testing::corruptGzipReply(goodBody(r, symbols));
       },
       transport("Error while processing content unencoding: invalid block type")},
      {"10 MB of junk", 1,
       [](const FaultRequest&, const Symbols&) { return testing::junkReply(10 << 20); },
       "json: syntax error at offset 0"},
      {"HTML error page", 1,
       [](const FaultRequest&, const Symbols&) {
         return testing::jsonReply("<html>Bad Gateway</html>", 502);
       },
       "json: syntax error at offset 0"},
      {"malformed UTF-8 in the message", 2,
       [](const FaultRequest&, const Symbols&) {
         return testing::jsonReply(
             "{\"code\":\"50011\",\"msg\":\"busy \xC3\x28 \xFF\",\"data\":[]}", 429);
       },
       "okx code=50011 msg=busy \uFFFD( \uFFFD"},
      {"redirect loop", 1,
       [](const FaultRequest& r, const Symbols&) {
         return testing::redirectReply(testing::nextHop(r));
       },
       transport("Maximum (10) redirects followed")},
      {"redirect to a file", 1,
       [](const FaultRequest&, const Symbols&) {
         return testing::redirectReply("file:///etc/passwd");
       },
       transport("Protocol \"file\" not supported or disabled in libcurl")},
      {"too few candles", 1,
       [](const FaultRequest& r, const Symbols&) {
         return testing::jsonReply(testing::okEnvelope(testing::candleRowsJson(
             testing::candleSeries(11, r.params.at("instId"), r.params.at("bar"), 79))));
       },
       "candles too few: 79"},
  };
  return all;
}

// Answers each request with a kind drawn at random; the hops of a redirect keep the kind drawn
// for the first request of their chain. Every reply is tagged with its kind's name, or kGood
// when it completes a download.
// What a run is made of.
struct Plan {
  uint64_t seed = 0;
  bool instrumentsFail = false;  // the instrument list fails every attempt
  bool timeOuts = false;         // every candle reply a stall or a drip, under the short limit

  const std::vector<std::string>& symbols() const { return timeOuts ? kTimeOutSymbols : kSymbols; }
};

class Mix {
 public:
  explicit Mix(const Plan& plan) : plan_(plan), random_(plan.seed) {}

  Reply operator()(const FaultRequest& r) {
    std::lock_guard lock(mutex_);
    const std::string download =
        r.params.count("instId") ? r.params.at("instId") + " " + r.params.at("bar") : "instruments";
    size_t& kind = current_[download];
    if (testing::hopOf(r) == 0) kind = draw(download);
    Reply reply = kinds()[kind].reply(r, plan_.symbols());
    const bool completes = kinds()[kind].error.empty() && reply.status == 200;
    reply.tag = completes ? kGood : kinds()[kind].name;
    return reply;
  }

  // The kind that a reply tagged `tag` belongs to.
  static const Kind* kindOf(const std::string& tag) {
    for (const Kind& k : kinds()) {
      if (tag == k.name) return &k;
    }
    return nullptr;
  }

 private:
  size_t draw(const std::string& download) {
    // The instrument list fails every attempt when the run is to fail, and otherwise at most
    // its first, so that most runs go on to the sweep; it never times out.
    const bool instruments = download == "instruments";
    const bool onlyFaults = instruments && plan_.instrumentsFail;
    if (instruments && (plan_.timeOuts || (!plan_.instrumentsFail && listAttempts_++ > 0))) {
      return 0;
    }
    std::vector<int> weights;
    for (const Kind& k : kinds()) {
      const bool unusable = (onlyFaults && k.error.empty()) ||
                            (instruments && std::string_view(k.name) == "too few candles") ||
                            k.timesOut != plan_.timeOuts;
      weights.push_back(unusable ? 0 : k.weight);
    }
    return std::discrete_distribution<size_t>(weights.begin(), weights.end())(random_);
  }

  const Plan plan_;
  std::mutex mutex_;
  std::mt19937_64 random_;
  int listAttempts_ = 0;
  std::map<std::string, size_t> current_;
};

struct RunResult {
  int status;
  std::string out, err, file;
  bool fileExists;
  std::vector<testing::Served> served;
  std::vector<milliseconds> waits;
  std::string baseURL;
};

RunResult runAgainstMix(const Plan& plan) {
  const std::string path = ::testing::TempDir() + "fault_sweep_" + std::to_string(::getpid()) +
                           "_" + std::to_string(plan.seed) + ".jsonl";
  std::filesystem::remove(path);
  auto mix = std::make_shared<Mix>(plan);
  testing::FaultServer server([mix](const FaultRequest& r) { return (*mix)(r); });
  ExchangeSettings settings = server.settings();
  settings.instrumentDeadline = kGenerousDeadline;
  settings.candleTimeout = plan.timeOuts ? kShortDeadline : kGenerousDeadline;
  settings.connectTimeout = kGenerousDeadline;

  std::ostringstream out, err;
  const std::vector<std::string> args{"brenvik", "-out", path};
  RunResult result;
  result.status = run(args, RunIO{out, err}, settings);
  result.out = out.str();
  result.err = err.str();
  result.fileExists = std::filesystem::exists(path);
  std::ifstream in(path);
  result.file.assign(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(path);
  result.served = server.served();
  result.waits = server.waits();
  result.baseURL = server.baseURL();
  return result;
}

// How each download went, by the server's log: whether a good reply reached the client whole,
// and otherwise the kind of the last reply it got.
struct Download {
  bool good = false;
  std::string lastTag;
};

std::map<std::string, Download> downloadsServed(const std::vector<testing::Served>& served) {
  std::map<std::string, Download> downloads;
  for (const testing::Served& s : served) {
    const auto& p = s.request.params;
    const std::string key =
        p.count("instId") ? p.at("instId") + " " + p.at("bar") : std::string("instruments");
    Download& d = downloads[key];
    d.good = d.good || (s.tag == kGood && s.complete);
    d.lastTag = s.tag;
  }
  return downloads;
}

std::string text(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

double number(const json::value& v) {
  return v.is_double() ? v.as_double() : double(v.to_number<int64_t>());
}

void expectWholeRun(const Plan& plan) {
  SCOPED_TRACE("seed " + std::to_string(plan.seed));
  const RunResult r = runAgainstMix(plan);
  const auto downloads = downloadsServed(r.served);
  const bool instrumentsFail = plan.instrumentsFail;
  const std::vector<std::string>& symbols = plan.symbols();

  ASSERT_EQ(downloads.at("instruments").good, !instrumentsFail);
  if (instrumentsFail) {
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("fetch instruments failed: ")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.fileExists);
    EXPECT_EQ(downloads.size(), 1u);
    return;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.file.empty() || r.file.back() == '\n');

  // Every line one JSON object, valid UTF-8 included.
  std::vector<json::object> rows;
  std::istringstream lines(r.file);
  for (std::string line; std::getline(lines, line);) {
    json::error_code ec;
    json::value v = json::parse(line, ec);
    ASSERT_FALSE(ec) << ec.message() << ": " << line;
    ASSERT_TRUE(v.is_object()) << line;
    rows.push_back(std::move(v.as_object()));
  }

  // Each download in grid order: sixteen result rows when a good reply reached the client
  // whole, else one error row with the error of the last reply it got.
  size_t k = 0, successes = 0;
  for (const std::string& sym : symbols) {
    for (const auto& [interval, bar] : kIntervals) {
      const std::string key = sym + " " + bar;
      SCOPED_TRACE(key);
      ASSERT_TRUE(downloads.count(key));
      const Download& d = downloads.at(key);
      const size_t n = d.good ? kRowsPerSeries : 1;
      ASSERT_LE(k + n, rows.size());
      for (size_t i = k; i < k + n; ++i) {
        EXPECT_EQ(text(rows[i], "inst_id"), sym);
        EXPECT_EQ(text(rows[i], "interval"), interval);
        EXPECT_EQ(rows[i].contains("error"), !d.good);
      }
      if (d.good) {
        ++successes;
        EXPECT_EQ(rows[k].at("candles").to_number<int64_t>(), 300);
      } else {
        const Kind* kind = Mix::kindOf(d.lastTag);
        ASSERT_NE(kind, nullptr) << d.lastTag;
        std::string pattern = kind->error;
        if (pattern.starts_with("GET {url}")) {
          pattern.replace(
              4, 5,
              r.baseURL + "/api/v5/market/candles?instId=" + sym + "&bar=" + bar + "&limit=300");
        }
        const std::string error = text(rows[k], "error");
        EXPECT_TRUE(testing::textMatches(pattern, error)) << d.lastTag << ": " << error;
      }
      k += n;
    }
  }
  EXPECT_EQ(k, rows.size());

  // The summary adds up the rows.
  json::error_code ec;
  const json::value summary = json::parse(r.out, ec);
  ASSERT_FALSE(ec) << r.out;
  int64_t combos = 0, failed = 0, trades = 0, wins = 0, losses = 0;
  double roi = 0;
  for (const json::object& row : rows) {
    if (row.contains("error")) {
      ++failed;
      continue;
    }
    const json::object& m = row.at("metrics").as_object();
    ++combos;
    trades += m.at("trades").to_number<int64_t>();
    wins += m.at("wins").to_number<int64_t>();
    losses += m.at("losses").to_number<int64_t>();
    roi += number(m.at("realized_roi_pct"));
  }
  const json::object& s = summary.as_object();
  EXPECT_EQ(s.at("symbols").to_number<int64_t>(), int64_t(symbols.size()));
  EXPECT_EQ(s.at("combos").to_number<int64_t>(), combos);
  EXPECT_EQ(s.at("failed").to_number<int64_t>(), failed);
  EXPECT_EQ(s.at("trades").to_number<int64_t>(), trades);
  EXPECT_EQ(s.at("wins").to_number<int64_t>(), wins);
  EXPECT_EQ(s.at("losses").to_number<int64_t>(), losses);
  EXPECT_EQ(number(s.at("realized_roi_pct")), round2(roi));
  EXPECT_EQ(combos / 16 + failed, int64_t(7 * symbols.size()));
  EXPECT_EQ(size_t(combos), kRowsPerSeries * successes);
  EXPECT_EQ(std::count(r.waits.begin(), r.waits.end(), kPacing), long(successes));
  if (plan.timeOuts) {  // the seed is chosen so that the run has both kinds
    EXPECT_EQ(failed, int64_t(7 * symbols.size()));
    std::set<std::string> lastTags;
    for (const auto& [key, d] : downloads) lastTags.insert(d.lastTag);
    EXPECT_TRUE(lastTags.count("stall") && lastTags.count("slow drip")) << lastTags.size();
  } else {  // the seeds are chosen so that each run has both
    EXPECT_GT(combos, 0);
    EXPECT_GT(failed, 0);
  }
}

TEST(FaultSweepTest, RunsEndAccountedForWhateverTheFaults) {
  for (uint64_t seed : {1, 2, 3, 4}) expectWholeRun({.seed = seed});
}

TEST(FaultSweepTest, DownloadsThatTimeOutBecomeErrorRows) {
  expectWholeRun({.seed = 7, .timeOuts = true});
}

TEST(FaultSweepTest, InstrumentListThatNeverArrivesEndsTheRunWithStatus2) {
  for (uint64_t seed : {5, 6}) expectWholeRun({.seed = seed, .instrumentsFail = true});
}

}  // namespace
}  // namespace brenvik
