// The totals that the report is made of. Rows are read into a compact store keyed by what a
// result is of (instrument, interval, strategy, threshold), so that a result met in more than
// one input is seen as such; the grid, the best results, the failures, the per-file counts
// and the per-instrument view are all made from that store.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "report/decimal.h"
#include "report/row_record.h"

namespace brenvik::report {

// Orders interval names by the length of the bar ("1m" < "15m" < "1h" < "2h"); names that
// are not a count followed by m, h, d, w or M (or whose bar length does not fit 64 bits)
// come after those that are, by their text.
bool intervalBefore(std::string_view a, std::string_view b);

// Places to which the report rounds the ratios it computes.
constexpr int kRatioPlaces = 4;

// One strategy at one interval and threshold, over every instrument simulated there.
struct GridCell {
  std::string Strategy{};
  std::string Interval{};
  double Threshold = 0;
  int64_t Instruments = 0;  // result rows counted: one per instrument simulated
  int64_t Trades = 0;
  int64_t Wins = 0;
  int64_t RealizedROICents = 0;
  int64_t MaxDrawdownCents = 0;
  int64_t Positive = 0;                  // instruments whose realized ROI is above 0
  Fixed MedianROI{};                     // across instruments
  std::optional<Fixed> StandardError{};  // of the mean ROI across instruments; 2 or more needed
  bool TooFew = false;                   // fewer trades than the report's minimum

  Fixed winRate() const;  // wins over trades; 0 without trades
  Fixed totalROI() const { return cents(RealizedROICents); }
  Fixed meanROI() const;
  Fixed meanMaxDrawdown() const;
  Fixed positiveShare() const;
};

// One result, or several results of one instrument, interval and strategy at neighbouring
// thresholds that came out identical: thresholds ThresholdFrom to ThresholdTo.
struct TopResult {
  std::string InstID{};
  std::string Interval{};
  std::string Strategy{};
  double ThresholdFrom = 0;
  double ThresholdTo = 0;
  int64_t Thresholds = 1;  // how many thresholds the entry stands for
  int64_t Candles = 0;
  int64_t Trades = 0;
  int64_t Wins = 0;
  double WinRate = 0;
  int64_t RealizedROICents = 0;
  int64_t MaxDrawdownCents = 0;
};

// The failed downloads of one kind: their error texts with the instrument and the interval
// taken out.
struct FailureGroup {
  std::string Error{};
  int64_t Downloads = 0;
  int64_t Instruments = 0;
  std::vector<std::string> Intervals{};  // each once, in interval order
  std::vector<std::string> Pairs{};      // "INSTRUMENT INTERVAL", by instrument then interval
};

// One input file and what it held.
struct FileSummary {
  std::string File{};
  std::vector<std::string> RunAts{};  // each once, by time
  std::vector<std::string> Hosts{};   // each once, by name
  int64_t Lines = 0;
  int64_t Results = 0;
  int64_t Errors = 0;
  int64_t Malformed = 0;
  int64_t Instruments = 0;
  int64_t Downloads = 0;  // distinct instrument and interval pairs, failed ones included
};

// A result met more than once across the inputs, and where.
struct Duplicate {
  std::string InstID{};
  std::string Interval{};
  std::string Strategy{};
  double Threshold = 0;
  std::vector<std::string> Sources{};  // "FILE (RUN_AT HOST)", in reading order
  std::string Kept{};                  // the source counted; empty when every copy is
};

// Instruments by intervals for one strategy and threshold.
struct InstrumentView {
  std::string Strategy{};
  double Threshold = 0;
  std::vector<std::string> Intervals{};  // in interval order
  struct Entry {
    int64_t ROICents = 0;
    int64_t Trades = 0;
    int64_t Results = 0;  // more than one only with every copy kept
  };
  struct Row {
    std::string InstID{};
    int64_t TotalROICents = 0;
    int64_t Trades = 0;
    std::vector<std::optional<Entry>> ByInterval{};  // one per interval
  };
  std::vector<Row> Rows{};  // highest total ROI first, then by instrument
};

struct TallyOptions {
  int64_t TopCount = 10;  // how many results to keep
  int64_t MinTrades = 3;  // fewer trades than this are too few to rank or to colour
  bool KeepAll = false;   // count every copy of a duplicated result
};

class Tally {
 public:
  explicit Tally(TallyOptions options);

  // Lines and rows added after this come from `file`.
  void beginFile(std::string file);
  void addLine();
  void addMalformed();
  // Fails, and adds nothing, when the row's counts would overflow the report's sums.
  std::expected<void, std::string> addRow(const RowRecord& row);

  int64_t files() const { return static_cast<int64_t>(files_.size()); }
  int64_t lines() const { return lines_; }
  int64_t results() const { return results_; }
  int64_t errors() const { return errors_; }
  int64_t malformed() const { return malformed_; }
  int64_t instruments() const { return static_cast<int64_t>(instrumentNames_.size()); }
  int64_t runCount() const { return static_cast<int64_t>(runs_.size()); }
  // Rows left out because a newer copy of the same result was read (0 when keeping all).
  int64_t duplicateRows() const { return duplicateRows_; }
  const TallyOptions& options() const { return options_; }

  // By strategy, then interval order, then threshold.
  std::vector<GridCell> grid() const;
  // Best first: higher ROI, then more trades, then instrument, interval, strategy, threshold.
  std::vector<TopResult> top() const;
  // Most downloads first, then by error text.
  std::vector<FailureGroup> failures() const;
  // By file name, so that the order of the inputs does not matter.
  std::vector<FileSummary> fileSummaries() const;
  // By instrument, interval, strategy and threshold.
  std::vector<Duplicate> duplicates() const;
  // The best cell's strategy and threshold when none is given: the highest mean ROI among
  // cells with enough trades (among all cells when none has).
  InstrumentView instrumentView(const std::vector<GridCell>& grid,
                                const std::optional<std::string>& strategy,
                                const std::optional<double>& threshold) const;

 private:
  struct ResultKey {
    uint32_t Instrument = 0;
    uint32_t Interval = 0;
    uint32_t Strategy = 0;
    double Threshold = 0;
    bool operator==(const ResultKey&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const ResultKey& k) const;
  };
  struct Stored {
    ResultKey Key{};
    uint32_t File = 0;
    uint32_t Run = 0;
    uint32_t Error = 0;  // kNoError, or an index into errorTexts_
    int64_t Candles = 0;
    int64_t Trades = 0;
    int64_t Wins = 0;
    double WinRate = 0;
    int64_t RealizedROICents = 0;
    int64_t MaxDrawdownCents = 0;
  };
  struct Run {
    std::string RunAt;
    std::string Host;
    std::optional<int64_t> Instant;  // seconds since the epoch, when run_at reads as one
  };
  struct FileCounts {
    int64_t Lines = 0, Results = 0, Errors = 0, Malformed = 0;
    std::unordered_set<uint32_t> Instruments;
    std::unordered_set<uint64_t> Downloads;
    uint64_t LastDownload = UINT64_MAX;  // rows of one download come together
    std::vector<uint32_t> Runs;
  };
  // Text interned as small numbers: rows repeat a few names many times.
  class Names {
   public:
    uint32_t id(std::string_view name);
    const std::string& operator[](uint32_t id) const { return names_[id]; }
    std::size_t size() const { return names_.size(); }

   private:
    struct Hash {
      using is_transparent = void;
      std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> names_;
    std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> ids_;
    uint32_t last_ = UINT32_MAX;  // consecutive rows mostly repeat a name: skips the lookup
  };

  uint32_t runOf(const RowRecord& row);
  bool newer(uint32_t run, uint32_t than) const;
  std::string sourceText(uint32_t file, uint32_t run) const;
  bool storedRanksAbove(const Stored& a, const Stored& b) const;

  TallyOptions options_;
  std::vector<std::string> files_;
  std::vector<FileCounts> fileCounts_;
  int64_t lines_ = 0;
  int64_t results_ = 0;
  int64_t errors_ = 0;
  int64_t malformed_ = 0;
  int64_t duplicateRows_ = 0;

  // Sums over every row accepted: while they fit, so does any sum over a part of the rows.
  int64_t sumCandles_ = 0, sumTrades_ = 0, sumWins_ = 0, sumLosses_ = 0;
  int64_t sumAbsROICents_ = 0, sumAbsDrawdownCents_ = 0;

  Names instrumentNames_, intervalNames_, strategyNames_, errorTexts_;
  std::vector<Run> runs_;
  uint32_t lastRun_ = UINT32_MAX;

  std::vector<Stored> rows_;  // the rows counted
  // Where each key's first counted row is: open addressing over row numbers, so that a row
  // costs no allocation of its own. Each slot holds a row number + 1; 0 is empty.
  std::vector<uint32_t> slots_;
  std::size_t slotsUsed_ = 0;
  std::size_t probe(const ResultKey& key) const;  // the key's slot, or the empty one it takes
  void growSlots();
  std::unordered_map<ResultKey, std::vector<std::pair<uint32_t, uint32_t>>, KeyHash> copies_;
};

}  // namespace brenvik::report
