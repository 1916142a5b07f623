#include "indicators/ema.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace brenvik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Seeds out[start + period - 1] with the average of the `period` values from `start` (NaNs in
// that window are not skipped: they make the seed NaN), then smooths to the end. Both EMAs run
// through here, which is what keeps them identical on a series without NaN.
void seedAndSmooth(std::span<const double> vals, std::size_t start, int period,
                   std::vector<double>& out) {
  const auto p = static_cast<std::size_t>(period);
  const double pd = static_cast<double>(period);
  double sum = 0;
  for (std::size_t i = start; i < start + p; ++i) sum = sum + vals[i];
  const std::size_t idx = start + p - 1;
  out[idx] = sum / pd;

  const double k = 2 / static_cast<double>(period + 1);
  const double keep = 1 - k;
  // out[i - 1] is carried in `prev` rather than read back from `out`: a store and reload on
  // this dependency chain would double the loop's time.
  double prev = out[idx];
  for (std::size_t i = idx + 1; i < vals.size(); ++i) {
    // A NaN input leaves its position NaN, and the next position then reads a NaN predecessor.
    if (std::isnan(vals[i])) {
      prev = kNaN;
      continue;
    }
    // Both products are rounded before the sum; prev + k * (x - prev) gives other bits.
    prev = (vals[i] * k) + (keep * prev);
    out[i] = prev;
  }
}

}  // namespace

std::vector<double> ema(std::span<const double> vals, int period) {
  std::vector<double> out(vals.size(), kNaN);
  if (period < 1 || vals.size() < static_cast<std::size_t>(period)) return out;
  seedAndSmooth(vals, 0, period, out);
  return out;
}

std::vector<double> emaSkipNaN(std::span<const double> vals, int period) {
  std::vector<double> out(vals.size(), kNaN);
  if (period < 1) return out;
  std::size_t start = 0;
  while (start < vals.size() && std::isnan(vals[start])) ++start;
  if (start == vals.size() || start + static_cast<std::size_t>(period) > vals.size()) return out;
  seedAndSmooth(vals, start, period, out);
  return out;
}

}  // namespace brenvik
