#include "indicators/macd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "indicators/ema.h"
#include "indicators/nan_fill.h"

namespace brenvik {

void macdInto(std::span<const double> vals, int fast, int slow, int sigp, const MacdSpans& out) {
  const std::size_t n = vals.size();
  if (fast < 1 || slow < 1 || sigp < 1 || n < static_cast<std::size_t>(std::max(fast, slow))) {
    fillNaN(out.line, n);
    fillNaN(out.sig, n);
    fillNaN(out.hist, n);
    return;
  }

  // The line, from the two EMAs in one pass. Before the later seed one EMA is NaN, so the line
  // is; from there a NaN EMA makes the difference NaN by itself, which is the "both defined"
  // test. The earlier EMA runs up to that position without storing what the line drops.
  const EmaSmoothing fastEma(fast);
  const EmaSmoothing slowEma(slow);
  const auto first = static_cast<std::size_t>(std::max(fast, slow)) - 1;
  fillNaN(out.line, first);
  double ef = fastEma.carriedTo(vals, first);
  double es = slowEma.carriedTo(vals, first);
  out.line[first] = ef - es;
  for (std::size_t i = first + 1; i < n; ++i) {
    ef = fastEma.next(vals[i], ef);
    es = slowEma.next(vals[i], es);
    out.line[i] = ef - es;
  }

  // The signal, seeded at the line's first non-NaN value as emaSkipNaN does, and the histogram
  // with it; a NaN line or signal makes the difference NaN by itself.
  std::size_t start = first;
  while (start < n && std::isnan(out.line[start])) ++start;
  const auto p = static_cast<std::size_t>(sigp);
  if (start == n || start + p > n) {
    fillNaN(out.sig, n);
    fillNaN(out.hist, n);
    return;
  }
  const EmaSmoothing sigEma(sigp);
  const std::size_t idx = start + p - 1;
  fillNaN(out.sig, idx);
  fillNaN(out.hist, idx);
  double sig = sigEma.seed(out.line.subspan(start, p));
  out.sig[idx] = sig;
  out.hist[idx] = out.line[idx] - sig;
  for (std::size_t i = idx + 1; i < n; ++i) {
    sig = sigEma.next(out.line[i], sig);
    out.sig[i] = sig;
    out.hist[i] = out.line[i] - sig;
  }
}

MacdSeries macd(std::span<const double> vals, int fast, int slow, int sigp) {
  MacdSeries m{std::vector<double>(vals.size()), std::vector<double>(vals.size()),
               std::vector<double>(vals.size())};
  macdInto(vals, fast, slow, sigp, {m.line, m.sig, m.hist});
  return m;
}

}  // namespace brenvik
