// Exponential moving averages seeded with a simple average.
#pragma once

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

}  // namespace brenvik
