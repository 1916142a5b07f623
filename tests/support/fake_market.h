// The exchange's public market data as the fake exchange serves it: a list of qualifying swaps
// with some that a sweep must not select, and deterministic candle series for each, some of
// which fail on purpose. fake_exchange_server serves it on loopback; tests that run whole
// sweeps in-process serve it through a FakeExchange of their own.
//
//   GET /api/v5/public/instruments?instType=SWAP: the N qualifying swaps in ascending order,
//     with one that the sweep must not select after the 1st, 6th, 11th, ...: by turns a
//     suspended swap, a USDC-settled swap and a dated future.
//   GET /api/v5/market/candles?instId=..&bar=..&limit=..: min(limit, 300) rows, newest first, of
//     the deterministic series of (seed, instId, bar) (candle_series.h), gzip encoded when the
//     client accepts it. Unknown instruments answer 51001, unknown bar codes 51000.
// The grid that failEvery counts is the listed order of the qualifying swaps by the sweep's
// seven bar codes (1m 3m 5m 15m 30m 1H 2H), numbered from 1; which downloads fail therefore
// depends neither on the order of the requests nor on how a sweep is split into shards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "fake_exchange.h"

namespace brenvik::testing {

inline constexpr std::string_view kCandlesPath = "/api/v5/market/candles";

struct MarketOptions {
  int64_t instruments = 20;  // qualifying swaps listed: "AAA-USDT-SWAP", "AAB-USDT-SWAP", ...
  int64_t failEvery = 0;     // every K-th (instrument, bar) of the grid fails; 0: none
  int64_t seed = 1;          // of the candle series
};

class FakeMarket {
 public:
  explicit FakeMarket(const MarketOptions& options);
  ~FakeMarket();
  FakeMarket(const FakeMarket&) = delete;
  FakeMarket& operator=(const FakeMarket&) = delete;

  FakeResponse answer(const SeenRequest& req) const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// A decimal count without sign, as the fake's options and the "limit" parameter are written.
std::optional<int64_t> parseCount(std::string_view s);

}  // namespace brenvik::testing
