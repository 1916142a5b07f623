#include "report/result_store.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

#include "report/run_time.h"

namespace brenvik::report {
namespace {

constexpr std::size_t kFirstSlots = 1024;  // a power of two
// Beyond this magnitude a figure's cents no longer fit a double exactly.
constexpr double kMaxCentsFigure = 9e13;

bool addsUp(int64_t& sum, int64_t value) { return !__builtin_add_overflow(sum, value, &sum); }
int64_t magnitude(int64_t v) { return v == INT64_MIN ? INT64_MAX : (v < 0 ? -v : v); }

std::size_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

std::size_t hashKey(const ResultKey& k) {
  const uint64_t names = (uint64_t{k.Instrument} << 32) ^ (uint64_t{k.Interval} << 16) ^
                         (uint64_t{k.Strategy} << 48) ^ k.Strategy;
  return mix(names ^ std::bit_cast<uint64_t>(k.Threshold) * 0x9E3779B97F4A7C15ULL);
}

uint64_t pair(uint32_t a, uint32_t b) { return (uint64_t{a} << 32) | b; }

// A two-decimal figure as integer cents, or nothing when it is too large for exact cents.
std::optional<int64_t> toCents(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kMaxCentsFigure) return std::nullopt;
  return std::llround(value * 100);
}

}  // namespace

uint32_t Names::id(std::string_view name) {
  if (last_ != kNone && names_[last_] == name) return last_;
  if (auto it = ids_.find(name); it != ids_.end()) return last_ = it->second;
  const auto id = static_cast<uint32_t>(names_.size());
  names_.emplace_back(name);
  ids_.emplace(names_.back(), id);
  return last_ = id;
}

uint32_t Names::find(std::string_view name) const {
  const auto it = ids_.find(name);
  return it == ids_.end() ? kNone : it->second;
}

bool Download::failedLast(const ResultStore& store) const {
  return Failed != kNone && (Succeeded == kNone || store.newer(Failed, Succeeded));
}

std::size_t ResultStore::CellHash::operator()(const CellKey& c) const {
  return mix((uint64_t{c.Strategy} << 32 | c.Interval) ^
             std::bit_cast<uint64_t>(c.Threshold) * 0x9E3779B97F4A7C15ULL);
}

ResultStore::ResultStore(bool keepAll) : keepAll_(keepAll) {}

void ResultStore::beginFile(std::string path) {
  files_.push_back(InputFile{.Path = std::move(path)});
}

void ResultStore::addLine() {
  ++lines_;
  if (!files_.empty()) ++files_.back().Lines;
}

void ResultStore::addMalformed() {
  ++malformed_;
  if (!files_.empty()) ++files_.back().Malformed;
}

bool ResultStore::newer(uint32_t run, uint32_t than) const {
  const Run& a = runs_[run];
  const Run& b = runs_[than];
  if (a.Instant && b.Instant) return *a.Instant > *b.Instant;
  if (a.Instant.has_value() != b.Instant.has_value()) return a.Instant.has_value();
  return a.RunAt > b.RunAt;
}

std::string ResultStore::runText(uint32_t run) const {
  return runs_[run].RunAt + " " + runs_[run].Host;
}

uint32_t ResultStore::runOf(const Row& row) {
  if (lastRun_ != kNone && runs_[lastRun_].RunAt == row.RunAt && runs_[lastRun_].Host == row.Host) {
    return lastRun_;
  }
  std::string id(row.RunAt);
  id.push_back('\0');
  id.append(row.Host);
  auto [it, added] = runIds_.try_emplace(std::move(id), static_cast<uint32_t>(runs_.size()));
  if (added) {
    runs_.push_back(Run{std::string(row.RunAt), std::string(row.Host), runInstant(row.RunAt)});
    countedInRun_.emplace_back();
  }
  return lastRun_ = it->second;
}

const ResultKey& ResultStore::keyAt(uint32_t number) const {
  return keepAll_ ? keys_[number] : results_[number].Key;
}

uint32_t ResultStore::keyOf(const Result& copy, bool& added) {
  if (slots_.empty()) slots_.assign(kFirstSlots, 0);
  std::size_t mask = slots_.size() - 1;
  std::size_t i = hashKey(copy.Key) & mask;
  added = false;
  while (slots_[i] != 0) {
    if (keyAt(slots_[i] - 1) == copy.Key) return slots_[i] - 1;
    i = (i + 1) & mask;
  }
  added = true;
  const uint32_t number = keyCount_++;
  if (keepAll_) {
    keys_.push_back(copy.Key);
  } else {
    results_.push_back(copy);
  }
  slots_[i] = number + 1;
  if (std::size_t{keyCount_} * 2 > slots_.size()) {
    std::vector<uint32_t> grown(slots_.size() * 2, 0);
    mask = grown.size() - 1;
    for (uint32_t n = 0; n < keyCount_; ++n) {
      std::size_t j = hashKey(keyAt(n)) & mask;
      while (grown[j] != 0) j = (j + 1) & mask;
      grown[j] = n + 1;
    }
    slots_.swap(grown);
  }
  return number;
}

void ResultStore::finish() {
  std::vector<uint32_t>().swap(slots_);
  std::vector<ResultKey>().swap(keys_);
  std::vector<std::vector<uint64_t>>().swap(countedInRun_);
  std::unordered_map<uint64_t, uint32_t>().swap(downloadIds_);
  std::unordered_map<uint64_t, uint32_t>().swap(replacementIds_);
  std::unordered_map<uint64_t, uint32_t>().swap(runCellIds_);
  std::sort(results_.begin(), results_.end(), [](const Result& a, const Result& b) {
    const ResultKey& x = a.Key;
    const ResultKey& y = b.Key;
    return std::tie(x.Instrument, x.Interval, x.Strategy, x.Threshold) <
           std::tie(y.Instrument, y.Interval, y.Strategy, y.Threshold);
  });
}

void ResultStore::countDownload(uint32_t instrument, uint32_t interval, uint32_t run,
                                uint32_t error) {
  auto [it, added] = downloadIds_.try_emplace(pair(instrument, interval),
                                              static_cast<uint32_t>(downloads_.size()));
  if (added) downloads_.push_back(Download{.Instrument = instrument, .Interval = interval});
  Download& d = downloads_[it->second];
  if (error == kNone) {
    if (d.Succeeded == kNone || newer(run, d.Succeeded)) d.Succeeded = run;
  } else if (d.Failed == kNone || newer(run, d.Failed)) {
    d.Failed = run;
    d.Error = error;
  }
}

void ResultStore::countReplacement(uint32_t kept, uint32_t leftOut) {
  auto [it, added] =
      replacementIds_.try_emplace(pair(kept, leftOut), static_cast<uint32_t>(replacements_.size()));
  if (added) replacements_.push_back(Replacement{kept, leftOut, 0});
  ++replacements_[it->second].Results;
}

void ResultStore::countInRun(uint32_t key, const Result& copy) {
  std::vector<uint64_t>& counted = countedInRun_[copy.Run];
  if (counted.size() <= key / 64) counted.resize(key / 64 + 1 + counted.size() / 2, 0);
  const uint64_t bit = uint64_t{1} << (key % 64);
  if (counted[key / 64] & bit) return;  // this run's copy was read before
  counted[key / 64] |= bit;
  const CellKey cell{copy.Key.Strategy, copy.Key.Interval, copy.Key.Threshold};
  auto [c, newCell] = cellIds_.try_emplace(cell, static_cast<uint32_t>(cellIds_.size()));
  auto [it, added] =
      runCellIds_.try_emplace(pair(copy.Run, c->second), static_cast<uint32_t>(runCells_.size()));
  if (added) runCells_.push_back(RunCell{.Run = copy.Run, .Cell = cell});
  ++runCells_[it->second].Instruments;
  runCells_[it->second].Trades += copy.Trades;
  runCells_[it->second].ROICents += copy.RealizedROICents;
}

std::expected<void, std::string> ResultStore::add(const Row& row) {
  const Metrics& m = row.metrics;
  const std::optional<int64_t> roi = toCents(m.RealizedROI);
  const std::optional<int64_t> drawdown = toCents(m.MaxDrawdown);
  if (!roi) return std::unexpected("\"metrics.realized_roi_pct\" is out of range");
  if (!drawdown) return std::unexpected("\"metrics.max_drawdown_pct\" is out of range");
  {
    int64_t candles = sumCandles_, trades = sumTrades_, wins = sumWins_, losses = sumLosses_;
    int64_t roiSum = sumAbsROICents_, drawdownSum = sumAbsDrawdownCents_;
    if (!addsUp(candles, row.Candles) || !addsUp(trades, m.Trades) || !addsUp(wins, m.Wins) ||
        !addsUp(losses, m.Losses) || !addsUp(roiSum, magnitude(*roi)) ||
        !addsUp(drawdownSum, magnitude(*drawdown))) {
      return std::unexpected("counts too large to add up");
    }
    sumCandles_ = candles, sumTrades_ = trades, sumWins_ = wins, sumLosses_ = losses;
    sumAbsROICents_ = roiSum, sumAbsDrawdownCents_ = drawdownSum;
  }
  if (files_.empty()) beginFile("");
  InputFile& file = files_.back();
  const uint32_t run = runOf(row);
  const uint32_t instrument = instruments_.id(row.InstID);
  const uint32_t interval = intervals_.id(row.Interval);
  const bool failed = !row.Error.empty();
  ++(failed ? errorRows_ : resultRows_);
  ++(failed ? file.Errors : file.Results);
  const uint64_t download = pair(instrument, interval);
  if (download != file.LastDownload || run != file.LastRun || failed) {
    file.Instruments.insert(instrument);
    file.Downloads.insert(download);
    file.LastDownload = download;
    file.LastRun = run;
    if (file.Runs.empty() || file.Runs.back() != run) {
      if (std::find(file.Runs.begin(), file.Runs.end(), run) == file.Runs.end()) {
        file.Runs.push_back(run);
      }
    }
    countDownload(instrument, interval, run, failed ? errorTexts_.id(row.Error) : kNone);
  }
  if (failed) return {};

  const Result copy{
      .Key = {instrument, interval, strategies_.id(row.Strategy),
              row.Threshold == 0 ? 0.0 : row.Threshold},
      .Run = run,
      .Candles = row.Candles,
      .Trades = m.Trades,
      .Wins = m.Wins,
      .RealizedROICents = *roi,
      .MaxDrawdownCents = *drawdown,
  };
  bool added = false;
  const uint32_t key = keyOf(copy, added);
  countInRun(key, copy);
  if (keepAll_) {
    results_.push_back(copy);
    return {};
  }
  if (added) return {};
  Result& counted = results_[key];
  ++duplicateRows_;
  if (newer(copy.Run, counted.Run)) {
    countReplacement(copy.Run, counted.Run);
    counted = copy;
  } else {
    countReplacement(counted.Run, copy.Run);
  }
  return {};
}

}  // namespace brenvik::report
