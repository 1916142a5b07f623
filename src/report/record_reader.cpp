#include "report/record_reader.h"

namespace brenvik::report {

std::expected<Record, std::string> RecordReader::readPadded(std::string_view line) {
  if (TradeReader::mayBeTradeLine(line)) {
    auto trade = trades_.readPadded(line);
    if (!trade) return std::unexpected(std::move(trade.error()));
    if (*trade != nullptr) return Record{*trade};
  }
  auto row = rows_.readPadded(line);
  if (!row) return std::unexpected(std::move(row.error()));
  return Record{*row};
}

}  // namespace brenvik::report
