// A row as a record for the general JSON encoder, member by member as the output file lays its
// rows out: the reference that the direct row writer is checked against.
#pragma once

#include "driver/records.h"

namespace brenvik::testing {

inline JsonObject metricsAsRecord(const Metrics& m) {
  JsonObject metrics;
  metrics.integer("trades", m.Trades)
      .integer("wins", m.Wins)
      .integer("losses", m.Losses)
      .number("win_rate", m.WinRate)
      .number("realized_roi_pct", m.RealizedROI)
      .number("max_drawdown_pct", m.MaxDrawdown);
  return metrics;
}

inline JsonObject rowAsRecord(const Row& row) {
  JsonObject record;
  record.text("run_at", row.RunAt)
      .text("host", row.Host)
      .text("provider", row.Provider)
      .text("inst_id", row.InstID)
      .text("interval", row.Interval)
      .text("strategy", row.Strategy)
      .number("threshold", row.Threshold)
      .integer("candles", row.Candles)
      .object("metrics", metricsAsRecord(row.metrics));
  if (!row.Error.empty()) record.text("error", row.Error);
  return record;
}

}  // namespace brenvik::testing
