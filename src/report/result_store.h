// The results the report is made of. Rows are added one at a time; the store keeps one copy
// of each result (instrument, interval, strategy, threshold), the newest by run_at, and the
// newest outcome of each download (instrument, interval). What it keeps grows with the
// distinct results, downloads, runs and files, never with the rows read: a result met again
// costs a comparison. The tables are built from it by the functions in report/*_table.h.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rows/result_row.h"

namespace brenvik::report {

inline constexpr uint32_t kNone = UINT32_MAX;

// Text interned as small numbers: rows repeat a few names many times.
class Names {
 public:
  uint32_t id(std::string_view name);
  // kNone when the name was never met.
  uint32_t find(std::string_view name) const;
  const std::string& operator[](uint32_t id) const { return names_[id]; }
  std::size_t size() const { return names_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> ids_;
  uint32_t last_ = kNone;  // consecutive rows mostly repeat a name: skips the lookup
};

// What a result is of.
struct ResultKey {
  uint32_t Instrument = 0;
  uint32_t Interval = 0;
  uint32_t Strategy = 0;
  double Threshold = 0;  // never -0, so that equal thresholds are equal keys
  bool operator==(const ResultKey&) const = default;
};

// A grid cell: one strategy at one interval and threshold.
struct CellKey {
  uint32_t Strategy = 0;
  uint32_t Interval = 0;
  double Threshold = 0;
  bool operator==(const CellKey&) const = default;
};

// One copy of a result, as counted. ROI figures are whole hundredths (the sweep rounds them
// to two decimals), carried as integer cents: sums are then exact and do not depend on the
// order in which the files are read.
// Its win rate is not kept: the row reader checked that it is wins / trades to four places,
// which winRateOf() gives again.
struct Result {
  ResultKey Key{};
  uint32_t Run = 0;
  int64_t Candles = 0;
  int64_t Trades = 0;
  int64_t Wins = 0;
  int64_t RealizedROICents = 0;
  int64_t MaxDrawdownCents = 0;
};

// The newest outcome of one instrument at one interval, over every run read.
struct Download {
  uint32_t Instrument = 0;
  uint32_t Interval = 0;
  uint32_t Succeeded = kNone;  // the newest run whose download succeeded
  uint32_t Failed = kNone;     // the newest run whose download failed
  uint32_t Error = kNone;      // that failure's text, in errorTexts()
  // Whether the newest attempt failed; its older results, if any, still count.
  bool failedLast(const class ResultStore& store) const;
};

struct Run {
  std::string RunAt;
  std::string Host;
  std::optional<int64_t> Instant;  // seconds since the epoch, when run_at reads as one
};

struct InputFile {
  std::string Path;
  int64_t Lines = 0, Results = 0, Errors = 0, Malformed = 0;
  std::vector<uint32_t> Runs{};  // each once, in the order met
  std::unordered_set<uint32_t> Instruments{};
  std::unordered_set<uint64_t> Downloads{};
  // The rows of one download come together: they are counted once.
  uint64_t LastDownload = UINT64_MAX;
  uint32_t LastRun = kNone;
};

// Rows left out because a copy of the same result from a newer run was counted.
struct Replacement {
  uint32_t Kept = 0;     // the run whose copies were counted
  uint32_t LeftOut = 0;  // the run whose copies were not; the same run for a file read twice
  int64_t Results = 0;
};

// The sums of one run's own copies in one grid cell: the history's figures.
struct RunCell {
  uint32_t Run = 0;
  CellKey Cell{};
  int64_t Instruments = 0;
  int64_t Trades = 0;
  int64_t ROICents = 0;
};

class ResultStore {
 public:
  // With keepAll every copy of a result counts, and the store grows with the rows.
  explicit ResultStore(bool keepAll);

  // Lines and rows added after this come from `path`.
  void beginFile(std::string path);
  void addLine();
  void addMalformed();
  // Fails, and adds nothing, when the row's figures do not fit the report's exact sums.
  std::expected<void, std::string> add(const Row& row);
  // After the last row: lets go of what only adding needed, and orders the results by
  // instrument, interval, strategy and threshold (by the names' numbers), whatever the order
  // of the files.
  void finish();

  bool keepAll() const { return keepAll_; }
  int64_t lines() const { return lines_; }
  int64_t resultRows() const { return resultRows_; }
  int64_t errorRows() const { return errorRows_; }
  int64_t malformed() const { return malformed_; }
  // Result rows left out because a copy of the same result from a newer run counts.
  int64_t duplicateRows() const { return duplicateRows_; }

  const Names& instruments() const { return instruments_; }
  const Names& intervals() const { return intervals_; }
  const Names& strategies() const { return strategies_; }
  const Names& errorTexts() const { return errorTexts_; }
  std::span<const Run> runs() const { return runs_; }
  std::span<const InputFile> files() const { return files_; }
  // The copies counted: the newest of each result, or every copy with keepAll.
  const std::deque<Result>& results() const { return results_; }
  std::span<const Download> downloads() const { return downloads_; }
  std::span<const Replacement> replacements() const { return replacements_; }
  // Every run's own copies, newest or not, summed by grid cell; a copy read twice counts once.
  std::span<const RunCell> runCells() const { return runCells_; }

  // Whether `run` is newer than `than`: time stamps that read as instants compare as such,
  // others by their text, after those.
  bool newer(uint32_t run, uint32_t than) const;
  // "RUN_AT HOST"
  std::string runText(uint32_t run) const;

 private:
  uint32_t runOf(const Row& row);
  // The number of copy's key; a new key gets the next number, and unless every copy is kept,
  // `copy` becomes its result.
  uint32_t keyOf(const Result& copy, bool& added);
  const ResultKey& keyAt(uint32_t number) const;
  void countDownload(uint32_t instrument, uint32_t interval, uint32_t run, uint32_t error);
  void countReplacement(uint32_t kept, uint32_t leftOut);
  void countInRun(uint32_t key, const Result& copy);

  bool keepAll_;
  int64_t lines_ = 0, resultRows_ = 0, errorRows_ = 0, malformed_ = 0, duplicateRows_ = 0;
  // Sums over every row accepted: while they fit, so does any sum over a part of the rows.
  int64_t sumCandles_ = 0, sumTrades_ = 0, sumWins_ = 0, sumLosses_ = 0;
  int64_t sumAbsROICents_ = 0, sumAbsDrawdownCents_ = 0;

  Names instruments_, intervals_, strategies_, errorTexts_;
  std::vector<Run> runs_;
  std::unordered_map<std::string, uint32_t> runIds_;  // "RUN_AT\0HOST"
  uint32_t lastRun_ = kNone;
  std::vector<InputFile> files_;

  uint32_t keyCount_ = 0;
  std::vector<ResultKey> keys_;  // every distinct result by number, when every copy is kept
  // Open addressing over key numbers: each slot holds a key's number + 1; 0 is empty.
  std::vector<uint32_t> slots_;
  // By key number, unless keepAll. A deque grows by blocks: no moment holds the results twice.
  std::deque<Result> results_;
  std::vector<Download> downloads_;
  std::unordered_map<uint64_t, uint32_t> downloadIds_;
  std::vector<Replacement> replacements_;
  std::unordered_map<uint64_t, uint32_t> replacementIds_;
  std::vector<RunCell> runCells_;
  std::unordered_map<uint64_t, uint32_t> runCellIds_;  // run and cell number
  struct CellHash {
    std::size_t operator()(const CellKey& c) const;
  };
  std::unordered_map<CellKey, uint32_t, CellHash> cellIds_;
  // For each run, one bit per key number: the keys whose copy of that run is counted.
  std::vector<std::vector<uint64_t>> countedInRun_;
};

}  // namespace brenvik::report
