#include "simulator/simulate.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "indicators/macd.h"
#include "indicators/rsi.h"
#include "simulator/entry.h"
#include "simulator/ledger.h"
#include "simulator/position.h"

namespace brenvik {
namespace {

constexpr std::size_t kMinCandles = 80;
constexpr std::size_t kFirstBar = 35;
constexpr int kRsiPeriod = 14;
constexpr int kMacdFast = 12;
constexpr int kMacdSlow = 26;
constexpr int kMacdSignal = 9;

bool usablePrice(double x) { return x > 0 && std::isfinite(x); }

// Every ROI formula divides by or into these prices; a bar with one that is zero, negative or
// not finite would make the metrics infinite or NaN, so it is passed over.
bool usablePrices(const Candle& bar) {
  return usablePrice(bar.High) && usablePrice(bar.Low) && usablePrice(bar.Close);
}

// By exact, case-sensitive comparison of the whole name.
Side sideOf(std::string_view strategy) {
  if (strategy == "strategy2_baseline" || strategy == "strategy2" || strategy == "strategy_2") {
    return Side::Short;
  }
  return Side::Long;
}

}  // namespace

double clamp(double x, double a, double b) {
  if (x < a) return a;
  if (x > b) return b;
  return x;
}

Metrics simulate(std::span<const Candle> c, std::string_view strategy, double th) {
  if (c.size() < kMinCandles) return {};

  std::vector<double> closes(c.size());
  for (std::size_t i = 0; i < c.size(); ++i) closes[i] = c[i].Close;
  const std::vector<double> rsis = rsi(closes, kRsiPeriod);
  const MacdSeries m = macd(closes, kMacdFast, kMacdSlow, kMacdSignal);
  const std::vector<double>& sig = m.sig;
  const std::vector<double>& hist = m.hist;
  const Side side = sideOf(strategy);

  Ledger ledger;
  std::optional<Position> pos;
  const std::size_t last = c.size() - 1;
  for (std::size_t i = kFirstBar; i <= last; ++i) {
    if (std::isnan(rsis[i]) || std::isnan(hist[i]) || std::isnan(hist[i - 1]) ||
        std::isnan(sig[i]) || !usablePrices(c[i])) {
      continue;
    }
    if (pos) {
      // The bar that manages a position never evaluates an entry, so a trade cannot close and
      // reopen on the same bar.
      if (manageBar(*pos, barRois(*pos, c[i]), i == last)) {
        ledger.close(pos->realized);
        pos.reset();
      }
      continue;
    }
    const EntryBar bar{rsis[i], hist[i - 1], hist[i], closes[i]};
    if (const auto conf = evaluateEntry(side, bar, th)) {
      Position p;
      p.side = side;
      p.entryTime = c[i].OpenTime;
      p.entry = c[i].Close;
      p.conf = *conf;
      pos = p;
    }
  }
  // A position still open here (entered on the last candle, or the last bars were skipped) is
  // dropped without a trade.
  return ledger.metrics();
}

}  // namespace brenvik
