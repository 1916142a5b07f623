// A random walk of two-decimal prices, shared by the indicator tests: long enough for RSI(14)
// to smooth over 25 steps and for EMA(12) to smooth over 28, and with values where regrouping
// the smoothing or the RSI formula changes the last bit.
#pragma once

#include <vector>

namespace brenvik {

inline const std::vector<double> kWalk = {100.0, 100.39, 100.52, 99.14, 98.2,  96.9,  96.8,  95.68,
                                          95.86, 95.62,  95.78,  95.2,  93.72, 93.85, 93.73, 92.98,
                                          93.35, 91.88,  93.32,  93.05, 92.09, 90.68, 89.23, 88.7,
                                          90.07, 90.88,  92.38,  93.31, 93.95, 93.32, 91.84, 93.19,
                                          94.07, 94.81,  94.5,   94.93, 95.32, 96.4,  96.2,  97.08};

}  // namespace brenvik
