// The report's tables as text: aligned columns for a terminal, CSV, Markdown or JSON.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "report/tables.h"

namespace brenvik::report {

enum class Format { Text, Csv, Markdown, Json };

// Text and Markdown are for reading: decimals rounded to their column's places. CSV and JSON
// are for programs: every number in its shortest form that reads back exactly.
void renderTables(Format format, std::span<const Table> tables, std::ostream& out);

// A number's shortest decimal form that reads back as the same double ("0.05", "12.5", "3");
// negative zero is written 0.
std::string shortestText(double value);
// Rounded to `places` decimals; a result that rounds to zero is never written with a minus.
std::string fixedText(double value, int places);
// The cell as people read it (text, Markdown, HTML).
std::string displayText(const Cell& cell, const Column& column);
// A JSON string literal, with the characters that could end an HTML script element escaped.
std::string jsonString(std::string_view text);

}  // namespace brenvik::report
