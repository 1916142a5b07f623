#include "indicators/rsi.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace brenvik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The larger of x and +0, passing a NaN through (std::fmax would drop it, and a NaN must
// poison the averages from its position on).
double positivePart(double x) {
  if (std::isnan(x)) return x;
  return x > 0 ? x : 0.0;
}

}  // namespace

double rsiVal(double g, double l) {
  if (l == 0) return 100;
  const double rs = g / l;
  // Not 100 * g / (g + l): the two differ in the last bit, and entries compare against 40/60.
  return 100 - (100 / (1 + rs));
}

std::vector<double> rsi(std::span<const double> v, int period) {
  std::vector<double> out(v.size());
  rsiInto(v, period, out);
  return out;
}

void rsiInto(std::span<const double> v, int period, std::span<double> out) {
  if (period < 1 || v.size() <= static_cast<std::size_t>(period)) {
    std::fill(out.begin(), out.end(), kNaN);
    return;
  }
  const auto p = static_cast<std::size_t>(period);
  const double pd = static_cast<double>(period);
  const double q = static_cast<double>(period - 1);
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(p), kNaN);

  double gain = 0;
  double loss = 0;
  for (std::size_t i = 1; i <= p; ++i) {
    const double d = v[i] - v[i - 1];
    // A NaN difference fails this test and lands in the loss sum, so the RSI reads NaN
    // rather than a spurious 100.
    if (d >= 0) {
      gain = gain + d;
    } else {
      loss = loss - d;
    }
  }
  double ag = gain / pd;
  double al = loss / pd;
  out[p] = rsiVal(ag, al);

  for (std::size_t i = p + 1; i < v.size(); ++i) {
    const double d = v[i] - v[i - 1];
    // Wilder's smoothing as (prev * (period - 1) + term) / period, each step rounded by itself;
    // prev + (term - prev) / period rounds differently.
    ag = (ag * q + positivePart(d)) / pd;
    al = (al * q + positivePart(-d)) / pd;
    out[i] = rsiVal(ag, al);
  }
}

}  // namespace brenvik
