// parsePrice, whose exact fast path computes most prices itself, against std::from_chars on
// every input: a plain decimal text must give from_chars's double to the bit; when from_chars
// finds the value out of range, strtod tells the direction: an overflow must fail and an
// underflow must give zero with the text's sign; any other text must fail.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/candle_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using brenvik::fuzz::show;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto got = brenvik::parsePrice(text);
  if (!brenvik::fuzz::isPlainDecimal(text)) {
    FUZZ_CHECK(!got.has_value(), show(text) + " is not plain decimal but converted");
    return 0;
  }
  std::string_view digits = text;
  if (digits[0] == '+') digits.remove_prefix(1);
  double expected = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
  FUZZ_CHECK(end == digits.data() + digits.size(), "from_chars stopped early in " + show(text));
  if (ec == std::errc::result_out_of_range) {
    const double c = std::strtod(text.c_str(), nullptr);
    if (std::isinf(c)) {
      FUZZ_CHECK(!got.has_value(), show(text) + " overflows but converted");
      return 0;
    }
    FUZZ_CHECK(c == 0, "from_chars and strtod disagree on " + show(text));
    expected = c;
  } else {
    FUZZ_CHECK(ec == std::errc(), "from_chars failed on " + show(text));
  }
  FUZZ_CHECK(got.has_value(), show(text) + " did not convert");
  FUZZ_CHECK(std::bit_cast<uint64_t>(*got) == std::bit_cast<uint64_t>(expected),
             show(text) + " gave " + std::to_string(*got));
  return 0;
}
