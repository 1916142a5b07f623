#include "driver/records.h"

namespace brenvik {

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

void RowLines::startDownload(const Row& shared) {
  line_.clear();
  line_.append(R"({"run_at":)");
  appendJsonText(line_, shared.RunAt);
  line_.append(R"(,"host":)");
  appendJsonText(line_, shared.Host);
  line_.append(R"(,"provider":)");
  appendJsonText(line_, shared.Provider);
  line_.append(R"(,"inst_id":)");
  appendJsonText(line_, shared.InstID);
  line_.append(R"(,"interval":)");
  appendJsonText(line_, shared.Interval);
  sharedEnd_ = line_.size();
}

std::expected<std::string_view, std::string> RowLines::line(const Row& row) {
  const Metrics& m = row.metrics;
  line_.resize(sharedEnd_);
  line_.append(R"(,"strategy":)");
  appendJsonText(line_, row.Strategy);
  line_.append(R"(,"threshold":)");
  if (auto done = appendJsonNumber(line_, row.Threshold); !done) {
    return std::unexpected(std::move(done.error()));
  }
  line_.append(R"(,"candles":)");
  appendJsonInteger(line_, row.Candles);
  line_.append(R"(,"metrics":{"trades":)");
  appendJsonInteger(line_, m.Trades);
  line_.append(R"(,"wins":)");
  appendJsonInteger(line_, m.Wins);
  line_.append(R"(,"losses":)");
  appendJsonInteger(line_, m.Losses);
  line_.append(R"(,"win_rate":)");
  auto done = appendJsonNumber(line_, m.WinRate);
  if (done) {
    line_.append(R"(,"realized_roi_pct":)");
    done = appendJsonNumber(line_, m.RealizedROI);
  }
  if (done) {
    line_.append(R"(,"max_drawdown_pct":)");
    done = appendJsonNumber(line_, m.MaxDrawdown);
  }
  if (!done) return std::unexpected(std::move(done.error()));
  line_.push_back('}');
  if (!row.Error.empty()) {
    line_.append(R"(,"error":)");
    appendJsonText(line_, row.Error);
  }
  line_.append("}\n");
  return line_;
}

}  // namespace brenvik
