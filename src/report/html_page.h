// The report as one self-contained HTML page: the tables, one SVG heat map per strategy
// (threshold by interval, coloured by mean realized ROI) and one of instruments by intervals
// for one strategy and threshold. It loads nothing: no script, style sheet, font or image
// from anywhere else, so it opens the same offline.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/tables.h"
#include "report/tally.h"

namespace brenvik::report {

struct PageData {
  const std::vector<GridCell>& Grid;  // in the grid's own order (strategy, interval, threshold)
  const InstrumentView& Instruments;
  int64_t MinTrades = 0;  // cells with fewer trades are marked and left out of the colours
};

// `tables` as printed.
void renderHtml(const PageData& data, std::span<const Table> tables, std::ostream& out);

// Text made safe inside an element or a quoted attribute.
std::string htmlEscape(std::string_view text);

}  // namespace brenvik::report
