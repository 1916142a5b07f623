// The totals that the report is made of, added up row by row as the files are read: the grid
// of strategy, interval and threshold, the best results, the failed downloads and the runs.
// Nothing of a row is kept beyond its share of these totals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "report/row_record.h"

namespace brenvik::report {

// Orders interval names by the length of the bar ("1m" < "15m" < "1h" < "2h"); names that
// are not a count followed by m, h, d or w come after those that are, by their text.
bool intervalBefore(std::string_view a, std::string_view b);

// One strategy at one interval and threshold, over every instrument simulated there.
struct GridCell {
  std::string Strategy{};
  std::string Interval{};
  double Threshold = 0;
  int64_t Instruments = 0;  // result rows: one per instrument simulated
  int64_t Trades = 0;
  int64_t Wins = 0;
  int64_t RealizedROICents = 0;
  int64_t MaxDrawdownCents = 0;

  double winRate() const;  // wins over trades; 0 without trades
  double totalROI() const;
  double meanROI() const;
  double meanMaxDrawdown() const;
};

// One result row, kept while it ranks among the best.
struct TopResult {
  std::string InstID{};
  std::string Interval{};
  std::string Strategy{};
  double Threshold = 0;
  int64_t Candles = 0;
  int64_t Trades = 0;
  int64_t Wins = 0;
  double WinRate = 0;
  int64_t RealizedROICents = 0;
  int64_t MaxDrawdownCents = 0;
};

// The failed downloads that share one error text.
struct FailureGroup {
  std::string Error{};
  int64_t Downloads = 0;
  std::unordered_set<std::string> Instruments{};
  std::vector<std::string> Intervals{};  // each once, in interval order
};

// One run time stamp and host, as the rows carry them.
struct RunStamp {
  std::string RunAt{};
  std::string Host{};
  int64_t Results = 0;
  int64_t Errors = 0;
  std::vector<std::string> Files{};  // each once, by name
};

struct TallyOptions {
  int64_t TopCount = 10;  // how many results to keep
  int64_t MinTrades = 3;  // a result needs at least this many trades to rank
};

class Tally {
 public:
  explicit Tally(TallyOptions options);

  // Rows added after this come from `file`.
  void beginFile(std::string file);
  void addRow(const RowRecord& row);
  void addLine() { ++lines_; }
  void addMalformed() { ++malformed_; }

  int64_t files() const { return static_cast<int64_t>(files_.size()); }
  int64_t lines() const { return lines_; }
  int64_t results() const { return results_; }
  int64_t errors() const { return errors_; }
  int64_t malformed() const { return malformed_; }
  int64_t instruments() const { return static_cast<int64_t>(instruments_.size()); }
  const TallyOptions& options() const { return options_; }

  // By strategy, then interval order, then threshold.
  std::vector<GridCell> grid() const;
  // Best first: higher ROI, then more trades, then instrument, interval, strategy, threshold.
  std::vector<TopResult> top() const;
  // Most downloads first, then by error text.
  std::vector<FailureGroup> failures() const;
  // By time stamp, then host.
  std::vector<RunStamp> runs() const;

 private:
  void addResult(const RowRecord& row);
  void addError(const RowRecord& row);
  void addToRun(const RowRecord& row);

  TallyOptions options_;
  std::vector<std::string> files_;
  int64_t lines_ = 0;
  int64_t results_ = 0;
  int64_t errors_ = 0;
  int64_t malformed_ = 0;

  std::unordered_set<std::string> instruments_;
  std::string lastInstrument_;  // consecutive rows mostly share one: skips the set lookup

  std::vector<GridCell> cells_;
  std::unordered_map<std::string, std::size_t> cellIndex_;
  std::string cellKey_;  // reused for every lookup

  std::vector<TopResult> top_;  // a heap whose front ranks lowest

  std::vector<FailureGroup> failures_;
  std::unordered_map<std::string, std::size_t> failureIndex_;

  std::vector<RunStamp> runs_;
  std::size_t lastRun_ = SIZE_MAX;
  std::size_t lastRunFile_ = SIZE_MAX;
};

}  // namespace brenvik::report
