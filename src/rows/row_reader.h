// Reads result rows back from the lines of an output file, by the layout of
// rows/result_row.h: every member checked for its kind, members the layout does not name
// ignored, the counts checked against each other (none negative, wins at most trades, losses
// trades - wins, win_rate wins / trades to four places), and a reason for every line that is
// not a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "rows/result_row.h"

namespace brenvik {

// Bytes that must be readable after a line given to RowReader::readPadded: the parser reads
// in blocks and may look past the line's end (never using what it sees there).
inline constexpr std::size_t kRowReadPadding = 64;

// The win rate a row must carry: wins / trades rounded to four places as the simulator rounds
// it (half away from zero), 0 without trades.
double winRateOf(int64_t wins, int64_t trades);

class RowReader {
 public:
  RowReader();
  ~RowReader();
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // The row of one line (without its line feed), or the reason it is none: not one JSON
  // object, a member of the layout missing or of the wrong kind, a number that is not finite,
  // counts that contradict each other. The row's texts point into
  // the reader and stay valid until the next call. A figure written -0 reads as 0.
  std::expected<const Row*, std::string> read(std::string_view line);
  // The same for a line followed by at least kRowReadPadding readable bytes, which saves
  // copying it.
  std::expected<const Row*, std::string> readPadded(std::string_view line);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brenvik
