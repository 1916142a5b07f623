// The JSON text of floating-point numbers that a writer meets again and again, kept so that
// the shortest digits of each are found once: a trade ledger repeats a few values on almost
// every line (the ladder's fractions and levels, the stop, the thresholds), and finding a
// number's digits is the costly part of its line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace brenvik {

class NumberTexts {
 public:
  // Appends `value` exactly as appendJsonNumber does, with the same error for NaN or an
  // infinity. The text comes from what is kept of `value` when it was written before and
  // nothing else has taken its place since.
  std::expected<void, std::string> append(std::string& out, double value);

 private:
  struct Kept {
    uint64_t bits = 0;
    uint8_t length = 0;  // 0: nothing kept here
    std::array<char, 31> text{};
  };
  static constexpr int kSlotBits = 6;
  std::array<Kept, std::size_t{1} << kSlotBits> kept_{};
};

}  // namespace brenvik
