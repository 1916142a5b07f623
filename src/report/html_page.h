// The report as one self-contained HTML page: the tables, and one SVG heat map per strategy
// (threshold by interval, coloured by mean realized ROI). It loads nothing: no script, style
// sheet, font or image from anywhere else, so it opens the same offline.
#pragma once

#include <ostream>
#include <span>
#include <vector>

#include "report/tables.h"
#include "report/tally.h"

namespace brenvik::report {

// `cells` in the grid's own order (strategy, interval, threshold); `tables` as printed.
void renderHtml(const std::vector<GridCell>& cells, std::span<const Table> tables,
                std::ostream& out);

// Text made safe inside an element or a quoted attribute.
std::string htmlEscape(std::string_view text);

}  // namespace brenvik::report
