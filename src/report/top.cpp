#include "report/top.h"

#include <algorithm>
#include <tuple>

#include "report/intervals.h"

namespace brenvik::report {
namespace {

bool sameOutcome(const Result& a, const Result& b) {
  return a.Candles == b.Candles && a.Trades == b.Trades && a.Wins == b.Wins &&
         a.WinRate == b.WinRate && a.RealizedROICents == b.RealizedROICents &&
         a.MaxDrawdownCents == b.MaxDrawdownCents;
}

}  // namespace

std::vector<TopResult> topResults(const ResultStore& store, int64_t count, int64_t minTrades) {
  if (count <= 0) return {};
  const std::span<const Result> results = store.results();
  std::vector<uint32_t> order(results.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Grouped by the names' numbers, which is all that grouping needs.
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const ResultKey& a = results[x].Key;
    const ResultKey& b = results[y].Key;
    return std::tie(a.Instrument, a.Interval, a.Strategy, a.Threshold) <
           std::tie(b.Instrument, b.Interval, b.Strategy, b.Threshold);
  });
  struct Entry {
    uint32_t first;
    double to;
    int64_t count;
  };
  std::vector<Entry> merged;
  for (uint32_t i : order) {
    const Result& r = results[i];
    if (!merged.empty()) {
      Entry& last = merged.back();
      const Result& l = results[last.first];
      if (l.Key.Instrument == r.Key.Instrument && l.Key.Interval == r.Key.Interval &&
          l.Key.Strategy == r.Key.Strategy && sameOutcome(l, r)) {
        last.to = r.Key.Threshold;
        ++last.count;
        continue;
      }
    }
    merged.push_back({i, r.Key.Threshold, 1});
  }
  std::erase_if(merged, [&](const Entry& e) { return results[e.first].Trades < minTrades; });

  const Names& instruments = store.instruments();
  const Names& intervals = store.intervals();
  const Names& strategies = store.strategies();
  const auto ranksAbove = [&](const Entry& x, const Entry& y) {
    const Result& a = results[x.first];
    const Result& b = results[y.first];
    if (a.RealizedROICents != b.RealizedROICents) return a.RealizedROICents > b.RealizedROICents;
    if (a.Trades != b.Trades) return a.Trades > b.Trades;
    if (a.Key.Instrument != b.Key.Instrument)
      return instruments[a.Key.Instrument] < instruments[b.Key.Instrument];
    if (a.Key.Interval != b.Key.Interval)
      return intervalBefore(intervals[a.Key.Interval], intervals[b.Key.Interval]);
    if (a.Key.Strategy != b.Key.Strategy)
      return strategies[a.Key.Strategy] < strategies[b.Key.Strategy];
    return a.Key.Threshold < b.Key.Threshold;
  };
  const auto keep =
      static_cast<std::size_t>(std::min<int64_t>(count, static_cast<int64_t>(merged.size())));
  std::partial_sort(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(keep),
                    merged.end(), ranksAbove);
  std::vector<TopResult> out;
  for (std::size_t k = 0; k < keep; ++k) {
    const Result& r = results[merged[k].first];
    out.push_back({instruments[r.Key.Instrument], intervals[r.Key.Interval],
                   strategies[r.Key.Strategy], r.Key.Threshold, merged[k].to, merged[k].count,
                   r.Candles, r.Trades, r.Wins, r.WinRate, r.RealizedROICents, r.MaxDrawdownCents});
  }
  return out;
}

}  // namespace brenvik::report
