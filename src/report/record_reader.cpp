#include "report/record_reader.h"

namespace brenvik::report {

std::expected<Record, std::string> RecordReader::readPadded(std::string_view line) {
  // Rows are most lines: each is parsed once. A trade line is parsed a second time, by the
  // reader of its kind, once the row reader has refused it.
  auto row = rows_.readPadded(line);
  if (row) return Record{*row};
  if (TradeReader::mayBeTradeLine(line)) {
    auto trade = trades_.readPadded(line);
    if (!trade) return std::unexpected(std::move(trade.error()));
    if (*trade != nullptr) return Record{*trade};
  }
  return std::unexpected(std::move(row.error()));
}

}  // namespace brenvik::report
