// NaN marks a position where an indicator is not defined.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>

namespace brenvik {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Marks the first `count` positions of `s` undefined.
inline void fillNaN(std::span<double> s, std::size_t count) {
  std::fill(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(count), kNaN);
}

}  // namespace brenvik
