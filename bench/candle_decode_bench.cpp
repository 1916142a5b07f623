// Times the decoding of one candle download: a 300-row response, handed over in the pieces an
// HTTP transfer delivers, decoded into candles and put in ascending order. Also reports the heap
// allocations made per download. Under callgrind, the instructions of decodeDownload divided by
// the iterations printed give the steady figure per download.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "allocation_count.h"
#include "exchange/candles.h"
#include "exchange/envelope_decoder.h"

namespace brenvik {
namespace {

constexpr int kRows = 300;
constexpr int64_t kNewest = 1'704'067'200'000;
constexpr int64_t kMinute = 60'000;
// libcurl hands the body over in pieces of at most 16 KiB.
constexpr size_t kPiece = 16 * 1024;

// A response as the exchange writes it: newest first, nine texts per row, prices with one
// decimal, volumes with two to four.
std::string responseBody() {
  std::string body = R"({"code":"0","msg":"","data":[)";
  uint64_t state = 12345;
  int64_t price = 370'000;  // in tenths
  char row[256];
  for (int i = 0; i < kRows; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    price += int64_t(state >> 60) - 7;
    const int64_t high = price + int64_t((state >> 50) & 31);
    const int64_t low = price - int64_t((state >> 40) & 31);
    const double volume = double((state >> 20) & 0xFFFFF) / 100;
    std::snprintf(
        row, sizeof row,
        R"(%s["%lld","%lld.%lld","%lld.%lld","%lld.%lld","%lld.%lld","%.2f","%.4f","%.1f","%d"])",
        i == 0 ? "" : ",", static_cast<long long>(kNewest - i * kMinute),
        static_cast<long long>(price / 10), static_cast<long long>(price % 10),
        static_cast<long long>(high / 10), static_cast<long long>(high % 10),
        static_cast<long long>(low / 10), static_cast<long long>(low % 10),
        static_cast<long long>(price / 10), static_cast<long long>((price + 3) % 10), volume,
        volume / 37000, volume * 37000, i == 0 ? 0 : 1);
    body += row;
  }
  return body + "]}";
}

[[gnu::noinline]] size_t decodeDownload(std::string_view body) {
  CandleResp resp;
  EnvelopeDecoder decoder(&resp);
  for (size_t at = 0; at < body.size(); at += kPiece) decoder.feed(body.substr(at, kPiece));
  if (!decoder.finish()) std::abort();
  orderByOpenTime(resp.Data);
  return resp.Data.size();
}

void BM_DecodeCandleDownload(benchmark::State& state) {
  const std::string body = responseBody();
  if (decodeDownload(body) != kRows) std::abort();
  const int64_t before = allocationCount();
  for (auto _ : state) benchmark::DoNotOptimize(decodeDownload(body));
  state.counters["allocs/download"] =
      benchmark::Counter(double(allocationCount() - before) / double(state.iterations()));
  state.counters["body_bytes"] = double(body.size());
}
BENCHMARK(BM_DecodeCandleDownload);

}  // namespace
}  // namespace brenvik

BENCHMARK_MAIN();
