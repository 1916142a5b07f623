// The report's first lines: the best grid cell with enough trades, how far its mean can be
// trusted, how much of it one instrument brings, and what that means, in words. Text and
// Markdown show the words; CSV and JSON get the same figures as one record.
#pragma once

#include <cstdint>
#include <vector>

#include "report/grid.h"
#include "report/tables.h"

namespace brenvik::report {

// Standard errors on each side of the mean in the headline's range.
constexpr int64_t kHeadlineStandardErrors = 2;

// The cell of the highest mean ROI among those with enough trades (ties: the first in the grid's
// own order, whatever order `grid` is in), or nullptr; `compared` counts those cells.
const GridCell* bestCell(const std::vector<GridCell>& grid, int64_t& compared);

Table headlineTable(const ReportData& data);

}  // namespace brenvik::report
