// One row of a sweep's output file as the report keeps it: its own texts, and its ROI figures
// as exact cents.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "rows/result_row.h"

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

// The record of a row as read (rows/row_reader.h); fails on a negative count and on an ROI
// figure too large for exact cents.
std::expected<void, std::string> fillRecord(const Row& row, RowRecord& record);

// A two-decimal figure as integer cents, or nothing when it is not finite or too large for
// the cents to stay exact.
std::expected<int64_t, std::string> toCents(double value);

}  // namespace brenvik::report
