// The few types and helpers that every subsystem shares.
#pragma once

#include <cmath>
#include <cstdint>

namespace brenvik {

// One bar of the exchange's candle data. OpenTime is in milliseconds since the Unix epoch.
struct Candle {
  int64_t OpenTime = 0;
  double Open = 0;
  double High = 0;
  double Low = 0;
  double Close = 0;
  double Volume = 0;
};

// The result of one simulation. Every ROI figure is in percent of the margin (leverage included).
struct Metrics {
  int64_t Trades = 0;
  int64_t Wins = 0;
  int64_t Losses = 0;
  double WinRate = 0;
  double RealizedROI = 0;
  double MaxDrawdown = 0;
};

// Rounds to two decimals: the product with 100, rounded half away from zero, divided by 100.
// std::round keeps the sign of a zero result, so -0.001 gives -0; 1.005 gives 1 because
// 1.005 * 100 is 100.49999999999999 in binary64.
inline double round2(double x) { return std::round(x * 100) / 100; }

}  // namespace brenvik
