// One line of a sweep's output file, read back: the fields that the report uses, checked for
// type, with the row's own text kept as the sweep wrote it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace brenvik::report {

// The ROI figures of a row are whole hundredths (the sweep rounds them to two decimals), so
// they are carried as integer cents: sums are then exact and do not depend on the order in
// which shard files are read.
struct RowRecord {
  std::string RunAt{};
  std::string Host{};
  std::string Provider{};
  std::string InstID{};
  std::string Interval{};
  std::string Strategy{};
  double Threshold = 0;
  int64_t Candles = 0;
  int64_t Trades = 0;
  int64_t Wins = 0;
  int64_t Losses = 0;
  double WinRate = 0;
  int64_t RealizedROICents = 0;
  int64_t MaxDrawdownCents = 0;
  bool HasError = false;  // an error row: a failed download
  std::string Error{};
};

// Reads rows one line at a time, reusing its buffers from line to line.
class RowParser {
 public:
  RowParser();
  ~RowParser();
  RowParser(const RowParser&) = delete;
  RowParser& operator=(const RowParser&) = delete;

  // Fills `row` from one line (without its line feed). A line that is not one JSON object, or
  // that lacks a member of the row layout or holds one of the wrong type, gives the reason.
  // Members the layout does not name are ignored.
  std::expected<void, std::string> parse(std::string_view line, RowRecord& row);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A two-decimal figure as integer cents, or nothing when it is not finite or too large for
// the cents to stay exact.
std::expected<int64_t, std::string> toCents(double value);

}  // namespace brenvik::report
