#include "indicators/ema.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace brenvik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills `out` (as long as `vals`) with the EMA seeded at the `period` values from `start`: NaN
// before the seed's position, the seed there, then the smoothing to the end. NaNs in the seed
// window are not skipped: they make the seed NaN. Both EMAs run through here, which is what
// keeps them identical on a series without NaN.
void seedAndSmooth(std::span<const double> vals, std::size_t start, int period,
                   std::span<double> out) {
  const EmaSmoothing ema(period);
  const std::size_t idx = start + static_cast<std::size_t>(period) - 1;
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(idx), kNaN);
  // out[i - 1] is carried in `prev` rather than read back from `out`: a store and reload on
  // this dependency chain would double the loop's time.
  double prev = ema.seed(vals.subspan(start, static_cast<std::size_t>(period)));
  out[idx] = prev;
  for (std::size_t i = idx + 1; i < vals.size(); ++i) {
    prev = ema.next(vals[i], prev);
    out[i] = prev;
  }
}

}  // namespace

std::vector<double> ema(std::span<const double> vals, int period) {
  if (period < 1 || vals.size() < static_cast<std::size_t>(period)) {
    return std::vector<double>(vals.size(), kNaN);
  }
  std::vector<double> out(vals.size());
  seedAndSmooth(vals, 0, period, out);
  return out;
}

std::vector<double> emaSkipNaN(std::span<const double> vals, int period) {
  std::size_t start = 0;
  while (start < vals.size() && std::isnan(vals[start])) ++start;
  if (period < 1 || start == vals.size() ||
      start + static_cast<std::size_t>(period) > vals.size()) {
    return std::vector<double>(vals.size(), kNaN);
  }
  std::vector<double> out(vals.size());
  seedAndSmooth(vals, start, period, out);
  return out;
}

}  // namespace brenvik
