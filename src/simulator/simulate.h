// Bar-by-bar simulation of one strategy at one entry threshold over a candle series.
#pragma once

#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "core.h"
#include "simulator/trade.h"

namespace brenvik {

// The Metrics of the trades that `strategy` makes on `c` at entry threshold `th`. Fewer than 80
// candles give all-zero Metrics. The strategy names "strategy2_baseline", "strategy2" and
// "strategy_2" go short, any other text long. A bar whose High, Low or Close is not a positive
// finite number is skipped like a bar with an undefined indicator: nothing enters on it and an
// open position is not managed on it.
Metrics simulate(std::span<const Candle> c, std::string_view strategy, double th);

// The same simulation, with the same Metrics, that also appends the record of each closed trade
// to `trades`, in closing order. A position still open after the last bar is no trade and has
// no record.
Metrics simulate(std::span<const Candle> c, std::string_view strategy, double th,
                 std::vector<Trade>& trades);

// Whether `strategy` names the short-only strategy: an exact, case-sensitive comparison of the
// whole name. Every other text, the empty one included, is the long strategy.
inline bool isShortStrategy(std::string_view strategy) {
  return strategy == "strategy2_baseline" || strategy == "strategy2" || strategy == "strategy_2";
}

// a if x < a, else b if x > b, else x; a NaN x comes back unchanged.
double clamp(double x, double a, double b);

// Rounds to four decimals: the product with 10000, rounded half away from zero, divided by 10000.
inline double round4(double x) { return std::round(x * 10000) / 10000; }

}  // namespace brenvik
