// The texts of a candle row turned into numbers: the opening time and the five prices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brenvik {

// Time, open, high, low, close, volume: the leading cells of a row that make a Candle.
inline constexpr size_t kCandleRowFields = 6;

// An optional sign, then decimal digits only, within the signed 64-bit range.
std::optional<int64_t> parseOpenTime(std::string_view s);

// Plain decimal notation, [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits], to the
// nearest double. A magnitude too large for a double fails; one too small is no failure and
// reads as zero of the text's sign, the nearest representable value. The words for infinity
// and not-a-number, hexadecimal forms and digit separators are refused: no exchange price is
// written that way. Reads no locale.
std::optional<double> parsePrice(std::string_view s);

}  // namespace brenvik
