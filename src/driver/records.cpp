#include "driver/records.h"

namespace brenvik {

JsonObject toJson(const Row& row) {
  const Metrics& m = row.metrics;
  JsonObject metrics;
  metrics.integer("trades", m.Trades)
      .integer("wins", m.Wins)
      .integer("losses", m.Losses)
      .number("win_rate", m.WinRate)
      .number("realized_roi_pct", m.RealizedROI)
      .number("max_drawdown_pct", m.MaxDrawdown);
  JsonObject out;
  out.text("run_at", row.RunAt)
      .text("host", row.Host)
      .text("provider", row.Provider)
      .text("inst_id", row.InstID)
      .text("interval", row.Interval)
      .text("strategy", row.Strategy)
      .number("threshold", row.Threshold)
      .integer("candles", row.Candles)
      .object("metrics", std::move(metrics));
  if (!row.Error.empty()) out.text("error", row.Error);
  return out;
}

JsonObject toJson(const Summary& s) {
  JsonObject out;
  out.text("run_at", s.RunAt)
      .text("host", s.Host)
      .integer("shard", s.Shard)
      .integer("shards", s.Shards)
      .integer("symbols", s.Symbols)
      .integer("combos", s.Combos)
      .integer("failed", s.Failed)
      .integer("trades", s.Trades)
      .integer("wins", s.Wins)
      .integer("losses", s.Losses)
      .number("realized_roi_pct", s.RealizedROI)
      .text("output", s.Output);
  return out;
}

}  // namespace brenvik
