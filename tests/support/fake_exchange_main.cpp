// fake_exchange_server: the exchange's public market data on loopback, for the sweep benchmark
// and for tests that run whole programs (brenvik_loopback) against it.
//
//   fake_exchange_server [--https] [--instruments N] [--fail-every K] [--seed S]
//
//   --https           HTTPS with a certificate of a CA made at start; plain HTTP without it
//   --instruments N   qualifying swaps listed, "AAA-USDT-SWAP", "AAB-USDT-SWAP", ... (default 20)
//   --fail-every K    every K-th (instrument, bar) of the grid answers code 51001 on every
//                     attempt, so its download fails after all retries (default 0: none)
//   --seed S          seed of the candle series (default 1)
//   Values may also be written --flag=V.
//
// When it is ready it prints one line on standard output: "BASE_URL CA_FILE" (CA_FILE is "-"
// over plain HTTP, which brenvik_loopback takes as "no extra CA"). It serves until its standard
// input reaches end of file or it gets SIGTERM or SIGINT; then it prints one line on standard
// error, "requests=R connections=C after_candles_us=G" (C: distinct client connections accepted;
// G: the mean time in microseconds from the end of writing a candle response to the arrival of
// the next request, 0 when there was none; without --fail-every, that is the client's pause
// after each download plus its own work around it), removes the CA and exits 0. A bad command line
// exits 2. Started with standard input at end of file (as `cmd &` in a script does, or `<
// /dev/null`), it stops at once: give it a pipe or a fifo, e.g.
//
//   mkfifo ctl; fake_exchange_server --https < ctl > ready & exec 3> ctl
//   read -r url ca < ready; brenvik_loopback "$url" "$ca" -out rows.jsonl
//   exec 3>&-; wait            # end of file on ctl: the server stops
//
// What it serves:
//   GET /api/v5/public/instruments?instType=SWAP: the N qualifying swaps in ascending order,
//     with one that the sweep must not select after the 1st, 6th, 11th, ...: by turns a
//     suspended swap, a USDC-settled swap and a dated future.
//   GET /api/v5/market/candles?instId=..&bar=..&limit=..: min(limit, 300) rows, newest first, of
//     the deterministic series of (seed, instId, bar) (tests/support/candle_series.h), gzip
//     encoded when the client accepts it. Unknown instruments answer 51001, unknown bar codes
//     51000.
// The grid that --fail-every counts is the listed order of the qualifying swaps by the sweep's
// seven bar codes (1m 3m 5m 15m 30m 1H 2H), numbered from 1; which downloads fail therefore
// depends neither on the order of the requests nor on how a sweep is split into shards.
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "candle_series.h"
#include "fake_exchange.h"
#include "test_certificates.h"

namespace {

using brenvik::testing::FakeExchange;
using brenvik::testing::FakeResponse;
using brenvik::testing::SeenRequest;

constexpr int kStatusUsage = 2;
constexpr int64_t kDefaultInstruments = 20;
constexpr int64_t kMostInstruments = 26 * 26 * 26;  // three-letter names
constexpr int64_t kDefaultSeed = 1;
constexpr int kKeepAliveSeconds = 5;
constexpr size_t kCandleLimit = 300;   // the most the exchange returns per request
constexpr size_t kDefaultLimit = 100;  // when the request names none
constexpr int64_t kOddOneEvery = 5;
constexpr std::string_view kSweepBars[] = {"1m", "3m", "5m", "15m", "30m", "1H", "2H"};
constexpr std::string_view kInstrumentsPath = "/api/v5/public/instruments";
constexpr std::string_view kCandlesPath = "/api/v5/market/candles";
constexpr const char* kUsage =
    "usage: fake_exchange_server [--https] [--instruments N] [--fail-every K] [--seed S]\n";

struct Options {
  bool https = false;
  int64_t instruments = kDefaultInstruments;
  int64_t failEvery = 0;
  int64_t seed = kDefaultSeed;
};

std::optional<int64_t> parseCount(std::string_view s) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<Options> parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--https") {
      o.https = true;
      continue;
    }
    std::string_view value;
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return std::nullopt;
    }
    const auto n = parseCount(value);
    if (!n) return std::nullopt;
    if (arg == "--instruments" && *n <= kMostInstruments) {
      o.instruments = *n;
    } else if (arg == "--fail-every") {
      o.failEvery = *n;
    } else if (arg == "--seed") {
      o.seed = *n;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

std::string gzipped(std::string_view plain) {
  z_stream z{};
  constexpr int kGzipWindow = 15 + 16;  // 16: a gzip header and trailer instead of zlib's
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, plain.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string envelope(std::string_view code, std::string_view msg, std::string_view dataJson) {
  std::string out = R"({"code":")";
  out.append(code).append(R"(","msg":")").append(msg).append(R"(","data":)");
  return out.append(dataJson).append("}");
}

std::string pow10Text(int exponent) {
  if (exponent >= 0) return "1" + std::string(size_t(exponent), '0');
  return "0." + std::string(size_t(-exponent - 1), '0') + "1";
}

std::string instrumentRecord(std::string_view instType, const std::string& instId,
                             const std::string& base, std::string_view settleCcy,
                             std::string_view state, int priceDecimals, std::string_view expTime) {
  const std::string family = instId.substr(0, instId.rfind('-'));
  std::string r = R"({"instType":")";
  r.append(instType).append(R"(","instId":")").append(instId);
  r.append(R"(","uly":")").append(family).append(R"(","instFamily":")").append(family);
  r.append(R"(","settleCcy":")").append(settleCcy);
  r.append(R"(","ctVal":")").append(pow10Text(priceDecimals - 5));
  r.append(R"(","ctMult":"1","ctValCcy":")").append(base);
  r.append(R"(","ctType":"linear","lotSz":"1","minSz":"1","tickSz":")");
  r.append(pow10Text(-priceDecimals));
  r.append(R"(","lever":"50","listTime":"1611916828000","expTime":")").append(expTime);
  return r.append(R"(","state":")").append(state).append(R"("})");
}

// Three capital letters for 0, 1, ...: AAA, AAB, ..., ZZZ.
std::string baseName(int64_t index) {
  std::string name(3, 'A');
  for (int k = 2; k >= 0; --k, index /= 26) name[size_t(k)] = char('A' + index % 26);
  return name;
}

class Market {
 public:
  explicit Market(const Options& o) : options_(o) {
    std::string list = "[";
    for (int64_t i = 0; i < o.instruments; ++i) {
      const std::string base = baseName(i);
      const std::string id = base + "-USDT-SWAP";
      const int decimals =
          brenvik::testing::candleSeries(uint64_t(o.seed), id, "1m", 1).priceDecimals;
      if (i > 0) list += ',';
      list += instrumentRecord("SWAP", id, base, "USDT", "live", decimals, "");
      if (i % kOddOneEvery == 0) {
        list += ',';
        switch (i / kOddOneEvery % 3) {
          case 0:
            list += instrumentRecord("SWAP", "Q" + id, "Q" + base, "USDT", "suspend", decimals, "");
            break;
          case 1:
            list +=
                instrumentRecord("SWAP", base + "-USDC-SWAP", base, "USDC", "live", decimals, "");
            break;
          default:
            list += instrumentRecord("FUTURES", base + "-USDT-240628", base, "USDT", "live",
                                     decimals, "1719561600000");
        }
      }
      for (size_t b = 0; b < std::size(kSweepBars); ++b) {
        const int64_t number = i * int64_t(std::size(kSweepBars)) + int64_t(b) + 1;
        Combo& combo = combos_[key(id, kSweepBars[b])];
        combo.fails = o.failEvery > 0 && number % o.failEvery == 0;
        // Made in advance, so that the time the fake takes per request stays out of the
        // client's measured time.
        if (!combo.fails) combo.gzippedFull = gzipped(candleBody(id, kSweepBars[b], kCandleLimit));
      }
    }
    instrumentsBody_ = envelope("0", "", list + "]");
  }

  FakeResponse answer(const SeenRequest& req) const {
    if (req.path == kInstrumentsPath) {
      if (param(req, "instType") != "SWAP") {
        return json(envelope("51000", "Parameter instType error", "[]"));
      }
      return json(instrumentsBody_);
    }
    if (req.path != kCandlesPath) {
      FakeResponse notFound;
      notFound.status = 404;
      notFound.body = "Not Found";
      return notFound;
    }

    const std::string instId = param(req, "instId");
    const std::string bar = req.params.contains("bar") ? param(req, "bar") : "1m";
    size_t limit = kDefaultLimit;
    if (req.params.contains("limit")) {
      const auto n = parseCount(param(req, "limit"));
      if (!n || *n == 0) return json(envelope("51000", "Parameter limit error", "[]"));
      limit = std::min(size_t(*n), kCandleLimit);
    }
    if (!brenvik::testing::barMillis(bar)) {
      return json(envelope("51000", "Parameter bar error", "[]"));
    }
    const auto combo = combos_.find(key(instId, bar));
    const bool listed = combos_.contains(key(instId, kSweepBars[0]));
    if (!listed || (combo != combos_.end() && combo->second.fails)) {
      return json(envelope("51001", "Instrument ID does not exist", "[]"));
    }
    if (combo != combos_.end() && limit == kCandleLimit && acceptsGzip(req)) {
      FakeResponse r;
      r.body = combo->second.gzippedFull;
      r.headers = {{"Content-Encoding", "gzip"}};
      return r;
    }
    return json(candleBody(instId, bar, limit));
  }

 private:
  struct Combo {
    bool fails = false;
    std::string gzippedFull;  // the 300-row answer, gzip encoded
  };

  static std::string key(std::string_view instId, std::string_view bar) {
    return std::string(instId) + '\n' + std::string(bar);
  }
  static std::string param(const SeenRequest& req, const std::string& name) {
    const auto it = req.params.find(name);
    return it == req.params.end() ? std::string() : it->second;
  }
  static bool acceptsGzip(const SeenRequest& req) {
    const auto it = req.headers.find("Accept-Encoding");
    return it != req.headers.end() && it->second.find("gzip") != std::string::npos;
  }
  // Compressed by the server when the client accepts gzip.
  static FakeResponse json(std::string body) {
    FakeResponse r;
    r.body = std::move(body);
    r.gzip = true;
    return r;
  }

  std::string candleBody(const std::string& instId, std::string_view bar, size_t limit) const {
    const auto series = brenvik::testing::candleSeries(uint64_t(options_.seed), instId, bar, limit);
    return envelope("0", "", brenvik::testing::candleRowsJson(series));
  }

  Options options_;
  std::string instrumentsBody_;
  std::map<std::string, Combo> combos_;
};

long long meanMicrosAfter(const std::vector<FakeExchange::Gap>& gaps, std::string_view path) {
  std::chrono::nanoseconds sum{0};
  long long count = 0;
  for (const FakeExchange::Gap& gap : gaps) {
    if (gap.afterPath != path) continue;
    sum += gap.wait;
    ++count;
  }
  if (count == 0) return 0;
  return std::chrono::duration_cast<std::chrono::microseconds>(sum).count() / count;
}

// Turns end of file on standard input into SIGTERM, so that main waits for one thing only.
void watchStandardInput() {
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::kill(::getpid(), SIGTERM);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseOptions(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return kStatusUsage;
  }
  // Blocked before any thread starts, so that every thread inherits the mask and only sigwait
  // below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-answer must not end the server

  std::string caFile = "-";
  std::string caDir;
  size_t requests = 0;
  size_t connections = 0;
  long long afterCandlesMicros = 0;
  {
    const Market market(*options);
    // Idle connections outlive the longest wait between two attempts (1.5 s), so that a
    // client never races the server's close after a failed download.
    FakeExchange fake(options->https ? FakeExchange::Scheme::Https : FakeExchange::Scheme::Http,
                      kKeepAliveSeconds);
    if (options->https) {
      caFile = brenvik::testing::testCertificates().caFile;
      caDir = brenvik::testing::testCertificates().dir;
    }
    fake.setHandler([&market](const SeenRequest& req) { return market.answer(req); });
    std::cout << fake.baseURL() << " " << caFile << std::endl;

    std::thread(watchStandardInput).detach();
    int signal = 0;
    sigwait(&stopSignals, &signal);
    requests = fake.requests().size();
    connections = fake.connections();
    afterCandlesMicros = meanMicrosAfter(fake.gaps(), kCandlesPath);
  }
  std::cerr << "requests=" << requests << " connections=" << connections
            << " after_candles_us=" << afterCandlesMicros << std::endl;
  if (!caDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(caDir, ignored);
  }
  return 0;
}
