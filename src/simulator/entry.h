// The entry decision on a bar with no open position.
#pragma once

#include <optional>

#include "simulator/position.h"

namespace brenvik {

// The indicator values and the close of the bar being evaluated.
struct EntryBar {
  double rsi;       // RSI(14) at the bar
  double histPrev;  // MACD histogram at the bar before
  double hist;      // MACD histogram at the bar
  double close;
};

inline constexpr double kLongRsi = 40;
inline constexpr double kShortRsi = 60;

// The entry score conf, from 0 to 1: RSI distance beyond 40 (long) or 60 (short), histogram
// size against the price, histogram slope, and whether the histogram is on the side's side of 0.
double entryScore(Side side, const EntryBar& b);

// The RSI is at most 40 with the histogram crossing 0 upwards (long), or at least 60 with it
// crossing downwards (short).
inline bool entrySignal(Side side, const EntryBar& b) {
  return side == Side::Long ? b.rsi <= kLongRsi && b.histPrev <= 0 && b.hist > 0
                            : b.rsi >= kShortRsi && b.histPrev >= 0 && b.hist < 0;
}

// The score, if the bar enters at threshold `th`: it signals and its score reaches `th`. Both
// tests are pure, so testing the signal first, as here, only spares the score on the many bars
// that do not signal.
inline std::optional<double> evaluateEntry(Side side, const EntryBar& b, double th) {
  if (!entrySignal(side, b)) return std::nullopt;
  const double conf = entryScore(side, b);
  if (conf >= th) return conf;
  return std::nullopt;
}

}  // namespace brenvik
