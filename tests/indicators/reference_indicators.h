// The indicators written the plain way, step by step: every series filled with NaN first, one
// pass per step, each NaN test spelled out. The production code merges passes and writes each
// position once; tests compare the two bit for bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace brenvik::reference {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline double rsiVal(double g, double l) {
  if (l == 0) return 100;
  const double rs = g / l;
  return 100 - (100 / (1 + rs));
}

// The larger of x and +0; NaN stays NaN.
inline double positivePart(double x) {
  if (std::isnan(x)) return x;
  if (x > 0) return x;
  return 0.0;
}

inline std::vector<double> rsi(const std::vector<double>& v, int period) {
  const std::size_t n = v.size();
  std::vector<double> out(n, kNaN);
  if (n <= static_cast<std::size_t>(period)) return out;
  const auto p = static_cast<std::size_t>(period);
  double gain = 0;
  double loss = 0;
  for (std::size_t i = 1; i <= p; ++i) {
    const double d = v[i] - v[i - 1];
    if (d >= 0) {
      gain = gain + d;
    } else {
      loss = loss - d;
    }
  }
  double ag = gain / static_cast<double>(period);
  double al = loss / static_cast<double>(period);
  out[p] = rsiVal(ag, al);
  const double q = static_cast<double>(period - 1);
  for (std::size_t i = p + 1; i < n; ++i) {
    const double d = v[i] - v[i - 1];
    ag = (ag * q + positivePart(d)) / static_cast<double>(period);
    al = (al * q + positivePart(-d)) / static_cast<double>(period);
    out[i] = rsiVal(ag, al);
  }
  return out;
}

inline std::vector<double> ema(const std::vector<double>& vals, int period) {
  const std::size_t n = vals.size();
  std::vector<double> out(n, kNaN);
  const auto p = static_cast<std::size_t>(period);
  if (n < p) return out;
  double sum = 0;
  for (std::size_t i = 0; i < p; ++i) sum = sum + vals[i];
  out[p - 1] = sum / static_cast<double>(period);
  const double k = 2 / static_cast<double>(period + 1);
  for (std::size_t i = p; i < n; ++i) out[i] = (vals[i] * k) + ((1 - k) * out[i - 1]);
  return out;
}

inline std::vector<double> emaSkipNaN(const std::vector<double>& vals, int period) {
  const std::size_t n = vals.size();
  std::vector<double> out(n, kNaN);
  std::size_t start = 0;
  while (start < n && std::isnan(vals[start])) ++start;
  if (start == n) return out;
  const auto p = static_cast<std::size_t>(period);
  if (start + p > n) return out;
  double sum = 0;
  for (std::size_t i = start; i < start + p; ++i) sum = sum + vals[i];
  const std::size_t idx = start + p - 1;
  out[idx] = sum / static_cast<double>(period);
  const double k = 2 / static_cast<double>(period + 1);
  for (std::size_t i = idx + 1; i < n; ++i) {
    if (std::isnan(vals[i])) continue;
    out[i] = (vals[i] * k) + ((1 - k) * out[i - 1]);
  }
  return out;
}

struct Macd {
  std::vector<double> line, sig, hist;
};

inline Macd macd(const std::vector<double>& vals, int fast, int slow, int sigp) {
  const std::vector<double> ef = ema(vals, fast);
  const std::vector<double> es = ema(vals, slow);
  Macd m;
  m.line.assign(vals.size(), kNaN);
  for (std::size_t i = 0; i < vals.size(); ++i) {
    if (!std::isnan(ef[i]) && !std::isnan(es[i])) m.line[i] = ef[i] - es[i];
  }
  m.sig = emaSkipNaN(m.line, sigp);
  m.hist.assign(vals.size(), kNaN);
  for (std::size_t i = 0; i < vals.size(); ++i) {
    if (!std::isnan(m.line[i]) && !std::isnan(m.sig[i])) m.hist[i] = m.line[i] - m.sig[i];
  }
  return m;
}

// Equal to the last bit, or both NaN (which NaN does not matter).
inline bool sameValue(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  uint64_t x = 0;
  uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

}  // namespace brenvik::reference
