#include "exchange/candle_text.h"

#include <charconv>

#include "ascii.h"

namespace brenvik {
namespace {

// A decimal mantissa below 2^53 is an exact double, and so is every power of ten up to 10^22;
// one multiplication or division of the two is then rounded once, to the nearest double, which
// is exactly what a correctly rounded conversion of the text gives.
constexpr uint64_t kExactMantissaLimit = uint64_t{1} << 53;
constexpr int kExactPowerLimit = 22;
constexpr double kPowersOfTen[kExactPowerLimit + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Digits that a uint64_t always holds.
constexpr int kMostMantissaDigits = 19;
// Digits that an int64_t always holds.
constexpr size_t kSafeTimeDigits = 18;
// Exponents are clamped here while they are read: far beyond any finite double either way, and
// far from overflowing the arithmetic on them (a sum of two stays well inside int64_t).
constexpr int64_t kExponentClamp = 1'000'000'000;

// What one pass over a plain decimal text finds.
struct Decimal {
  bool negative = false;
  // The first significant digits and the power of ten that scales them: the value itself when
  // significantDigits is at most kMostMantissaDigits.
  uint64_t mantissa = 0;
  int64_t exponent = 0;
  int significantDigits = 0;  // from the first non-zero digit on, counted up to one too many
  // |value| < 10^magnitude, and the first non-zero digit stands for 10^(magnitude - 1).
  int64_t magnitude = 0;
};

int64_t clamped(int64_t v) {
  return v < -kExponentClamp ? -kExponentClamp : v > kExponentClamp ? kExponentClamp : v;
}

std::optional<Decimal> scanDecimal(std::string_view s) {
  Decimal d;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!isAsciiDigit(c)) break;
    ++digits;
    if (c == '0' && d.significantDigits == 0) {  // a leading zero
      if (point) {
        d.magnitude = clamped(d.magnitude - 1);
        d.exponent = clamped(d.exponent - 1);
      }
      continue;
    }
    if (d.significantDigits < kMostMantissaDigits) {
      d.mantissa = d.mantissa * 10 + uint64_t(c - '0');
      if (point) --d.exponent;
    }
    if (d.significantDigits <= kMostMantissaDigits) ++d.significantDigits;
    if (!point) d.magnitude = clamped(d.magnitude + 1);
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t start = i;
    int64_t written = 0;
    for (; i < s.size() && isAsciiDigit(s[i]); ++i) written = clamped(written * 10 + (s[i] - '0'));
    if (i == start) return std::nullopt;
    if (negative) written = -written;
    d.exponent += written;
    d.magnitude += written;
  }
  if (i != s.size()) return std::nullopt;
  return d;
}

// Any plain decimal text: the exact scaling where it applies, from_chars otherwise.
std::optional<double> parseGeneralPrice(std::string_view s) {
  const auto d = scanDecimal(s);
  if (!d) return std::nullopt;
  if (d->significantDigits <= kMostMantissaDigits && d->mantissa < kExactMantissaLimit &&
      d->exponent >= -kExactPowerLimit && d->exponent <= kExactPowerLimit) {
    double value = double(d->mantissa);
    value =
        d->exponent < 0 ? value / kPowersOfTen[-d->exponent] : value * kPowersOfTen[d->exponent];
    return d->negative ? -value : value;
  }
  // from_chars takes a minus sign but no plus sign.
  if (s[0] == '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc() && end == s.data() + s.size()) return value;
  // Out of range leaves the value unset and tells no direction: a text whose first significant
  // digit stands at a positive power of ten overflowed, any other rounded to zero.
  if (ec == std::errc::result_out_of_range && end == s.data() + s.size() && d->magnitude <= 0) {
    return d->negative ? -0.0 : 0.0;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> parseOpenTime(std::string_view s) {
  const bool plus = !s.empty() && s[0] == '+';
  if (plus) s.remove_prefix(1);
  const bool minus = !plus && !s.empty() && s[0] == '-';
  if (s.size() <= size_t(minus) || !isAsciiDigit(s[minus ? 1 : 0])) return std::nullopt;
  // Up to eighteen digits always fit; longer texts go through from_chars for the range check.
  if (s.size() - size_t(minus) <= kSafeTimeDigits) {
    int64_t value = 0;
    for (size_t i = size_t(minus); i < s.size(); ++i) {
      if (!isAsciiDigit(s[i])) return std::nullopt;
      value = value * 10 + (s[i] - '0');
    }
    return minus ? -value : value;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<double> parsePrice(std::string_view s) {
  // The common shape first, in one pass: [sign] digits [. digits], no exponent, few digits.
  const char* p = s.data();
  const char* const end = p + s.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  uint64_t mantissa = 0;  // wraps when there are too many digits, and is then not used
  const char* const first = p;
  for (; p != end && isAsciiDigit(*p); ++p) mantissa = mantissa * 10 + uint64_t(*p - '0');
  size_t digits = size_t(p - first);
  size_t fraction = 0;
  if (p != end && *p == '.') {
    const char* const point = ++p;
    for (; p != end && isAsciiDigit(*p); ++p) mantissa = mantissa * 10 + uint64_t(*p - '0');
    fraction = size_t(p - point);
    digits += fraction;
  }
  if (p == end && digits > 0 && digits <= size_t(kMostMantissaDigits) &&
      mantissa < kExactMantissaLimit && fraction <= size_t(kExactPowerLimit)) {
    const double value = double(mantissa) / kPowersOfTen[fraction];
    return negative ? -value : value;
  }
  return parseGeneralPrice(s);
}

}  // namespace brenvik
