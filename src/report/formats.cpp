#include "report/formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "ascii.h"
#include "rows/json_text.h"

namespace brenvik::report {
namespace {

constexpr std::string_view kColumnGap = "  ";
constexpr std::string_view kNoFigure = "–";

const FormatKind kFormatKinds[] = {
    {"text", Format::Text, "aligned columns for a terminal"},
    {"csv", Format::Csv, "comma-separated, one block per table"},
    {"markdown", Format::Markdown, "Markdown tables"},
    {"json", Format::Json, "one JSON object with a member per table"},
};

bool rightAligned(const Column& c) { return c.Kind != CellKind::Text; }

// The cell as programs read it (CSV).
std::string exactText(const Cell& cell) {
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  if (std::holds_alternative<std::monostate>(cell)) return "";
  return displayText(cell);
}

// A text cell on one line: control characters (a line feed in an error text) become spaces.
std::string oneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
  return text;
}

void pad(std::ostream& out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.put(' ');
}

// The cells of `t` as text renders them, the header first unless it is one record, and the
// width of each column.
struct TextCells {
  std::vector<std::vector<std::string>> Rows;
  std::vector<std::size_t> Widths;
};

TextCells textCells(const Table& t) {
  TextCells c;
  c.Widths.assign(t.Columns.size(), 0);
  if (!t.KeyValue) {
    c.Rows.emplace_back();
    for (const Column& column : t.Columns) c.Rows.back().push_back(column.Name);
  }
  for (const auto& row : t.Rows) {
    c.Rows.emplace_back();
    for (const Cell& cell : row) c.Rows.back().push_back(oneLine(displayText(cell)));
  }
  for (const auto& row : c.Rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      c.Widths[i] = std::max(c.Widths[i], displayWidth(row[i]));
    }
  }
  return c;
}

void renderText(std::span<const Table> tables, std::ostream& out) {
  bool first = true;
  for (const Table& t : tables) {
    if (!first) out << '\n';
    first = false;
    out << oneLine(t.Title) << '\n';
    if (!t.Note.empty()) out << oneLine(t.Note) << '\n';
    if (t.RowsForPrograms) continue;
    const TextCells text = textCells(t);
    const std::vector<std::vector<std::string>>& cells = text.Rows;
    const std::vector<std::size_t>& widths = text.Widths;
    if (t.Rows.empty()) {
      out << "  (none)\n";
      continue;
    }
    for (std::size_t r = 0; r < cells.size(); ++r) {
      if (t.KeyValue) out << kColumnGap;
      for (std::size_t i = 0; i < cells[r].size(); ++i) {
        const std::string& s = cells[r][i];
        const std::size_t gap = widths[i] - displayWidth(s);
        const bool last = i + 1 == cells[r].size();
        if (i > 0) out << kColumnGap;
        if (rightAligned(t.Columns[i])) pad(out, gap);
        out << s;
        if (!rightAligned(t.Columns[i]) && !last) pad(out, gap);
      }
      out << '\n';
      if (r == 0 && !t.KeyValue) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
          if (i > 0) out << kColumnGap;
          out << std::string(widths[i], '-');
        }
        out << '\n';
      }
    }
    if (!t.FooterNote.empty()) out << oneLine(t.FooterNote) << '\n';
    for (const std::string& command : t.Commands) out << kColumnGap << oneLine(command) << '\n';
  }
}

// A text cell that a spreadsheet would run as a formula (it starts with =, +, -, @, a tab or a
// carriage return; a lone =, +, - or @ is no formula) gets a leading apostrophe, which spreadsheets
// show as text and do not run. Numbers are never text cells, so -5.2 stays a number.
std::string inertText(const std::string& s) {
  const bool formula = !s.empty() &&
                       std::string_view("=+-@\t\r").find(s.front()) != std::string_view::npos &&
                       (s.size() > 1 || s.front() == '\t' || s.front() == '\r');
  if (!formula) return s;
  return "'" + s;
}

std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

void renderCsv(std::span<const Table> tables, std::ostream& out) {
  bool first = true;
  for (const Table& t : tables) {
    if (!first) out << '\n';
    first = false;
    for (std::size_t i = 0; i < t.Columns.size(); ++i) {
      out << (i > 0 ? "," : "") << csvField(inertText(t.Columns[i].Name));
    }
    out << '\n';
    for (const auto& row : t.Rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        const bool text = std::holds_alternative<std::string>(row[i]);
        out << (i > 0 ? "," : "")
            << csvField(text ? inertText(exactText(row[i])) : exactText(row[i]));
      }
      out << '\n';
    }
  }
}

bool isAsciiPunct(char c) { return c > ' ' && c < 0x7F && !isAsciiAlnum(c); }

// Markdown renderers pass HTML through and make links, images and emphasis of punctuation:
// <, > and & become entities, and every other ASCII punctuation character is escaped with a
// backslash, which Markdown reads as that character and nothing more. So no text from a row
// can make a link, an image, emphasis, a table cell's end or HTML; a line feed becomes a space.
std::string markdownText(const std::string& s) {
  std::string out;
  for (char c : oneLine(s)) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        if (isAsciiPunct(c)) out += '\\';
        out += c;
    }
  }
  return out;
}

// Figures are the report's own and carry no markup: only text is escaped.
std::string markdownCell(const Cell& cell) {
  if (std::holds_alternative<std::string>(cell)) return markdownText(std::get<std::string>(cell));
  return displayText(cell);
}

void renderMarkdown(std::span<const Table> tables, std::ostream& out) {
  bool first = true;
  for (const Table& t : tables) {
    if (!first) out << '\n';
    first = false;
    out << "## " << markdownText(t.Title) << "\n\n";
    if (!t.Note.empty()) out << markdownText(t.Note) << "\n\n";
    if (t.RowsForPrograms) continue;
    if (t.Rows.empty()) {
      out << "(none)\n";
      continue;
    }
    out << '|';
    for (const Column& c : t.Columns) out << ' ' << markdownText(c.Name) << " |";
    out << "\n|";
    for (const Column& c : t.Columns) out << (rightAligned(c) ? " ---: |" : " --- |");
    out << '\n';
    for (const auto& row : t.Rows) {
      out << '|';
      for (std::size_t i = 0; i < row.size(); ++i) {
        out << ' ' << markdownCell(row[i]) << " |";
      }
      out << '\n';
    }
    if (!t.FooterNote.empty()) out << '\n' << markdownText(t.FooterNote) << '\n';
    // An indented code block shows each command as it stands: nothing in it is markup, and it
    // ends only at a line that is not indented, which a command of one line cannot start.
    if (!t.Commands.empty()) out << '\n';
    for (const std::string& command : t.Commands) out << "    " << oneLine(command) << '\n';
  }
}

std::string jsonValue(const Cell& cell) {
  if (const auto* s = std::get_if<std::string>(&cell)) return jsonString(*s);
  if (const auto* i = std::get_if<int64_t>(&cell)) return std::to_string(*i);
  if (const auto* f = std::get_if<Fixed>(&cell)) return decimalText(*f);
  if (std::holds_alternative<std::monostate>(cell)) return "null";
  const double d = std::get<double>(cell);
  return std::isfinite(d) ? shortestText(d) : "null";
}

void renderJson(std::span<const Table> tables, std::ostream& out) {
  out << '{';
  bool firstTable = true;
  for (const Table& t : tables) {
    out << (firstTable ? "\n  " : ",\n  ") << jsonString(t.Name) << ": ";
    firstTable = false;
    if (t.KeyValue) {
      out << '{';
      for (std::size_t r = 0; r < t.Rows.size(); ++r) {
        out << (r > 0 ? ", " : "") << jsonString(exactText(t.Rows[r][0])) << ": "
            << jsonValue(t.Rows[r][1]);
      }
      out << '}';
      continue;
    }
    out << '[';
    for (std::size_t r = 0; r < t.Rows.size(); ++r) {
      out << (r > 0 ? ",\n    {" : "\n    {");
      for (std::size_t i = 0; i < t.Columns.size(); ++i) {
        out << (i > 0 ? ", " : "") << jsonString(t.Columns[i].Name) << ": "
            << jsonValue(t.Rows[r][i]);
      }
      out << '}';
    }
    out << (t.Rows.empty() ? "]" : "\n  ]");
  }
  out << "\n}\n";
}

}  // namespace

std::span<const FormatKind> formatKinds() { return kFormatKinds; }

std::size_t displayWidth(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::size_t textWidth(const Table& t) {
  if (t.RowsForPrograms || t.Rows.empty()) return 0;
  const TextCells text = textCells(t);
  std::size_t width = t.KeyValue ? kColumnGap.size() : 0;
  for (std::size_t w : text.Widths) width += w;
  return width + kColumnGap.size() * (text.Widths.empty() ? 0 : text.Widths.size() - 1);
}

std::string displayText(const Cell& cell) {
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  if (const auto* i = std::get_if<int64_t>(&cell)) return std::to_string(*i);
  if (const auto* f = std::get_if<Fixed>(&cell)) return decimalText(*f);
  if (std::holds_alternative<std::monostate>(cell)) return std::string(kNoFigure);
  return shortestText(std::get<double>(cell));
}

std::string jsonString(std::string_view text) {
  std::string out;
  appendJsonText(out, text);
  return out;
}

void renderTables(Format format, std::span<const Table> tables, std::ostream& out) {
  switch (format) {
    case Format::Text:
      return renderText(tables, out);
    case Format::Csv:
      return renderCsv(tables, out);
    case Format::Markdown:
      return renderMarkdown(tables, out);
    case Format::Json:
      return renderJson(tables, out);
  }
}

}  // namespace brenvik::report
