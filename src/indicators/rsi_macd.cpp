#include "indicators/rsi_macd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "indicators/ema.h"
#include "indicators/nan_fill.h"
#include "indicators/rsi.h"

namespace brenvik {

void rsiMacdInto(std::span<const double> vals, const RsiMacdPeriods& periods, std::span<double> rsi,
                 const MacdSpans& macd) {
  const auto separately = [&] {
    rsiInto(vals, periods.rsi, rsi);
    macdInto(vals, periods.fast, periods.slow, periods.sig, macd);
  };
  // The single pass covers the shape every sweep has: all periods at least 1, the RSI defined
  // no later than the MACD line, and the series long enough for the signal to be seeded right
  // where the line starts. Anything else (short series included) takes the separate passes.
  if (periods.rsi < 1 || periods.fast < 1 || periods.slow < 1 || periods.sig < 1) {
    return separately();
  }
  const std::size_t n = vals.size();
  const auto rsiFirst = static_cast<std::size_t>(periods.rsi);
  const auto lineFirst = static_cast<std::size_t>(std::max(periods.fast, periods.slow)) - 1;
  const std::size_t sigFirst = lineFirst + static_cast<std::size_t>(periods.sig) - 1;
  if (rsiFirst > lineFirst || sigFirst >= n) return separately();

  // Up to the line's first position (26 of the sweep's 300 bars), the RSI and the two EMAs each
  // run their own short loop.
  WilderAverages averages(periods.rsi);
  averages.seed(vals.first(rsiFirst + 1));
  fillNaN(rsi, rsiFirst);
  rsi[rsiFirst] = averages.rsi();
  for (std::size_t i = rsiFirst + 1; i <= lineFirst; ++i) {
    averages.step(vals[i - 1], vals[i]);
    rsi[i] = averages.rsi();
  }
  const EmaSmoothing fastEma(periods.fast);
  const EmaSmoothing slowEma(periods.slow);
  double ef = fastEma.carriedTo(vals, lineFirst);
  double es = slowEma.carriedTo(vals, lineFirst);
  // The signal starts at the line's first non-NaN value. A NaN here (a NaN or an infinite
  // price up to this bar, or EMAs that overflowed) moves that start, which the separate
  // passes handle; they overwrite every position written so far.
  if (std::isnan(ef - es)) return separately();
  fillNaN(macd.line, lineFirst);
  macd.line[lineFirst] = ef - es;

  // Through the signal's seed window: the RSI and the line.
  for (std::size_t i = lineFirst + 1; i <= sigFirst; ++i) {
    averages.step(vals[i - 1], vals[i]);
    rsi[i] = averages.rsi();
    ef = fastEma.next(vals[i], ef);
    es = slowEma.next(vals[i], es);
    macd.line[i] = ef - es;
  }
  const EmaSmoothing sigEma(periods.sig);
  double sig = sigEma.seed(macd.line.subspan(lineFirst, static_cast<std::size_t>(periods.sig)));
  fillNaN(macd.sig, sigFirst);
  fillNaN(macd.hist, sigFirst);
  macd.sig[sigFirst] = sig;
  macd.hist[sigFirst] = macd.line[sigFirst] - sig;

  // From there on every series advances on every bar. A NaN price makes each of them NaN from
  // its bar on through the arithmetic itself, as in the separate passes.
  for (std::size_t i = sigFirst + 1; i < n; ++i) {
    averages.step(vals[i - 1], vals[i]);
    rsi[i] = averages.rsi();
    ef = fastEma.next(vals[i], ef);
    es = slowEma.next(vals[i], es);
    const double line = ef - es;
    macd.line[i] = line;
    sig = sigEma.next(line, sig);
    macd.sig[i] = sig;
    macd.hist[i] = line - sig;
  }
}

}  // namespace brenvik
