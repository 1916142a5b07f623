#include "report/tally.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <tuple>

namespace brenvik::report {
namespace {

constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kMinutesPerDay = 24 * kMinutesPerHour;
constexpr int64_t kMinutesPerWeek = 7 * kMinutesPerDay;
constexpr int64_t kMinutesPerMonth = 30 * kMinutesPerDay;

// The bar length of an interval name in minutes; nothing for a name of another form.
std::optional<int64_t> intervalMinutes(std::string_view name) {
  int64_t count = 0;
  const char* end = name.data() + name.size();
  auto [unit, ec] = std::from_chars(name.data(), end, count);
  if (ec != std::errc() || unit + 1 != end || count <= 0) return std::nullopt;
  switch (*unit) {
    case 'm':
      return count;
    case 'h':
    case 'H':
      return count * kMinutesPerHour;
    case 'd':
    case 'D':
      return count * kMinutesPerDay;
    case 'w':
    case 'W':
      return count * kMinutesPerWeek;
    case 'M':
      return count * kMinutesPerMonth;
    default:
      return std::nullopt;
  }
}

// What ranks a result among the best, as views so that a row can be ranked without a copy.
struct RankKey {
  int64_t roiCents;
  int64_t trades;
  std::string_view instID;
  std::string_view interval;
  std::string_view strategy;
  double threshold;
};

RankKey rankKey(const TopResult& r) {
  return {r.RealizedROICents, r.Trades, r.InstID, r.Interval, r.Strategy, r.Threshold};
}
RankKey rankKey(const RowRecord& r) {
  return {r.RealizedROICents, r.Trades, r.InstID, r.Interval, r.Strategy, r.Threshold};
}

bool ranksAbove(const RankKey& a, const RankKey& b) {
  if (a.roiCents != b.roiCents) return a.roiCents > b.roiCents;
  if (a.trades != b.trades) return a.trades > b.trades;
  if (a.instID != b.instID) return a.instID < b.instID;
  if (a.interval != b.interval) return intervalBefore(a.interval, b.interval);
  if (a.strategy != b.strategy) return a.strategy < b.strategy;
  return a.threshold < b.threshold;
}

// The heap keeps its lowest-ranked result at the front, ready to be pushed out.
bool heapOrder(const TopResult& a, const TopResult& b) {
  return ranksAbove(rankKey(a), rankKey(b));
}

double cents(int64_t c) { return static_cast<double>(c) / 100; }

}  // namespace

bool intervalBefore(std::string_view a, std::string_view b) {
  const std::optional<int64_t> ma = intervalMinutes(a);
  const std::optional<int64_t> mb = intervalMinutes(b);
  if (ma && mb && *ma != *mb) return *ma < *mb;
  if (ma.has_value() != mb.has_value()) return ma.has_value();
  return a < b;
}

double GridCell::winRate() const {
  return Trades == 0 ? 0 : static_cast<double>(Wins) / static_cast<double>(Trades);
}
double GridCell::totalROI() const { return cents(RealizedROICents); }
double GridCell::meanROI() const {
  return Instruments == 0 ? 0 : totalROI() / static_cast<double>(Instruments);
}
double GridCell::meanMaxDrawdown() const {
  return Instruments == 0 ? 0 : cents(MaxDrawdownCents) / static_cast<double>(Instruments);
}

Tally::Tally(TallyOptions options) : options_(options) {}

void Tally::beginFile(std::string file) { files_.push_back(std::move(file)); }

void Tally::addRow(const RowRecord& row) {
  if (row.InstID != lastInstrument_) {
    instruments_.insert(row.InstID);
    lastInstrument_ = row.InstID;
  }
  addToRun(row);
  if (row.HasError) {
    addError(row);
  } else {
    addResult(row);
  }
}

void Tally::addResult(const RowRecord& row) {
  ++results_;
  cellKey_.assign(row.Strategy).push_back('\x1f');
  cellKey_.append(row.Interval).push_back('\x1f');
  char bits[sizeof(double)];
  std::memcpy(bits, &row.Threshold, sizeof bits);
  cellKey_.append(bits, sizeof bits);
  auto [it, added] = cellIndex_.try_emplace(cellKey_, cells_.size());
  if (added) cells_.push_back({row.Strategy, row.Interval, row.Threshold});
  GridCell& cell = cells_[it->second];
  ++cell.Instruments;
  cell.Trades += row.Trades;
  cell.Wins += row.Wins;
  cell.RealizedROICents += row.RealizedROICents;
  cell.MaxDrawdownCents += row.MaxDrawdownCents;

  if (options_.TopCount <= 0 || row.Trades < options_.MinTrades) return;
  const bool full = top_.size() >= static_cast<std::size_t>(options_.TopCount);
  if (full && !ranksAbove(rankKey(row), rankKey(top_.front()))) return;
  if (full) {
    std::pop_heap(top_.begin(), top_.end(), heapOrder);
    top_.pop_back();
  }
  top_.push_back({row.InstID, row.Interval, row.Strategy, row.Threshold, row.Candles, row.Trades,
                  row.Wins, row.WinRate, row.RealizedROICents, row.MaxDrawdownCents});
  std::push_heap(top_.begin(), top_.end(), heapOrder);
}

void Tally::addError(const RowRecord& row) {
  ++errors_;
  auto [it, added] = failureIndex_.try_emplace(row.Error, failures_.size());
  if (added) failures_.push_back({row.Error});
  FailureGroup& group = failures_[it->second];
  ++group.Downloads;
  group.Instruments.insert(row.InstID);
  auto pos = std::lower_bound(
      group.Intervals.begin(), group.Intervals.end(), row.Interval,
      [](const std::string& a, const std::string& b) { return intervalBefore(a, b); });
  if (pos == group.Intervals.end() || *pos != row.Interval)
    group.Intervals.insert(pos, row.Interval);
}

void Tally::addToRun(const RowRecord& row) {
  const std::size_t file = files_.empty() ? 0 : files_.size() - 1;
  if (lastRun_ == SIZE_MAX || runs_[lastRun_].RunAt != row.RunAt ||
      runs_[lastRun_].Host != row.Host) {
    auto it = std::find_if(runs_.begin(), runs_.end(), [&](const RunStamp& r) {
      return r.RunAt == row.RunAt && r.Host == row.Host;
    });
    if (it == runs_.end()) it = runs_.insert(runs_.end(), RunStamp{row.RunAt, row.Host});
    lastRun_ = static_cast<std::size_t>(it - runs_.begin());
    lastRunFile_ = SIZE_MAX;
  }
  RunStamp& run = runs_[lastRun_];
  (row.HasError ? run.Errors : run.Results) += 1;
  if (lastRunFile_ != file && !files_.empty()) {
    if (std::find(run.Files.begin(), run.Files.end(), files_[file]) == run.Files.end()) {
      run.Files.push_back(files_[file]);
    }
    lastRunFile_ = file;
  }
}

std::vector<GridCell> Tally::grid() const {
  std::vector<GridCell> out = cells_;
  std::sort(out.begin(), out.end(), [](const GridCell& a, const GridCell& b) {
    if (a.Strategy != b.Strategy) return a.Strategy < b.Strategy;
    if (a.Interval != b.Interval) return intervalBefore(a.Interval, b.Interval);
    return a.Threshold < b.Threshold;
  });
  return out;
}

std::vector<TopResult> Tally::top() const {
  std::vector<TopResult> out = top_;
  std::sort(out.begin(), out.end(), heapOrder);
  return out;
}

std::vector<FailureGroup> Tally::failures() const {
  std::vector<FailureGroup> out = failures_;
  std::sort(out.begin(), out.end(), [](const FailureGroup& a, const FailureGroup& b) {
    return std::tie(b.Downloads, a.Error) < std::tie(a.Downloads, b.Error);
  });
  return out;
}

std::vector<RunStamp> Tally::runs() const {
  std::vector<RunStamp> out = runs_;
  std::sort(out.begin(), out.end(), [](const RunStamp& a, const RunStamp& b) {
    return std::tie(a.RunAt, a.Host) < std::tie(b.RunAt, b.Host);
  });
  for (RunStamp& r : out) std::sort(r.Files.begin(), r.Files.end());
  return out;
}

}  // namespace brenvik::report
