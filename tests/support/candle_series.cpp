#include "candle_series.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <numbers>

namespace brenvik::testing {
namespace {

constexpr int64_t kMinute = 60'000;
constexpr double kLowestLevel = 0.01;
constexpr double kHighestLevel = 60'000;
constexpr int kSignificantDigits = 6;
constexpr int kVolumeDecimals = 2;
constexpr int kExtraVolumeDecimals = 4;
// Volatility per bar: 0.25 % for one minute, growing with the square root of the bar's length
// (1.9 % for an hour), never above 3 %.
constexpr double kMinuteVolatility = 0.0025;
constexpr double kMaxVolatility = 0.03;
// Stretches of 15 to 60 bars share a drift of up to half the volatility either way; that is what
// drives the RSI to its extremes and makes the MACD histogram cross.
constexpr int kShortestStretch = 15;
constexpr int kLongestStretch = 60;
constexpr double kDriftShare = 0.5;
// A weak pull back to the instrument's level keeps every series within a few times of it.
constexpr double kPullToLevel = 0.02;
constexpr double kWickShare = 0.6;

struct BarCode {
  std::string_view code;
  int64_t minutes;
};
constexpr BarCode kBarCodes[] = {{"1m", 1},   {"3m", 3},    {"5m", 5},   {"15m", 15},
                                 {"30m", 30}, {"1H", 60},   {"2H", 120}, {"4H", 240},
                                 {"6H", 360}, {"12H", 720}, {"1D", 1440}};

// FNV-1a, so that a name gives the same seed everywhere (std::hash may differ by library).
uint64_t mix(uint64_t h, std::string_view text) {
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h ^= 0xff;  // a separator, so that ("ab","c") and ("a","bc") differ
  return h * 0x100000001b3ULL;
}

// SplitMix64 with its own uniform and normal draws: the standard distributions are free to
// differ between libraries, and these series must not.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double normal() {
    const double u = 1.0 - uniform();  // (0, 1], so the logarithm is finite
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * uniform());
  }
  int between(int lo, int hi) { return lo + static_cast<int>(next() % uint64_t(hi - lo + 1)); }

 private:
  uint64_t state_;
};

std::string fixed(double x, int decimals) {
  std::array<char, 64> buf;
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buf.data(), end) : std::string("0");
}

// x rounded to `decimals` places, as the double that the rounded text reads as.
double rounded(double x, int decimals) {
  const std::string text = fixed(x, decimals);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::optional<int64_t> barMillis(std::string_view bar) {
  for (const BarCode& b : kBarCodes) {
    if (b.code == bar) return b.minutes * kMinute;
  }
  return std::nullopt;
}

CandleSeries candleSeries(uint64_t seed, std::string_view instId, std::string_view bar,
                          size_t count) {
  const uint64_t instrumentSeed = mix(seed ^ 0xcbf29ce484222325ULL, instId);
  Random instrument(instrumentSeed);
  const double logLow = std::log(kLowestLevel);
  const double logLevel = logLow + instrument.uniform() * (std::log(kHighestLevel) - logLow);
  const double level = std::exp(logLevel);
  // Contracts traded per bar: more of them for cheaper instruments, as on the exchange.
  const double volumeLevel = 2'000.0 / std::sqrt(level) * (0.5 + instrument.uniform());

  CandleSeries series;
  series.priceDecimals =
      std::clamp(kSignificantDigits - 1 - int(std::floor(std::log10(level))), 1, 8);
  const int64_t step = barMillis(bar).value_or(kMinute);
  const double volatility =
      std::min(kMaxVolatility, kMinuteVolatility * std::sqrt(double(step / kMinute)));

  Random walk(mix(instrumentSeed, bar));
  double logPrice = logLevel + 0.1 * walk.normal();
  double open = rounded(std::exp(logPrice), series.priceDecimals);
  double drift = 0;
  int stretchLeft = 0;
  series.candles.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (stretchLeft-- == 0) {
      stretchLeft = walk.between(kShortestStretch, kLongestStretch);
      drift = (2 * walk.uniform() - 1) * kDriftShare * volatility;
    }
    logPrice += drift + volatility * walk.normal() - kPullToLevel * (logPrice - logLevel);
    const double close = rounded(std::exp(logPrice), series.priceDecimals);
    const double high =
        std::max(open, close) * std::exp(std::abs(walk.normal()) * volatility * kWickShare);
    const double low =
        std::min(open, close) * std::exp(-std::abs(walk.normal()) * volatility * kWickShare);
    const double move = std::abs(close - open) / open / volatility;
    const double volume = volumeLevel * std::exp(0.5 * walk.normal()) * (1 + move);

    Candle c;
    c.OpenTime = kSeriesEnd - static_cast<int64_t>(count - 1 - i) * step;
    c.Open = open;
    c.High = rounded(high, series.priceDecimals);
    c.Low = std::max(rounded(low, series.priceDecimals), std::pow(10.0, -series.priceDecimals));
    c.Close = close;
    c.Volume = rounded(volume, kVolumeDecimals);
    series.candles.push_back(c);
    open = close;
  }
  return series;
}

std::string candleRowsJson(const CandleSeries& series) {
  std::string out = "[";
  out.reserve(series.candles.size() * 128);
  for (size_t n = series.candles.size(); n-- > 0;) {
    const Candle& c = series.candles[n];
    const bool newest = n + 1 == series.candles.size();
    // Coin per contract chosen so that one contract is worth between one and ten dollars.
    const double coinVolume =
        c.Volume * std::pow(10.0, series.priceDecimals - (kSignificantDigits - 1));
    const std::string fields[] = {std::to_string(c.OpenTime),
                                  fixed(c.Open, series.priceDecimals),
                                  fixed(c.High, series.priceDecimals),
                                  fixed(c.Low, series.priceDecimals),
                                  fixed(c.Close, series.priceDecimals),
                                  fixed(c.Volume, kVolumeDecimals),
                                  fixed(coinVolume, kExtraVolumeDecimals),
                                  fixed(coinVolume * c.Close, kExtraVolumeDecimals),
                                  newest ? "0" : "1"};
    if (!newest) out += ',';
    out += '[';
    for (size_t k = 0; k < std::size(fields); ++k) {
      if (k > 0) out += ',';
      out += '"';
      out += fields[k];
      out += '"';
    }
    out += ']';
  }
  out += ']';
  return out;
}

bool sameCandles(const std::vector<Candle>& a, const std::vector<Candle>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Candle& x, const Candle& y) {
    return x.OpenTime == y.OpenTime && x.Open == y.Open && x.High == y.High && x.Low == y.Low &&
           x.Close == y.Close && x.Volume == y.Volume;
  });
}

}  // namespace brenvik::testing
