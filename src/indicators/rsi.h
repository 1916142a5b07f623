// Relative strength index with Wilder's smoothing.
#pragma once

#include <span>
#include <vector>

namespace brenvik {

// The RSI series of `v`: as long as `v`, NaN before position `period` and defined from there.
// A series of `period` values or fewer, or a period below 1, gives NaN throughout. A NaN price
// at position j makes every value from max(j, period) on NaN.
std::vector<double> rsi(std::span<const double> v, int period);

// The same series written into `out`, as long as `v`: every position is written exactly once,
// so the storage need not be initialised.
void rsiInto(std::span<const double> v, int period, std::span<double> out);

// One RSI value from an average gain `g` and an average loss `l`: 100 when `l` is 0 (whatever
// `g` is), NaN when `l` is NaN.
double rsiVal(double g, double l);

}  // namespace brenvik
