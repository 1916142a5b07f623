#include "exchange/candles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "exchange/envelope_decoder.h"
#include "exchange/instruments.h"

namespace brenvik {
namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kRetryStep{500};
constexpr size_t kRowFields = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, then decimal digits only; must fit a signed 64-bit integer.
std::optional<int64_t> parseTime(std::string_view s) {
  const bool plus = !s.empty() && s[0] == '+';
  if (plus) s.remove_prefix(1);
  const bool minus = !plus && !s.empty() && s[0] == '-';
  if (s.size() <= size_t(minus) || !isDigit(s[minus ? 1 : 0])) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Plain decimal notation: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits].
// The words for infinity and not-a-number, hexadecimal forms and digit separators, which the
// C conversion would also take, are refused: no exchange price is written that way.
bool isPlainDecimal(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// The nearest double. Too large a magnitude fails; too small a one is no failure and reads as
// the nearest representable value. from_chars is several times faster than strtod but leaves
// an out-of-range value unset, so strtod settles those, telling overflow from underflow.
std::optional<double> parsePrice(const std::string& s) {
  if (!isPlainDecimal(s)) return std::nullopt;
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  double fast = 0;
  const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), fast);
  if (ec == std::errc() && ptr == s.data() + s.size()) return fast;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Candle> parseCandle(std::span<const std::string> a) {
  const auto time = parseTime(a[0]);
  if (!time) return std::nullopt;
  double vals[5];
  for (size_t i = 1; i <= 5; ++i) {
    const auto v = parsePrice(a[i]);
    if (!v) return std::nullopt;
    vals[i - 1] = *v;
  }
  return Candle{*time, vals[0], vals[1], vals[2], vals[3], vals[4]};
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

CandleFetch fetchOKXCandles(HttpClient& client, const ExchangeSettings& settings,
                            std::string_view inst, std::string_view bar, int limit) {
  const std::string url = settings.baseURL +
                          "/api/v5/market/candles?instId=" + percentEncode(inst) +
                          "&bar=" + percentEncode(bar) + "&limit=" + std::to_string(limit);
  // One envelope for the whole call: a later attempt decodes over what an earlier one left.
  CandleResp resp;
  std::string last;
  for (int n = 1; n <= kAttempts; ++n) {
    EnvelopeDecoder decoder(&resp);
    auto got = client.get(url, [&](long, std::string_view piece) { return decoder.feed(piece); });
    if (!got) {
      last = std::move(got.error());
    } else if (auto decoded = decoder.finish(); !decoded) {
      last = std::move(decoded.error());
    } else if (resp.Code == kSuccessCode) {
      last.clear();
      break;
    } else {
      last = okxCodeError(resp.Code, resp.Msg);
    }
    pause(settings, n * kRetryStep);
  }
  if (!last.empty()) return {{}, std::move(last)};

  CandleFetch result;
  result.candles.reserve(resp.Data.size());
  for (const auto& row : resp.Data) {
    if (row.size() < kRowFields) continue;
    if (auto candle = parseCandle(row)) result.candles.push_back(*candle);
  }
  // Stable, so that equal opening times keep the exchange's order and runs are reproducible.
  std::stable_sort(result.candles.begin(), result.candles.end(),
                   [](const Candle& a, const Candle& b) { return a.OpenTime < b.OpenTime; });
  if (result.candles.size() < kMinCandles) {
    result.error = "candles too few: " + std::to_string(result.candles.size());
  }
  return result;
}

}  // namespace brenvik
