#include "report/tables.h"

#include <algorithm>
#include <array>
#include <functional>

namespace brenvik::report {
namespace {

constexpr int kRatePlaces = 4;
constexpr int kPercentPlaces = 2;

constexpr std::array<std::string_view, 10> kGridColumns = {
    "strategy", "interval", "threshold",     "instruments",  "trades",
    "wins",     "win_rate", "total_roi_pct", "mean_roi_pct", "mean_max_drawdown_pct",
};
constexpr std::size_t kFirstNumberColumn = 2;  // threshold

// -1, 0 or 1 as a ranks before, with or after b on the grid column `column`.
int compareOn(std::size_t column, const GridCell& a, const GridCell& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (column) {
    case 0:
      return cmp(a.Strategy, b.Strategy);
    case 1:
      return intervalBefore(a.Interval, b.Interval) ? -1 : intervalBefore(b.Interval, a.Interval);
    case 2:
      return cmp(a.Threshold, b.Threshold);
    case 3:
      return cmp(a.Instruments, b.Instruments);
    case 4:
      return cmp(a.Trades, b.Trades);
    case 5:
      return cmp(a.Wins, b.Wins);
    case 6:
      return cmp(a.winRate(), b.winRate());
    case 7:
      return cmp(a.RealizedROICents, b.RealizedROICents);
    case 8:
      return cmp(a.meanROI(), b.meanROI());
    case 9:
      return cmp(a.meanMaxDrawdown(), b.meanMaxDrawdown());
    default:
      return 0;
  }
}

Column text(std::string name) { return {std::move(name), CellKind::Text, 0}; }
Column integer(std::string name) { return {std::move(name), CellKind::Integer, 0}; }
Column decimal(std::string name, int places) {
  return {std::move(name), CellKind::Decimal, places};
}
Column exact(std::string name) { return {std::move(name), CellKind::Exact, 0}; }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

double cents(int64_t c) { return static_cast<double>(c) / 100; }

}  // namespace

std::span<const std::string_view> gridColumnNames() { return kGridColumns; }

std::expected<GridSort, std::string> parseGridSort(std::string_view option) {
  const std::size_t colon = option.find(':');
  const std::string_view name = option.substr(0, colon);
  const auto it = std::find(kGridColumns.begin(), kGridColumns.end(), name);
  if (it == kGridColumns.end()) {
    std::string known;
    for (std::string_view c : kGridColumns) known.append(known.empty() ? "" : ", ").append(c);
    return std::unexpected("unknown grid column \"" + std::string(name) + "\" (one of " + known +
                           ")");
  }
  GridSort sort{static_cast<std::size_t>(it - kGridColumns.begin()), false};
  const std::string_view direction =
      colon == std::string_view::npos ? std::string_view() : option.substr(colon + 1);
  if (colon == std::string_view::npos) {
    sort.Descending = sort.Column >= kFirstNumberColumn && name != "threshold";
  } else if (direction == "asc" || direction == "desc") {
    sort.Descending = direction == "desc";
  } else {
    return std::unexpected("unknown sort direction \"" + std::string(direction) +
                           "\" (asc or desc)");
  }
  return sort;
}

void sortGrid(std::vector<GridCell>& cells, const GridSort& sort) {
  std::stable_sort(cells.begin(), cells.end(), [&](const GridCell& a, const GridCell& b) {
    const int c = compareOn(sort.Column, a, b);
    return sort.Descending ? c > 0 : c < 0;
  });
}

Table overviewTable(const Tally& tally) {
  Table t{"overview", "Overview", {text("item"), integer("value")}, {}, true};
  auto add = [&](std::string item, int64_t value) { t.Rows.push_back({std::move(item), value}); };
  add("files", tally.files());
  add("lines", tally.lines());
  add("result_rows", tally.results());
  add("error_rows", tally.errors());
  add("malformed_lines", tally.malformed());
  add("instruments", tally.instruments());
  add("runs", static_cast<int64_t>(tally.runs().size()));
  return t;
}

Table gridTable(const std::vector<GridCell>& cells) {
  Table t{"grid",
          "Grid: strategy, interval and threshold",
          {text("strategy"), text("interval"), exact("threshold"), integer("instruments"),
           integer("trades"), integer("wins"), decimal("win_rate", kRatePlaces),
           decimal("total_roi_pct", kPercentPlaces), decimal("mean_roi_pct", kPercentPlaces),
           decimal("mean_max_drawdown_pct", kPercentPlaces)},
          {}};
  for (const GridCell& c : cells) {
    t.Rows.push_back({c.Strategy, c.Interval, c.Threshold, c.Instruments, c.Trades, c.Wins,
                      c.winRate(), c.totalROI(), c.meanROI(), c.meanMaxDrawdown()});
  }
  return t;
}

Table topTable(const Tally& tally) {
  const TallyOptions& o = tally.options();
  Table t{
      "top",
      "Top " + std::to_string(o.TopCount) +
          " results by realized ROI (trades >= " + std::to_string(o.MinTrades) + ")",
      {integer("rank"), text("inst_id"), text("interval"), text("strategy"), exact("threshold"),
       integer("candles"), integer("trades"), integer("wins"), decimal("win_rate", kRatePlaces),
       decimal("realized_roi_pct", kPercentPlaces), decimal("max_drawdown_pct", kPercentPlaces)},
      {}};
  int64_t rank = 0;
  for (const TopResult& r : tally.top()) {
    t.Rows.push_back({++rank, r.InstID, r.Interval, r.Strategy, r.Threshold, r.Candles, r.Trades,
                      r.Wins, r.WinRate, cents(r.RealizedROICents), cents(r.MaxDrawdownCents)});
  }
  return t;
}

Table failuresTable(const Tally& tally) {
  Table t{"failures",
          "Failed downloads by error",
          {text("error"), integer("downloads"), integer("instruments"), text("intervals")},
          {}};
  for (const FailureGroup& g : tally.failures()) {
    t.Rows.push_back({g.Error, g.Downloads, static_cast<int64_t>(g.Instruments.size()),
                      joined(g.Intervals, " ")});
  }
  return t;
}

Table runsTable(const Tally& tally) {
  Table t{
      "runs",
      "Runs: time stamps and hosts",
      {text("run_at"), text("host"), integer("result_rows"), integer("error_rows"), text("files")},
      {}};
  for (const RunStamp& r : tally.runs()) {
    t.Rows.push_back({r.RunAt, r.Host, r.Results, r.Errors, joined(r.Files, " ")});
  }
  return t;
}

}  // namespace brenvik::report
