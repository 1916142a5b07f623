// Exponential moving averages seeded with a simple average.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace brenvik {

// The EMA series of `vals`: NaN before position period - 1, where it holds the simple average
// of the first `period` values, then vals[i] * k + (1 - k) * out[i - 1] with k = 2 / (period + 1).
// Shorter input, or a period below 1, gives NaN throughout.
std::vector<double> ema(std::span<const double> vals, int period);

// As `ema`, but seeded at the first non-NaN value of `vals`, so a series with leading NaNs (the
// MACD line) can be smoothed. A NaN after the seed makes that position and every later one NaN.
// On a series without NaN the result equals `ema` bit for bit.
std::vector<double> emaSkipNaN(std::span<const double> vals, int period);

// The arithmetic every EMA here is made of, shared so that the two above, the MACD's merged
// passes and the merged RSI and MACD pass (rsi_macd.h) cannot drift apart.
class EmaSmoothing {
 public:
  explicit EmaSmoothing(int period)
      : count_(static_cast<std::size_t>(period)),
        period_(static_cast<double>(period)),
        k_(2 / static_cast<double>(period + 1)),
        keep_(1 - k_) {}

  // The simple average of `window`, summed in order and divided by the period.
  double seed(std::span<const double> window) const {
    double sum = 0;
    for (const double x : window) sum = sum + x;
    return sum / period_;
  }

  // The next value from the previous one. Both products are rounded before the sum; prev + k *
  // (x - prev) gives other bits. A NaN x or prev gives NaN, so a NaN input leaves its position
  // NaN and every later one reads a NaN predecessor, with no test needed.
  double next(double x, double prev) const { return (x * k_) + (keep_ * prev); }

  // The EMA of `vals` seeded at its first `period` values and carried to position `to`, for a
  // pass that does not keep the values before `to`.
  double carriedTo(std::span<const double> vals, std::size_t to) const {
    double value = seed(vals.first(count_));
    for (std::size_t i = count_; i <= to; ++i) value = next(vals[i], value);
    return value;
  }

 private:
  std::size_t count_;
  double period_;
  double k_;
  double keep_;
};

}  // namespace brenvik
