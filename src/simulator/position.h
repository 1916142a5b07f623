// The open position of a simulation and its management on one bar: peak, take-profit ladder,
// exit test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core.h"

namespace brenvik {

enum class Side { Long, Short };

inline constexpr double kLeverage = 5;
// The take-profit ladder: the ROI level of each rung and the cumulative fraction of the position
// closed once that rung is taken.
inline constexpr double kTpLevels[3] = {10, 15, 20};
inline constexpr double kTpFracs[3] = {0.34, 0.67, 1.0};
inline constexpr int64_t kRungs = 3;
inline constexpr double kStopROI = -10;
// A position with no more than this fraction left open counts as emptied.
inline constexpr double kEmptied = 0.000001;

struct Position {
  Side side = Side::Long;
  int64_t entryTime = 0;  // OpenTime of the entry bar
  double entry = 0;       // Close of the entry bar
  double conf = 0;        // entry score
  double remain = 1;      // fraction still open
  double realized = 0;    // ROI booked so far, weighted by the fractions closed
  double peak = 0;        // highest peakROI of the managed bars
  int64_t nextTP = 0;     // next rung to take; 3 once the ladder is spent
};

// A bar's ROIs against the entry, in ROI percent: the best and worst the bar reached, and its
// close.
struct BarRois {
  double peak;
  double worst;
  double close;
};

// The ROIs of `bar` for `pos`. Long: High, Low and Close over the entry; short: the entry over
// Low, High and Close.
BarRois barRois(const Position& pos, const Candle& bar);

// Why a part of the position was closed.
enum class ExitReason { TakeProfit, Stop, LastCandle };

// One part of the position closed on a managed bar, as booked.
struct BookedExit {
  ExitReason reason = ExitReason::TakeProfit;
  int64_t rung = 0;     // 1 to 3 for a take-profit, 0 otherwise
  double fraction = 0;  // of the whole position
  double roi = 0;       // the ROI booked for this part: the rung's level, -10, or the close's
};

// Every part a position can close in its life: each rung once, then what is left at its close.
inline constexpr std::size_t kMaxExits = static_cast<std::size_t>(kRungs) + 1;

// The parts closed on one bar, in the order they were booked.
struct BarExits {
  std::array<BookedExit, kMaxExits> items{};
  std::size_t count = 0;
};

// Manages `pos` on one bar with the given ROIs: records the peak, takes every rung the bar's
// peak reaches, then closes at -10 on the stop, or at the close when the position is emptied or
// `lastBar`. Returns true when the position closes on this bar; `realized` then holds the
// trade's unrounded ROI. With `exits`, the parts closed on this bar are recorded there (after
// clearing it); a close that finds nothing open books nothing and records nothing.
bool manageBar(Position& pos, const BarRois& r, bool lastBar, BarExits* exits = nullptr);

}  // namespace brenvik
