// The report's tables, as plain data that every output format renders the same way.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "report/decimal.h"
#include "report/tally.h"

namespace brenvik::report {

enum class CellKind {
  Text,
  Integer,
  Number,  // a double or an exact decimal, always in its shortest exact form
};

struct Column {
  std::string Name;  // also the key in JSON and the header in CSV
  CellKind Kind = CellKind::Text;
};

// std::monostate is a figure that does not exist (a spread over one instrument): "–" for
// people, empty in CSV, null in JSON.
using Cell = std::variant<std::string, int64_t, double, Fixed, std::monostate>;

struct Table {
  std::string Name;   // one of tableKinds()
  std::string Title;  // a heading for people
  std::vector<Column> Columns;
  std::vector<std::vector<Cell>> Rows;
  bool KeyValue = false;  // two columns, name and value: one record rather than a list
  std::string Note{};     // a line for people under the title (what a mark means)
};

// Everything a table is made from.
struct ReportData {
  const Tally& Totals;
  const std::vector<GridCell>& Grid;  // in the order the grid table shows
  const InstrumentView& Instruments;
};

// The tables the report knows, in the order they are printed.
struct TableKind {
  std::string_view Name;
  bool ByDefault;  // printed when no --tables is given
  Table (*Build)(const ReportData&);
};
std::span<const TableKind> tableKinds();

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

// The direction a strategy trades, as the simulator reads its name: "long" or "short".
std::string_view strategySide(std::string_view strategy);

Table overviewTable(const ReportData& data);
Table gridTable(const ReportData& data);
Table topTable(const ReportData& data);
Table instrumentsTable(const ReportData& data);
Table failuresTable(const ReportData& data);
Table duplicatesTable(const ReportData& data);
Table runsTable(const ReportData& data);

}  // namespace brenvik::report
