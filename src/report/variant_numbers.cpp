#include "report/variant_numbers.h"

#include <bit>
#include <functional>

namespace brenvik::report {

uint64_t VariantNumbers::hashOf(std::string_view strategy, double threshold) {
  return mixBits(std::hash<std::string_view>{}(strategy) ^
                 std::bit_cast<uint64_t>(threshold == 0 ? 0.0 : threshold));
}

uint32_t VariantNumbers::numberOf(std::string_view strategy, double threshold) {
  const uint64_t hash = hashOf(strategy, threshold);
  const uint32_t found = index_.find(hash, [&](uint32_t v) {
    return variants_[v].Threshold == threshold && variants_[v].Strategy == strategy;
  });
  if (found != kNone) return found;
  variants_.push_back(Variant{std::string(strategy), threshold});
  return index_.add(
      hash, [&](uint32_t v) { return hashOf(variants_[v].Strategy, variants_[v].Threshold); });
}

}  // namespace brenvik::report
