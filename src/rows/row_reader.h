// Reads result rows back from the lines of an output file, by the layout of
// rows/result_row.h: every member checked for its kind, members the layout does not name
// ignored, the counts checked against each other (none negative, wins at most trades, losses
// trades - wins, win_rate wins / trades to four places), and a reason for every line that is
// not a row. A line laid out exactly as the sweep writes it is read without the JSON parser
// (rows/written_row_reader.h); any other goes through it.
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

// Whether a row's counts can all be true: none negative, wins at most trades, losses trades -
// wins, the win rate winRateOf(wins, trades).
bool countsAgree(int64_t candles, const Metrics& m);
// Why they cannot, or an empty text when they agree.
std::string countsContradiction(int64_t candles, const Metrics& m);

enum class RowParsing {
  Fastest,   // lines as the sweep writes them without the JSON parser, others with it
  JsonOnly,  // every line through the JSON parser, to compare the two ways with each other
};

class RowReader {
 public:
  explicit RowReader(RowParsing parsing = RowParsing::Fastest);
  ~RowReader();
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  // The row of one line (without its line feed), or the reason it is none: not one JSON
  // object, a member of the layout missing or of the wrong kind, a number that is not finite,
  // counts that contradict each other. The row's texts point into
  // the reader and stay valid until the next call. A figure written -0 reads as 0.
  std::expected<const Row*, std::string> read(std::string_view line);
  // The same for a line followed by at least kRowReadPadding readable bytes, which saves
  // copying it; the row's texts may point into `line`, which must then outlive their use.
  std::expected<const Row*, std::string> readPadded(std::string_view line);

  // Whether the row last read and the row of the line read just before it are of one
  // download: laid out as written, with the same bytes from run_at to interval.
  bool lastRowSharesDownload() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brenvik
