// Moving average convergence/divergence: line, signal and histogram.
#pragma once

#include <span>
#include <vector>

namespace brenvik {

// Three series as long as the input, NaN where undefined.
struct MacdSeries {
  std::vector<double> line;  // ema(fast) - ema(slow), where both are defined
  std::vector<double> sig;   // emaSkipNaN of the line with the signal period
  std::vector<double> hist;  // line - sig, where both are defined
};

// For a series of finite prices the line is defined from max(fast, slow) - 1 and the signal and
// histogram from max(fast, slow) + sigp - 2 (25 and 33 at 12, 26, 9).
MacdSeries macd(std::span<const double> vals, int fast, int slow, int sigp);

// The same three series written into storage the caller owns, each span as long as `vals`:
// every position is written exactly once, so the storage need not be initialised.
struct MacdSpans {
  std::span<double> line;
  std::span<double> sig;
  std::span<double> hist;
};
void macdInto(std::span<const double> vals, int fast, int slow, int sigp, const MacdSpans& out);

}  // namespace brenvik
