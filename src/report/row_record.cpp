#include "report/row_record.h"

#include <cmath>

namespace brenvik::report {
namespace {

// Beyond this magnitude a figure's cents no longer fit a double exactly.
constexpr double kMaxCentsFigure = 9e13;

}  // namespace

std::expected<int64_t, std::string> toCents(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kMaxCentsFigure) {
    return std::unexpected("is out of range");
  }
  return std::llround(value * 100);
}

std::expected<void, std::string> fillRecord(const Row& row, RowRecord& r) {
  const Metrics& m = row.metrics;
  // Counts: the report adds them up, and a negative one would pass for a smaller total.
  const std::pair<const char*, int64_t> counts[] = {{"candles", row.Candles},
                                                    {"metrics.trades", m.Trades},
                                                    {"metrics.wins", m.Wins},
                                                    {"metrics.losses", m.Losses}};
  for (const auto& [name, value] : counts) {
    if (value < 0) return std::unexpected("\"" + std::string(name) + "\" is negative");
  }
  auto roi = toCents(m.RealizedROI);
  if (!roi) return std::unexpected("\"metrics.realized_roi_pct\" " + roi.error());
  auto drawdown = toCents(m.MaxDrawdown);
  if (!drawdown) return std::unexpected("\"metrics.max_drawdown_pct\" " + drawdown.error());
  r.RunAt = row.RunAt;
  r.Host = row.Host;
  r.Provider = row.Provider;
  r.InstID = row.InstID;
  r.Interval = row.Interval;
  r.Strategy = row.Strategy;
  r.Threshold = row.Threshold;
  r.Candles = row.Candles;
  r.Trades = m.Trades;
  r.Wins = m.Wins;
  r.Losses = m.Losses;
  r.WinRate = m.WinRate;
  r.RealizedROICents = *roi;
  r.MaxDrawdownCents = *drawdown;
  r.HasError = !row.Error.empty();
  r.Error = row.Error;
  return {};
}

}  // namespace brenvik::report
