#include "rows/number_texts.h"

#include <bit>

#include "rows/json_text.h"

namespace brenvik {
namespace {

// Where a number's text is kept: the top bits of its bits times 2^64 over the golden ratio,
// which spreads the round values a ledger repeats (10, 15, -10, 0.5, whose low bits are all
// zero) over the slots.
std::size_t slotOf(uint64_t bits, int slotBits) {
  constexpr uint64_t kSpread = 0x9E3779B97F4A7C15;
  return static_cast<std::size_t>((bits * kSpread) >> (64 - slotBits));
}

}  // namespace

std::expected<void, std::string> NumberTexts::append(std::string& out, double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  Kept& slot = kept_[slotOf(bits, kSlotBits)];
  if (slot.length != 0 && slot.bits == bits) {
    out.append(slot.text.data(), slot.length);
    return {};
  }
  const std::size_t start = out.size();
  if (auto done = appendJsonNumber(out, value); !done) return done;
  const std::size_t length = out.size() - start;
  if (length <= slot.text.size()) {
    slot.bits = bits;
    slot.length = static_cast<uint8_t>(length);
    out.copy(slot.text.data(), length, start);
  }
  return {};
}

}  // namespace brenvik
