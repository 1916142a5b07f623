// The closed trades of one simulation and the Metrics they make.
#pragma once

#include <cstdint>

#include "core.h"

namespace brenvik {

// Running totals in place of a trade list: the rounded trade ROIs are summed in closing order,
// from 0, exactly as a stored list would be, while the equity and its drawdown follow the
// unrounded ROIs.
class Ledger {
 public:
  // Books one closed trade with its unrounded ROI.
  void close(double realized);
  Metrics metrics() const;

 private:
  int64_t trades_ = 0;
  int64_t wins_ = 0;
  double roiSum_ = 0;
  double equity_ = 0;
  double peak_ = 0;
  double dd_ = 0;
};

}  // namespace brenvik
