#include "indicators/rsi.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace brenvik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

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
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(p), kNaN);
  WilderAverages averages(period);
  averages.seed(v.first(p + 1));
  out[p] = averages.rsi();
  for (std::size_t i = p + 1; i < v.size(); ++i) {
    averages.step(v[i - 1], v[i]);
    out[i] = averages.rsi();
  }
}

}  // namespace brenvik
