// The bar sizes a sweep covers: each interval's name, as rows carry it and the command line
// names it, and the bar code the exchange is asked for.
#pragma once

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

struct Interval {
  std::string_view name;     // written in rows
  std::string_view barCode;  // sent to the exchange
};

// In sweep order.
inline constexpr Interval kIntervals[] = {{"1m", "1m"},   {"3m", "3m"},   {"5m", "5m"},
                                          {"15m", "15m"}, {"30m", "30m"}, {"1h", "1H"},
                                          {"2h", "2H"}};

// The interval named `name` exactly, or nullptr.
inline const Interval* findInterval(std::string_view name) {
  for (const Interval& interval : kIntervals) {
    if (interval.name == name) return &interval;
  }
  return nullptr;
}

// The intervals named in `names`, in sweep order, each once; every interval when `names` is
// empty. A name that is not an interval's is passed over.
inline std::vector<Interval> chooseIntervals(std::span<const std::string> names) {
  if (names.empty()) return {std::begin(kIntervals), std::end(kIntervals)};
  std::vector<Interval> chosen;
  for (const Interval& interval : kIntervals) {
    if (std::find(names.begin(), names.end(), interval.name) != names.end()) {
      chosen.push_back(interval);
    }
  }
  return chosen;
}

}  // namespace brenvik
