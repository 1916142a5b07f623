#include "report/tables.h"

#include <algorithm>
#include <array>
#include <functional>

#include "simulator/simulate.h"

namespace brenvik::report {
namespace {

constexpr std::string_view kTooFew = "too few";

constexpr std::array<std::string_view, 14> kGridColumns = {
    "strategy",
    "interval",
    "threshold",
    "instruments",
    "trades",
    "wins",
    "win_rate",
    "total_roi_pct",
    "mean_roi_pct",
    "median_roi_pct",
    "roi_std_error",
    "positive_share",
    "mean_max_drawdown_pct",
    "sample",
};
constexpr std::size_t kFirstNumberColumn = 2;  // threshold

const TableKind kTableKinds[] = {
    {"overview", true, overviewTable}, {"grid", true, gridTable},
    {"top", true, topTable},           {"instruments", false, instrumentsTable},
    {"failures", true, failuresTable}, {"duplicates", true, duplicatesTable},
    {"runs", true, runsTable},
};

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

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
      return sign(compareFixed(a.winRate(), b.winRate()));
    case 7:
      return cmp(a.RealizedROICents, b.RealizedROICents);
    case 8:
      return sign(compareFixed(a.meanROI(), b.meanROI()));
    case 9:
      return sign(compareFixed(a.MedianROI, b.MedianROI));
    case 10:
      // A cell without a spread sorts below every cell with one.
      if (a.StandardError.has_value() != b.StandardError.has_value())
        return a.StandardError.has_value() ? 1 : -1;
      return a.StandardError ? sign(compareFixed(*a.StandardError, *b.StandardError)) : 0;
    case 11:
      return sign(compareFixed(a.positiveShare(), b.positiveShare()));
    case 12:
      return sign(compareFixed(a.meanMaxDrawdown(), b.meanMaxDrawdown()));
    case 13:
      return cmp(!a.TooFew, !b.TooFew);
    default:
      return 0;
  }
}

Column text(std::string name) { return {std::move(name), CellKind::Text}; }
Column integer(std::string name) { return {std::move(name), CellKind::Integer}; }
Column number(std::string name) { return {std::move(name), CellKind::Number}; }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

std::string minTradesNote(int64_t minTrades) {
  return "\"too few\": fewer than " + std::to_string(minTrades) +
         " trades (--min-trades); left out of the top list and the colour scale.";
}

}  // namespace

std::span<const TableKind> tableKinds() { return kTableKinds; }

std::span<const std::string_view> gridColumnNames() { return kGridColumns; }

std::string_view strategySide(std::string_view strategy) {
  return isShortStrategy(strategy) ? "short" : "long";
}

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

Table overviewTable(const ReportData& data) {
  const Tally& tally = data.Totals;
  Table t{"overview", "Overview", {text("item"), integer("value")}, {}, true};
  auto add = [&](std::string item, int64_t value) { t.Rows.push_back({std::move(item), value}); };
  add("files", tally.files());
  add("lines", tally.lines());
  add("result_rows", tally.results());
  add("error_rows", tally.errors());
  add("malformed_lines", tally.malformed());
  add("duplicate_rows_left_out", tally.duplicateRows());
  add("instruments", tally.instruments());
  add("runs", tally.runCount());
  return t;
}

Table gridTable(const ReportData& data) {
  Table t{"grid",
          "Grid: strategy, interval and threshold",
          {text("strategy"), text("interval"), number("threshold"), integer("instruments"),
           integer("trades"), integer("wins"), number("win_rate"), number("total_roi_pct"),
           number("mean_roi_pct"), number("median_roi_pct"), number("roi_std_error"),
           number("positive_share"), number("mean_max_drawdown_pct"), text("sample")},
          {}};
  t.Note =
      "roi_std_error: standard error of the mean ROI across instruments (sample standard "
      "deviation over the square root of their count). positive_share: share of "
      "instruments with ROI above 0. " +
      minTradesNote(data.Totals.options().MinTrades);
  for (const GridCell& c : data.Grid) {
    Cell spread = std::monostate{};
    if (c.StandardError) spread = *c.StandardError;
    t.Rows.push_back({c.Strategy, c.Interval, c.Threshold, c.Instruments, c.Trades, c.Wins,
                      c.winRate(), c.totalROI(), c.meanROI(), c.MedianROI, spread,
                      c.positiveShare(), c.meanMaxDrawdown(),
                      std::string(c.TooFew ? kTooFew : "")});
  }
  return t;
}

Table topTable(const ReportData& data) {
  const TallyOptions& o = data.Totals.options();
  Table t{
      "top",
      "Top " + std::to_string(o.TopCount) +
          " results by realized ROI (trades >= " + std::to_string(o.MinTrades) + ")",
      {integer("rank"), text("inst_id"), text("interval"), text("strategy"), number("threshold"),
       number("threshold_to"), integer("candles"), integer("trades"), integer("wins"),
       number("win_rate"), number("realized_roi_pct"), number("max_drawdown_pct")},
      {}};
  t.Note =
      "Neighbouring thresholds with the identical result are one entry, threshold to "
      "threshold_to.";
  int64_t rank = 0;
  for (const TopResult& r : data.Totals.top()) {
    t.Rows.push_back({++rank, r.InstID, r.Interval, r.Strategy, r.ThresholdFrom, r.ThresholdTo,
                      r.Candles, r.Trades, r.Wins, r.WinRate, cents(r.RealizedROICents),
                      cents(r.MaxDrawdownCents)});
  }
  return t;
}

Table instrumentsTable(const ReportData& data) {
  const InstrumentView& v = data.Instruments;
  Table t{"instruments",
          "Instruments: realized ROI by interval, " + v.Strategy + " (" +
              std::string(strategySide(v.Strategy)) + ") at threshold " + shortestText(v.Threshold),
          {text("inst_id"), number("total_roi_pct"), integer("trades")},
          {}};
  for (const std::string& interval : v.Intervals) t.Columns.push_back(number(interval));
  for (const InstrumentView::Row& r : v.Rows) {
    std::vector<Cell> row = {r.InstID, cents(r.TotalROICents), r.Trades};
    for (const auto& e : r.ByInterval) {
      if (e) {
        row.emplace_back(cents(e->ROICents));
      } else {
        row.emplace_back(std::monostate{});
      }
    }
    t.Rows.push_back(std::move(row));
  }
  return t;
}

Table failuresTable(const ReportData& data) {
  Table t{"failures",
          "Failed downloads by kind of error",
          {text("error"), integer("downloads"), integer("instruments"), text("intervals"),
           text("failed")},
          {}};
  t.Note =
      "{inst_id} and {interval} stand for each failed download's own; failed lists the "
      "instrument and interval of each, to run again.";
  for (const FailureGroup& g : data.Totals.failures()) {
    t.Rows.push_back(
        {g.Error, g.Downloads, g.Instruments, joined(g.Intervals, " "), joined(g.Pairs, ", ")});
  }
  return t;
}

Table duplicatesTable(const ReportData& data) {
  const bool keepAll = data.Totals.options().KeepAll;
  Table t{"duplicates",
          "Results met more than once",
          {text("inst_id"), text("interval"), text("strategy"), number("threshold"),
           integer("copies"), text("kept"), text("sources")},
          {}};
  t.Note = keepAll ? "Every copy is counted (--keep-all)."
                   : "Counted once: the copy with the newest run_at.";
  for (const Duplicate& d : data.Totals.duplicates()) {
    t.Rows.push_back({d.InstID, d.Interval, d.Strategy, d.Threshold,
                      static_cast<int64_t>(d.Sources.size()), keepAll ? std::string("all") : d.Kept,
                      joined(d.Sources, "; ")});
  }
  return t;
}

Table runsTable(const ReportData& data) {
  Table t{"runs",
          "Input files and their runs",
          {text("file"), text("run_at"), text("host"), integer("lines"), integer("result_rows"),
           integer("error_rows"), integer("malformed_lines"), integer("instruments"),
           integer("downloads")},
          {}};
  for (const FileSummary& f : data.Totals.fileSummaries()) {
    t.Rows.push_back({f.File, joined(f.RunAts, " "), joined(f.Hosts, " "), f.Lines, f.Results,
                      f.Errors, f.Malformed, f.Instruments, f.Downloads});
  }
  return t;
}

}  // namespace brenvik::report
