// Relative strength index with Wilder's smoothing.
#pragma once

#include <cmath>
#include <cstddef>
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
// `g` is), NaN when `l` is NaN. Inline, as every RSI pass calls it once per bar.
inline double rsiVal(double g, double l) {
  if (l == 0) return 100;
  const double rs = g / l;
  // Not 100 * g / (g + l): the two differ in the last bit, and entries compare against 40/60.
  return 100 - (100 / (1 + rs));
}

// Wilder's average gain and loss, carried from bar to bar: the arithmetic every RSI here is
// made of, shared so that rsiInto and the merged pass (rsi_macd.h) cannot drift apart.
class WilderAverages {
 public:
  explicit WilderAverages(int period)
      : period_(static_cast<double>(period)), prevWeight_(static_cast<double>(period - 1)) {}

  // The averages over the first prices.size() - 1 differences (the period's worth): gains and
  // losses summed in order, each sum divided by the period.
  void seed(std::span<const double> prices) {
    double gain = 0;
    double loss = 0;
    for (std::size_t i = 1; i < prices.size(); ++i) {
      const double d = prices[i] - prices[i - 1];
      // A NaN difference fails this test and lands in the loss sum, so the RSI reads NaN
      // rather than a spurious 100.
      if (d >= 0) {
        gain = gain + d;
      } else {
        loss = loss - d;
      }
    }
    gain_ = gain / period_;
    loss_ = loss / period_;
  }

  // The averages after the move from `from` to `to`, as (prev * (period - 1) + term) / period,
  // each step rounded by itself; prev + (term - prev) / period rounds differently.
  void step(double from, double to) {
    const double d = to - from;
    gain_ = (gain_ * prevWeight_ + positivePart(d)) / period_;
    loss_ = (loss_ * prevWeight_ + positivePart(-d)) / period_;
  }

  double rsi() const { return rsiVal(gain_, loss_); }

 private:
  // The larger of x and +0, passing a NaN through (std::fmax would drop it, and a NaN must
  // poison the averages from its position on).
  static double positivePart(double x) {
    if (std::isnan(x)) return x;
    return x > 0 ? x : 0.0;
  }

  double period_;
  double prevWeight_;
  double gain_ = 0;
  double loss_ = 0;
};

}  // namespace brenvik
