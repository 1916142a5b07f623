// The report's tables, as plain data that every output format renders the same way.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "report/tally.h"

namespace brenvik::report {

enum class CellKind {
  Text,
  Integer,
  Decimal,  // shown with Column::Places decimals where people read it
  Exact,    // a decimal always shown in its shortest exact form (thresholds)
};

struct Column {
  std::string Name;  // also the key in JSON and the header in CSV
  CellKind Kind = CellKind::Text;
  int Places = 0;
};

using Cell = std::variant<std::string, int64_t, double>;

struct Table {
  std::string Name;   // "overview", "grid", "top", "failures" or "runs"
  std::string Title;  // a heading for people
  std::vector<Column> Columns;
  std::vector<std::vector<Cell>> Rows;
  bool KeyValue = false;  // two columns, name and value: one record rather than a list
};

// The grid's columns, in order; each can be sorted on.
std::span<const std::string_view> gridColumnNames();

struct GridSort {
  std::size_t Column = 0;  // index into gridColumnNames()
  bool Descending = false;
};

// "COLUMN", "COLUMN:asc" or "COLUMN:desc". Without a direction, text columns sort ascending
// and number columns (but the threshold) descending, largest first.
std::expected<GridSort, std::string> parseGridSort(std::string_view option);

// Sorts stably, so cells that tie keep the grid's own order (strategy, interval, threshold).
void sortGrid(std::vector<GridCell>& cells, const GridSort& sort);

Table overviewTable(const Tally& tally);
Table gridTable(const std::vector<GridCell>& cells);
Table topTable(const Tally& tally);
Table failuresTable(const Tally& tally);
Table runsTable(const Tally& tally);

}  // namespace brenvik::report
