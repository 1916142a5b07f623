#include "report/variant_numbers.h"

#include <bit>
#include <functional>

namespace brenvik::report {

uint64_t VariantNumbers::hashOf(std::string_view strategy, double threshold) {
  return mixBits(std::hash<std::string_view>{}(strategy) ^
                 std::bit_cast<uint64_t>(threshold == 0 ? 0.0 : threshold));
}

uint32_t VariantNumbers::numberOf(std::string_view strategy, double threshold) {
  const auto is = [&](uint32_t v) {
    return variants_[v].Threshold == threshold && variants_[v].Strategy == strategy;
  };
  const uint32_t guess = last_ == kNone ? kNone : next_[last_];
  uint32_t number = guess != kNone && is(guess) ? guess : kNone;
  if (number == kNone) {
    const uint64_t hash = hashOf(strategy, threshold);
    number = index_.find(hash, is);
    if (number == kNone) {
      variants_.push_back(Variant{std::string(strategy), threshold});
      next_.push_back(kNone);
      number = index_.add(
          hash, [&](uint32_t v) { return hashOf(variants_[v].Strategy, variants_[v].Threshold); });
    }
    if (last_ != kNone) next_[last_] = number;
  }
  last_ = number;
  return number;
}

}  // namespace brenvik::report
