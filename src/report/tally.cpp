#include "report/tally.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "ascii.h"

namespace brenvik::report {
namespace {

constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kMinutesPerDay = 24 * kMinutesPerHour;
constexpr int64_t kMinutesPerWeek = 7 * kMinutesPerDay;
constexpr int64_t kMinutesPerMonth = 30 * kMinutesPerDay;
constexpr uint32_t kNoError = UINT32_MAX;
constexpr std::size_t kFirstSlots = 1024;  // a power of two
constexpr const char* kInstrumentMark = "{inst_id}";
constexpr const char* kIntervalMark = "{interval}";

// The bar length of an interval name in minutes; nothing for a name of another form or one
// whose length does not fit.
std::optional<int64_t> intervalMinutes(std::string_view name) {
  int64_t count = 0;
  const char* end = name.data() + name.size();
  auto [unit, ec] = std::from_chars(name.data(), end, count);
  if (ec != std::errc() || unit + 1 != end || count <= 0) return std::nullopt;
  int64_t scale = 0;
  switch (*unit) {
    case 'm':
      scale = 1;
      break;
    case 'h':
    case 'H':
      scale = kMinutesPerHour;
      break;
    case 'd':
    case 'D':
      scale = kMinutesPerDay;
      break;
    case 'w':
    case 'W':
      scale = kMinutesPerWeek;
      break;
    case 'M':
      scale = kMinutesPerMonth;
      break;
    default:
      return std::nullopt;
  }
  int64_t minutes = 0;
  if (__builtin_mul_overflow(count, scale, &minutes)) return std::nullopt;
  return minutes;
}

bool addsUp(int64_t& sum, int64_t value) { return !__builtin_add_overflow(sum, value, &sum); }

int64_t magnitude(int64_t v) { return v == INT64_MIN ? INT64_MAX : (v < 0 ? -v : v); }

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A run time stamp as the sweep writes it ("2025-03-01T10:00:00+01:00", or with Z) in seconds
// since the epoch; nothing for any other text.
std::optional<int64_t> runInstant(std::string_view s) {
  int year, month, day, hour, minute, second;
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
      !digits(s, 0, 4, year) || !digits(s, 5, 2, month) || !digits(s, 8, 2, day) ||
      !digits(s, 11, 2, hour) || !digits(s, 14, 2, minute) || !digits(s, 17, 2, second) ||
      month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  int64_t offset = 0;
  const std::string_view zone = s.substr(19);
  int oh, om;
  if (zone == "Z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
             digits(zone, 1, 2, oh) && digits(zone, 4, 2, om)) {
    offset = (zone[0] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

// Every occurrence of `what` in `text` that stands alone (not inside a longer word) replaced.
void replaceWord(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) {
    const std::size_t end = at + what.size();
    const bool alone = (at == 0 || !isAsciiAlnum(text[at - 1])) &&
                       (end == text.size() || !isAsciiAlnum(text[end]));
    if (alone) {
      text.replace(at, what.size(), with);
      at += with.size();
    } else {
      at = end;
    }
  }
}

Fixed median(std::vector<int64_t>& values) {
  if (values.empty()) return cents(0);
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const int64_t upper = values[mid];
  if (values.size() % 2 == 1) return cents(upper);
  const int64_t lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  // Sums of cents fit (the tally checks them), so the two add up without overflow.
  return ratio(lower + upper, 2, 2, 3);
}

// The standard error of the mean: the sample standard deviation (n - 1) over the root of n.
std::optional<Fixed> standardError(const std::vector<int64_t>& values) {
  if (values.size() < 2) return std::nullopt;
  const double n = static_cast<double>(values.size());
  double sum = 0;
  for (int64_t v : values) sum += static_cast<double>(v) / 100;
  const double mean = sum / n;
  double squares = 0;
  for (int64_t v : values) {
    const double d = static_cast<double>(v) / 100 - mean;
    squares += d * d;
  }
  const double se = std::sqrt(squares / (n - 1) / n);
  return Fixed{std::llround(se * 1e4), kRatioPlaces};
}

}  // namespace

bool intervalBefore(std::string_view a, std::string_view b) {
  const std::optional<int64_t> ma = intervalMinutes(a);
  const std::optional<int64_t> mb = intervalMinutes(b);
  if (ma && mb && *ma != *mb) return *ma < *mb;
  if (ma.has_value() != mb.has_value()) return ma.has_value();
  return a < b;
}

Fixed GridCell::winRate() const { return ratio(Wins, Trades, 0, kRatioPlaces); }
Fixed GridCell::meanROI() const { return ratio(RealizedROICents, Instruments, 2, kRatioPlaces); }
Fixed GridCell::meanMaxDrawdown() const {
  return ratio(MaxDrawdownCents, Instruments, 2, kRatioPlaces);
}
Fixed GridCell::positiveShare() const { return ratio(Positive, Instruments, 0, kRatioPlaces); }

std::size_t Tally::KeyHash::operator()(const ResultKey& k) const {
  auto mix = [](uint64_t x) {  // splitmix64's finaliser
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  };
  const double t = k.Threshold == 0 ? 0.0 : k.Threshold;  // 0 and -0 are one threshold
  uint64_t bits = 0;
  std::memcpy(&bits, &t, sizeof bits);
  return mix((uint64_t{k.Instrument} << 32) ^ (uint64_t{k.Interval} << 16) ^ k.Strategy) ^
         mix(bits + 0x9e3779b97f4a7c15ULL);
}

std::size_t Tally::probe(const ResultKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = KeyHash{}(key)&mask;; i = (i + 1) & mask) {
    if (slots_[i] == 0 || rows_[slots_[i] - 1].Key == key) return i;
  }
}

// Doubles the table once it is half full, so that probes stay short.
void Tally::growSlots() {
  std::vector<uint32_t> old(std::max<std::size_t>(kFirstSlots, slots_.size() * 2), 0);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (uint32_t row : old) {
    if (row == 0) continue;
    std::size_t i = KeyHash{}(rows_[row - 1].Key) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = row;
  }
}

uint32_t Tally::Names::id(std::string_view name) {
  if (last_ != UINT32_MAX && names_[last_] == name) return last_;
  if (auto it = ids_.find(name); it != ids_.end()) return last_ = it->second;
  const auto id = static_cast<uint32_t>(names_.size());
  names_.emplace_back(name);
  ids_.emplace(names_.back(), id);
  return last_ = id;
}

Tally::Tally(TallyOptions options) : options_(options) {}

void Tally::beginFile(std::string file) {
  files_.push_back(std::move(file));
  fileCounts_.emplace_back();
}

void Tally::addLine() {
  ++lines_;
  if (!fileCounts_.empty()) ++fileCounts_.back().Lines;
}

void Tally::addMalformed() {
  ++malformed_;
  if (!fileCounts_.empty()) ++fileCounts_.back().Malformed;
}

uint32_t Tally::runOf(const RowRecord& row) {
  if (lastRun_ != UINT32_MAX && runs_[lastRun_].RunAt == row.RunAt &&
      runs_[lastRun_].Host == row.Host) {
    return lastRun_;
  }
  auto it = std::find_if(runs_.begin(), runs_.end(),
                         [&](const Run& r) { return r.RunAt == row.RunAt && r.Host == row.Host; });
  if (it == runs_.end())
    it = runs_.insert(runs_.end(), Run{row.RunAt, row.Host, runInstant(row.RunAt)});
  lastRun_ = static_cast<uint32_t>(it - runs_.begin());
  return lastRun_;
}

// Time stamps that read as instants compare as such; others by their text, after those.
bool Tally::newer(uint32_t run, uint32_t than) const {
  const Run& a = runs_[run];
  const Run& b = runs_[than];
  if (a.Instant && b.Instant) return *a.Instant > *b.Instant;
  if (a.Instant.has_value() != b.Instant.has_value()) return a.Instant.has_value();
  return a.RunAt > b.RunAt;
}

std::expected<void, std::string> Tally::addRow(const RowRecord& row) {
  {
    int64_t candles = sumCandles_, trades = sumTrades_, wins = sumWins_, losses = sumLosses_;
    int64_t roi = sumAbsROICents_, drawdown = sumAbsDrawdownCents_;
    if (!addsUp(candles, row.Candles) || !addsUp(trades, row.Trades) || !addsUp(wins, row.Wins) ||
        !addsUp(losses, row.Losses) || !addsUp(roi, magnitude(row.RealizedROICents)) ||
        !addsUp(drawdown, magnitude(row.MaxDrawdownCents))) {
      return std::unexpected("counts too large to add up");
    }
    sumCandles_ = candles, sumTrades_ = trades, sumWins_ = wins, sumLosses_ = losses;
    sumAbsROICents_ = roi, sumAbsDrawdownCents_ = drawdown;
  }
  if (files_.empty()) beginFile("");
  const auto file = static_cast<uint32_t>(files_.size() - 1);
  FileCounts& counts = fileCounts_.back();

  Stored s;
  s.Key = {instrumentNames_.id(row.InstID), intervalNames_.id(row.Interval),
           strategyNames_.id(row.Strategy), row.Threshold == 0 ? 0.0 : row.Threshold};
  s.File = file;
  s.Run = runOf(row);
  s.Error = row.HasError ? errorTexts_.id(row.Error) : kNoError;
  s.Candles = row.Candles;
  s.Trades = row.Trades;
  s.Wins = row.Wins;
  s.WinRate = row.WinRate;
  s.RealizedROICents = row.RealizedROICents;
  s.MaxDrawdownCents = row.MaxDrawdownCents;

  ++(row.HasError ? errors_ : results_);
  ++(row.HasError ? counts.Errors : counts.Results);
  const uint64_t download = (uint64_t{s.Key.Instrument} << 32) | s.Key.Interval;
  if (download != counts.LastDownload) {
    counts.Instruments.insert(s.Key.Instrument);
    counts.Downloads.insert(download);
    counts.LastDownload = download;
  }
  if (std::find(counts.Runs.begin(), counts.Runs.end(), s.Run) == counts.Runs.end()) {
    counts.Runs.push_back(s.Run);
  }

  if (slots_.empty()) growSlots();
  uint32_t& slot = slots_[probe(s.Key)];
  if (slot == 0) {
    rows_.push_back(s);
    slot = static_cast<uint32_t>(rows_.size());
    if (++slotsUsed_ * 2 > slots_.size()) growSlots();
    return {};
  }
  Stored& first = rows_[slot - 1];
  auto& sources = copies_[s.Key];
  if (sources.empty()) sources.emplace_back(first.File, first.Run);
  sources.emplace_back(s.File, s.Run);
  if (options_.KeepAll) {
    rows_.push_back(s);
    return {};
  }
  ++duplicateRows_;
  if (newer(s.Run, first.Run)) first = s;
  return {};
}

std::string Tally::sourceText(uint32_t file, uint32_t run) const {
  return files_[file] + " (" + runs_[run].RunAt + " " + runs_[run].Host + ")";
}

std::vector<GridCell> Tally::grid() const {
  struct CellKey {
    uint32_t Strategy, Interval;
    double Threshold;
    bool operator<(const CellKey& o) const {
      return std::tie(Strategy, Interval, Threshold) <
             std::tie(o.Strategy, o.Interval, o.Threshold);
    }
  };
  std::map<CellKey, std::size_t> index;
  std::vector<GridCell> cells;
  std::vector<std::vector<int64_t>> rois;
  for (const Stored& s : rows_) {
    if (s.Error != kNoError) continue;
    auto [it, added] =
        index.try_emplace({s.Key.Strategy, s.Key.Interval, s.Key.Threshold}, cells.size());
    if (added) {
      cells.push_back(
          {strategyNames_[s.Key.Strategy], intervalNames_[s.Key.Interval], s.Key.Threshold});
      rois.emplace_back();
    }
    GridCell& c = cells[it->second];
    ++c.Instruments;
    c.Trades += s.Trades;
    c.Wins += s.Wins;
    c.RealizedROICents += s.RealizedROICents;
    c.MaxDrawdownCents += s.MaxDrawdownCents;
    c.Positive += s.RealizedROICents > 0;
    rois[it->second].push_back(s.RealizedROICents);
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i].MedianROI = median(rois[i]);
    cells[i].StandardError = standardError(rois[i]);
    cells[i].TooFew = cells[i].Trades < options_.MinTrades;
  }
  std::sort(cells.begin(), cells.end(), [](const GridCell& a, const GridCell& b) {
    if (a.Strategy != b.Strategy) return a.Strategy < b.Strategy;
    if (a.Interval != b.Interval) return intervalBefore(a.Interval, b.Interval);
    return a.Threshold < b.Threshold;
  });
  return cells;
}

bool Tally::storedRanksAbove(const Stored& a, const Stored& b) const {
  if (a.RealizedROICents != b.RealizedROICents) return a.RealizedROICents > b.RealizedROICents;
  if (a.Trades != b.Trades) return a.Trades > b.Trades;
  if (a.Key.Instrument != b.Key.Instrument)
    return instrumentNames_[a.Key.Instrument] < instrumentNames_[b.Key.Instrument];
  if (a.Key.Interval != b.Key.Interval)
    return intervalBefore(intervalNames_[a.Key.Interval], intervalNames_[b.Key.Interval]);
  if (a.Key.Strategy != b.Key.Strategy)
    return strategyNames_[a.Key.Strategy] < strategyNames_[b.Key.Strategy];
  return a.Key.Threshold < b.Key.Threshold;
}

std::vector<TopResult> Tally::top() const {
  if (options_.TopCount <= 0) return {};
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].Error == kNoError && rows_[i].Trades >= options_.MinTrades) order.push_back(i);
  }
  // Neighbouring thresholds of one instrument, interval and strategy with one outcome merge:
  // grouped by the names' numbers, which is all that grouping needs.
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const ResultKey& a = rows_[x].Key;
    const ResultKey& b = rows_[y].Key;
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
    const Stored& r = rows_[i];
    if (!merged.empty()) {
      Entry& last = merged.back();
      const Stored& l = rows_[last.first];
      if (l.Key.Instrument == r.Key.Instrument && l.Key.Interval == r.Key.Interval &&
          l.Key.Strategy == r.Key.Strategy && l.Candles == r.Candles && l.Trades == r.Trades &&
          l.Wins == r.Wins && l.WinRate == r.WinRate && l.RealizedROICents == r.RealizedROICents &&
          l.MaxDrawdownCents == r.MaxDrawdownCents) {
        last.to = r.Key.Threshold;
        ++last.count;
        continue;
      }
    }
    merged.push_back({i, r.Key.Threshold, 1});
  }
  const auto keep = static_cast<std::size_t>(
      std::min<int64_t>(options_.TopCount, static_cast<int64_t>(merged.size())));
  std::partial_sort(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(keep),
                    merged.end(), [&](const Entry& a, const Entry& b) {
                      return storedRanksAbove(rows_[a.first], rows_[b.first]);
                    });
  std::vector<TopResult> out;
  for (std::size_t k = 0; k < keep; ++k) {
    const Stored& s = rows_[merged[k].first];
    out.push_back({instrumentNames_[s.Key.Instrument], intervalNames_[s.Key.Interval],
                   strategyNames_[s.Key.Strategy], s.Key.Threshold, merged[k].to, merged[k].count,
                   s.Candles, s.Trades, s.Wins, s.WinRate, s.RealizedROICents, s.MaxDrawdownCents});
  }
  return out;
}

std::vector<FailureGroup> Tally::failures() const {
  std::map<std::string, FailureGroup> groups;
  std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> pairs;
  for (const Stored& s : rows_) {
    if (s.Error == kNoError) continue;
    const std::string& instrument = instrumentNames_[s.Key.Instrument];
    const std::string& interval = intervalNames_[s.Key.Interval];
    std::string kind = errorTexts_[s.Error];
    replaceWord(kind, instrument, kInstrumentMark);
    replaceWord(kind, interval, kIntervalMark);
    FailureGroup& g = groups[kind];
    g.Error = kind;
    ++g.Downloads;
    pairs[kind].emplace_back(s.Key.Instrument, s.Key.Interval);
  }
  std::vector<FailureGroup> out;
  for (auto& [kind, g] : groups) {
    auto& list = pairs[kind];
    std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
      const std::string& ia = instrumentNames_[a.first];
      const std::string& ib = instrumentNames_[b.first];
      if (ia != ib) return ia < ib;
      return intervalBefore(intervalNames_[a.second], intervalNames_[b.second]);
    });
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::unordered_set<uint32_t> instruments;
    for (const auto& [inst, interval] : list) {
      instruments.insert(inst);
      g.Pairs.push_back(instrumentNames_[inst] + " " + intervalNames_[interval]);
      const std::string& name = intervalNames_[interval];
      auto pos = std::lower_bound(
          g.Intervals.begin(), g.Intervals.end(), name,
          [](const std::string& a, const std::string& b) { return intervalBefore(a, b); });
      if (pos == g.Intervals.end() || *pos != name) g.Intervals.insert(pos, name);
    }
    g.Instruments = static_cast<int64_t>(instruments.size());
    out.push_back(std::move(g));
  }
  std::stable_sort(out.begin(), out.end(), [](const FailureGroup& a, const FailureGroup& b) {
    return a.Downloads > b.Downloads;
  });
  return out;
}

std::vector<FileSummary> Tally::fileSummaries() const {
  std::vector<FileSummary> out;
  for (std::size_t f = 0; f < files_.size(); ++f) {
    const FileCounts& c = fileCounts_[f];
    FileSummary s{files_[f]};
    std::vector<uint32_t> runs = c.Runs;
    std::sort(runs.begin(), runs.end(), [&](uint32_t a, uint32_t b) { return newer(b, a); });
    for (uint32_t r : runs) {
      if (std::find(s.RunAts.begin(), s.RunAts.end(), runs_[r].RunAt) == s.RunAts.end())
        s.RunAts.push_back(runs_[r].RunAt);
      if (std::find(s.Hosts.begin(), s.Hosts.end(), runs_[r].Host) == s.Hosts.end())
        s.Hosts.push_back(runs_[r].Host);
    }
    std::sort(s.Hosts.begin(), s.Hosts.end());
    s.Lines = c.Lines;
    s.Results = c.Results;
    s.Errors = c.Errors;
    s.Malformed = c.Malformed;
    s.Instruments = static_cast<int64_t>(c.Instruments.size());
    s.Downloads = static_cast<int64_t>(c.Downloads.size());
    out.push_back(std::move(s));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const FileSummary& a, const FileSummary& b) { return a.File < b.File; });
  return out;
}

std::vector<Duplicate> Tally::duplicates() const {
  std::vector<Duplicate> out;
  for (const auto& [key, sources] : copies_) {
    Duplicate d{instrumentNames_[key.Instrument], intervalNames_[key.Interval],
                strategyNames_[key.Strategy], key.Threshold};
    for (const auto& [file, run] : sources) d.Sources.push_back(sourceText(file, run));
    if (!options_.KeepAll) {
      const Stored& kept = rows_[slots_[probe(key)] - 1];
      d.Kept = sourceText(kept.File, kept.Run);
    }
    out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [](const Duplicate& a, const Duplicate& b) {
    if (a.InstID != b.InstID) return a.InstID < b.InstID;
    if (a.Interval != b.Interval) return intervalBefore(a.Interval, b.Interval);
    return std::tie(a.Strategy, a.Threshold) < std::tie(b.Strategy, b.Threshold);
  });
  return out;
}

InstrumentView Tally::instrumentView(const std::vector<GridCell>& grid,
                                     const std::optional<std::string>& strategy,
                                     const std::optional<double>& threshold) const {
  InstrumentView view;
  const GridCell* best = nullptr;
  for (const GridCell& c : grid) {
    if (strategy && c.Strategy != *strategy) continue;
    if (threshold && c.Threshold != *threshold) continue;
    const bool better =
        best == nullptr || (best->TooFew && !c.TooFew) ||
        (best->TooFew == c.TooFew && compareFixed(c.meanROI(), best->meanROI()) > 0);
    if (better) best = &c;
  }
  view.Strategy = strategy.value_or(best ? best->Strategy : "");
  view.Threshold = threshold.value_or(best ? best->Threshold : 0);
  if (best == nullptr) return view;

  std::map<uint32_t, std::size_t> rowOf;
  std::vector<uint32_t> intervals;
  for (const Stored& s : rows_) {
    if (s.Error != kNoError || strategyNames_[s.Key.Strategy] != view.Strategy ||
        s.Key.Threshold != view.Threshold) {
      continue;
    }
    if (std::find(intervals.begin(), intervals.end(), s.Key.Interval) == intervals.end())
      intervals.push_back(s.Key.Interval);
  }
  std::sort(intervals.begin(), intervals.end(), [&](uint32_t a, uint32_t b) {
    return intervalBefore(intervalNames_[a], intervalNames_[b]);
  });
  for (uint32_t i : intervals) view.Intervals.push_back(intervalNames_[i]);
  for (const Stored& s : rows_) {
    if (s.Error != kNoError || strategyNames_[s.Key.Strategy] != view.Strategy ||
        s.Key.Threshold != view.Threshold) {
      continue;
    }
    auto [it, added] = rowOf.try_emplace(s.Key.Instrument, view.Rows.size());
    if (added) {
      view.Rows.push_back({instrumentNames_[s.Key.Instrument]});
      view.Rows.back().ByInterval.resize(intervals.size());
    }
    InstrumentView::Row& row = view.Rows[it->second];
    const auto col = static_cast<std::size_t>(
        std::find(intervals.begin(), intervals.end(), s.Key.Interval) - intervals.begin());
    auto& entry = row.ByInterval[col];
    if (!entry) entry = InstrumentView::Entry{};
    entry->ROICents += s.RealizedROICents;
    entry->Trades += s.Trades;
    ++entry->Results;
    row.TotalROICents += s.RealizedROICents;
    row.Trades += s.Trades;
  }
  std::sort(view.Rows.begin(), view.Rows.end(),
            [](const InstrumentView::Row& a, const InstrumentView::Row& b) {
              if (a.TotalROICents != b.TotalROICents) return a.TotalROICents > b.TotalROICents;
              return a.InstID < b.InstID;
            });
  return view;
}

}  // namespace brenvik::report
