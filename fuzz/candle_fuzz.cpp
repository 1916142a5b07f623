// parseCandle on arbitrary rows. The input is the row's texts separated by line feeds, padded
// with empty texts to the six a row must have. Against a reading of the row written here from
// the documented rules: the time is an optional sign and decimal digits within the signed
// 64-bit range; a price is plain decimal notation whose value is not too large for a double.
// A row the rules accept must convert, a row they refuse must not, and a converted row holds
// exactly the values the texts denote: the time digit by digit, each price as strtod and
// std::from_chars both read it, to the bit.
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/candles.h"
#include "fuzz_support.h"

namespace {

using brenvik::fuzz::show;

constexpr size_t kRowFields = 6;
constexpr char kSeparator = '\n';

__extension__ using Wide = __int128;  // holds every magnitude a 64-bit value can have

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The time as the rules read it, or nothing: one optional sign, then only digits.
std::optional<int64_t> expectedTime(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  Wide magnitude = 0;
  for (const char c : s) {
    if (!isDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > (Wide{1} << 63)) return std::nullopt;  // past every int64 magnitude
  }
  const Wide value = negative ? -magnitude : magnitude;
  if (value > INT64_MAX || value < INT64_MIN) return std::nullopt;
  return static_cast<int64_t>(value);
}

// The price as the rules read it, or nothing when it is not plain decimal or too large.
std::optional<double> expectedPrice(const std::string& s) {
  if (!brenvik::fuzz::isPlainDecimal(s)) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  FUZZ_CHECK(end == s.c_str() + s.size(), "strtod stopped early in " + show(s));
  if (std::isinf(value)) return std::nullopt;
  // A second conversion, by another library routine, must find the same nearest double.
  std::string_view digits = s;
  if (digits[0] == '+') digits.remove_prefix(1);
  double again = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), again);
  if (ec == std::errc() && ptr == digits.data() + digits.size()) {
    FUZZ_CHECK(std::bit_cast<uint64_t>(again) == std::bit_cast<uint64_t>(value),
               "strtod and from_chars disagree on " + show(s));
  }
  return value;
}

std::vector<std::string> splitRow(std::string_view input) {
  std::vector<std::string> row;
  for (size_t start = 0;;) {
    const size_t end = input.find(kSeparator, start);
    row.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (row.size() < kRowFields) row.resize(kRowFields);
  return row;
}

std::string renderRow(const std::vector<std::string>& row) {
  std::string s = "[";
  for (const auto& field : row) s += show(field) + ",";
  return s + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto row = splitRow(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto candle = brenvik::parseCandle(row);

  // The fields are read in order and the first failure ends the reading, so the expected
  // values are only needed up to there.
  std::optional<double> prices[5];
  const auto time = expectedTime(row[0]);
  bool convertible = time.has_value();
  for (size_t i = 1; i < kRowFields && convertible; ++i) {
    prices[i - 1] = expectedPrice(row[i]);
    convertible = prices[i - 1].has_value();
  }

  const auto context = [&] { return "row " + renderRow(row); };
  FUZZ_CHECK(candle.has_value() == convertible,
             context() + (convertible ? " was refused" : " was converted"));
  if (!candle) return 0;
  FUZZ_CHECK(candle->OpenTime == *time, context() + " time " + std::to_string(candle->OpenTime));
  const double got[] = {candle->Open, candle->High, candle->Low, candle->Close, candle->Volume};
  for (size_t i = 0; i < 5; ++i) {
    FUZZ_CHECK(std::bit_cast<uint64_t>(got[i]) == std::bit_cast<uint64_t>(*prices[i]),
               context() + " field " + std::to_string(i + 1));
    FUZZ_CHECK(std::isfinite(got[i]), context());
  }
  return 0;
}
