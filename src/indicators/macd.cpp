#include "indicators/macd.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "indicators/ema.h"

namespace brenvik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// out[i] = a[i] - b[i] where both are defined, NaN elsewhere. `out` may be `a` or `b`.
void definedDifference(std::span<const double> a, std::span<const double> b,
                       std::span<double> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = (std::isnan(a[i]) || std::isnan(b[i])) ? kNaN : a[i] - b[i];
  }
}

}  // namespace

MacdSeries macd(std::span<const double> vals, int fast, int slow, int sigp) {
  // The line is written over the fast EMA and the histogram over the slow one, so a call
  // allocates only the three series it hands back: the simulator makes sixteen per download.
  std::vector<double> line = ema(vals, fast);
  std::vector<double> hist = ema(vals, slow);
  definedDifference(line, hist, line);
  std::vector<double> sig = emaSkipNaN(line, sigp);
  definedDifference(line, sig, hist);
  return {std::move(line), std::move(sig), std::move(hist)};
}

}  // namespace brenvik
