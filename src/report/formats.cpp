#include "report/formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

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

// Columns line up by code points, so a UTF-8 text counts each character once.
std::size_t displayWidth(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void pad(std::ostream& out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.put(' ');
}

void renderText(std::span<const Table> tables, std::ostream& out) {
  bool first = true;
  for (const Table& t : tables) {
    if (!first) out << '\n';
    first = false;
    out << t.Title << '\n';
    if (!t.Note.empty()) out << oneLine(t.Note) << '\n';
    std::vector<std::vector<std::string>> cells;
    std::vector<std::size_t> widths(t.Columns.size(), 0);
    if (!t.KeyValue) {
      cells.emplace_back();
      for (const Column& c : t.Columns) cells.back().push_back(c.Name);
    }
    for (const auto& row : t.Rows) {
      cells.emplace_back();
      for (std::size_t i = 0; i < row.size(); ++i) {
        cells.back().push_back(oneLine(displayText(row[i])));
      }
    }
    for (const auto& row : cells) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        widths[i] = std::max(widths[i], displayWidth(row[i]));
      }
    }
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
  }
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
      out << (i > 0 ? "," : "") << csvField(t.Columns[i].Name);
    }
    out << '\n';
    for (const auto& row : t.Rows) {
      for (std::size_t i = 0; i < row.size(); ++i)
        out << (i > 0 ? "," : "") << csvField(exactText(row[i]));
      out << '\n';
    }
  }
}

// Markdown renderers pass HTML through: <, > and & become entities, so no cell carries
// markup of its own; |, \, ` and * are escaped so a cell stays one plain cell.
std::string markdownCell(const std::string& s) {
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
      case '|':
      case '\\':
      case '`':
      case '*':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

void renderMarkdown(std::span<const Table> tables, std::ostream& out) {
  bool first = true;
  for (const Table& t : tables) {
    if (!first) out << '\n';
    first = false;
    out << "## " << markdownCell(t.Title) << "\n\n";
    if (!t.Note.empty()) out << markdownCell(t.Note) << "\n\n";
    if (t.Rows.empty()) {
      out << "(none)\n";
      continue;
    }
    out << '|';
    for (const Column& c : t.Columns) out << ' ' << markdownCell(c.Name) << " |";
    out << "\n|";
    for (const Column& c : t.Columns) out << (rightAligned(c) ? " ---: |" : " --- |");
    out << '\n';
    for (const auto& row : t.Rows) {
      out << '|';
      for (std::size_t i = 0; i < row.size(); ++i) {
        out << ' ' << markdownCell(displayText(row[i])) << " |";
      }
      out << '\n';
    }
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

std::string displayText(const Cell& cell) {
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  if (const auto* i = std::get_if<int64_t>(&cell)) return std::to_string(*i);
  if (const auto* f = std::get_if<Fixed>(&cell)) return decimalText(*f);
  if (std::holds_alternative<std::monostate>(cell)) return std::string(kNoFigure);
  return shortestText(std::get<double>(cell));
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        if (c < 0x20) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out + '"';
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
