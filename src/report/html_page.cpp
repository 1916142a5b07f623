#include "report/html_page.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "report/formats.h"

namespace brenvik::report {
namespace {

// Heat-map geometry, in SVG user units.
constexpr int kCellWidth = 76;
constexpr int kCellHeight = 30;
constexpr int kLeftMargin = 64;  // threshold labels
constexpr int kTopMargin = 34;   // interval labels
constexpr int kLegendWidth = 320;
constexpr int kLegendBarHeight = 14;
constexpr int kValuePlaces = 2;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kLoss{215, 48, 39};
constexpr Rgb kNeutral{247, 247, 247};
constexpr Rgb kGain{26, 152, 80};
constexpr const char* kEmptyFill = "#d9d9d9";
// Above this share of the scale a cell is dark enough to need light text.
constexpr double kLightTextFrom = 0.6;

std::string rgbText(Rgb c) {
  return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// -1 (the largest loss on the page) through 0 to 1 (the largest gain).
Rgb colourFor(double scaled) {
  const double t = std::clamp(std::fabs(scaled), 0.0, 1.0);
  const Rgb end = scaled < 0 ? kLoss : kGain;
  auto mix = [t](int from, int to) {
    return static_cast<int>(std::lround(from + (to - from) * t));
  };
  return {mix(kNeutral.r, end.r), mix(kNeutral.g, end.g), mix(kNeutral.b, end.b)};
}

constexpr const char* kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #222; }
h1 { font-size: 22px; } h2 { font-size: 18px; margin-top: 32px; }
table { border-collapse: collapse; margin: 8px 0; }
th, td { padding: 3px 8px; border-bottom: 1px solid #ddd; white-space: nowrap; }
th { background: #f2f2f2; text-align: left; cursor: pointer; user-select: none; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.wrap { white-space: normal; max-width: 48em; }
figure.heatmap { display: inline-block; margin: 8px 24px 8px 0; vertical-align: top; }
figure.heatmap figcaption { font-weight: 600; margin-bottom: 4px; }
svg text { font: 12px system-ui, sans-serif; }
g.cell:hover rect { stroke: #000; stroke-width: 2; }
)";

// Clicking a header sorts its table by that column; numbers compare by their exact value.
constexpr const char* kScript = R"(
document.querySelectorAll('table.sortable').forEach(function (table) {
  table.querySelectorAll('th').forEach(function (th, col) {
    th.addEventListener('click', function () {
      var body = table.tBodies[0];
      var desc = th.getAttribute('aria-sort') !== 'descending';
      table.querySelectorAll('th').forEach(function (h) { h.removeAttribute('aria-sort'); });
      th.setAttribute('aria-sort', desc ? 'descending' : 'ascending');
      var rows = Array.prototype.slice.call(body.rows);
      rows.sort(function (a, b) {
        var x = a.cells[col], y = b.cells[col];
        var vx = x.dataset.v, vy = y.dataset.v;
        var c = vx !== undefined ? parseFloat(vx) - parseFloat(vy)
                                 : x.textContent.localeCompare(y.textContent);
        return desc ? -c : c;
      });
      rows.forEach(function (r) { body.appendChild(r); });
    });
  });
});
)";

void writeTable(const Table& t, std::ostream& out) {
  out << "<section id=\"" << htmlEscape(t.Name) << "\">\n<h2>" << htmlEscape(t.Title) << "</h2>\n";
  if (t.Rows.empty()) {
    out << "<p>None.</p>\n</section>\n";
    return;
  }
  out << "<table class=\"sortable\" data-table=\"" << htmlEscape(t.Name) << "\">\n<thead><tr>";
  for (const Column& c : t.Columns) {
    out << (c.Kind == CellKind::Text ? "<th>" : "<th class=\"num\">") << htmlEscape(c.Name)
        << "</th>";
  }
  out << "</tr></thead>\n<tbody>\n";
  for (const auto& row : t.Rows) {
    out << "<tr>";
    for (std::size_t i = 0; i < row.size(); ++i) {
      const Column& c = t.Columns[i];
      const std::string shown = htmlEscape(displayText(row[i], c));
      if (c.Kind == CellKind::Text) {
        out << (c.Name == "error" ? "<td class=\"wrap\">" : "<td>") << shown << "</td>";
        continue;
      }
      const std::string exact = std::holds_alternative<double>(row[i])
                                    ? shortestText(std::get<double>(row[i]))
                                    : std::to_string(std::get<int64_t>(row[i]));
      out << "<td class=\"num\" data-v=\"" << exact << "\">" << shown << "</td>";
    }
    out << "</tr>\n";
  }
  out << "</tbody>\n</table>\n</section>\n";
}

void writeLegend(double bound, std::ostream& out) {
  const int width = kLegendWidth + 20;
  const int barY = 18;
  const int labelY = barY + kLegendBarHeight + 14;
  out << "<svg class=\"legend\" width=\"" << width << "\" height=\"" << labelY + 6
      << "\" role=\"img\" aria-label=\"colour scale\">\n"
      << "<defs><linearGradient id=\"roi-scale\" x1=\"0\" x2=\"1\" y1=\"0\" y2=\"0\">"
      << "<stop offset=\"0\" stop-color=\"" << rgbText(kLoss) << "\"/>"
      << "<stop offset=\"0.5\" stop-color=\"" << rgbText(kNeutral) << "\"/>"
      << "<stop offset=\"1\" stop-color=\"" << rgbText(kGain) << "\"/></linearGradient></defs>\n"
      << "<text x=\"0\" y=\"12\">mean realized ROI per instrument, %</text>\n"
      << "<rect x=\"10\" y=\"" << barY << "\" width=\"" << kLegendWidth << "\" height=\""
      << kLegendBarHeight << "\" fill=\"url(#roi-scale)\" stroke=\"#999\"/>\n"
      << "<text x=\"10\" y=\"" << labelY << "\" text-anchor=\"start\">"
      << fixedText(-bound, kValuePlaces) << "</text>\n"
      << "<text x=\"" << 10 + kLegendWidth / 2 << "\" y=\"" << labelY
      << "\" text-anchor=\"middle\">0</text>\n"
      << "<text x=\"" << 10 + kLegendWidth << "\" y=\"" << labelY << "\" text-anchor=\"end\">"
      << fixedText(bound, kValuePlaces) << "</text>\n</svg>\n";
}

void writeAxisLabel(std::ostream& out, int x, int y, const char* anchor, const std::string& text) {
  out << "<text class=\"axis\" x=\"" << x << "\" y=\"" << y << "\" text-anchor=\"" << anchor
      << "\">" << text << "</text>\n";
}

void writeRect(std::ostream& out, int x, int y, const std::string& fill) {
  out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kCellWidth << "\" height=\""
      << kCellHeight << "\" fill=\"" << fill << "\" stroke=\"#fff\"/>";
}

// One heat-map cell. Its <title> is what a browser shows on hover: the exact mean.
void writeCell(std::ostream& out, const std::string& strategy, const std::string& interval,
               double threshold, const GridCell* c, double bound, int x, int y) {
  const std::string th = shortestText(threshold);
  if (c == nullptr) {
    out << "<g class=\"cell empty\" data-strategy=\"" << strategy << "\" data-interval=\""
        << interval << "\" data-threshold=\"" << th << "\"><title>" << strategy << " · " << interval
        << " · threshold " << th << ": no results</title>";
    writeRect(out, x, y, kEmptyFill);
    out << "</g>\n";
    return;
  }
  const double mean = c->meanROI();
  const double scaled = mean / bound;
  const std::string exact = shortestText(mean);
  out << "<g class=\"cell\" data-strategy=\"" << strategy << "\" data-interval=\"" << interval
      << "\" data-threshold=\"" << th << "\" data-mean-roi-pct=\"" << exact
      << "\" data-instruments=\"" << c->Instruments << "\"><title>" << strategy << " · " << interval
      << " · threshold " << th << "&#10;mean realized ROI " << exact << " % over " << c->Instruments
      << " instruments&#10;total " << fixedText(c->totalROI(), kValuePlaces) << " %, " << c->Trades
      << " trades, win rate " << fixedText(c->winRate(), 4) << "</title>";
  writeRect(out, x, y, rgbText(colourFor(scaled)));
  out << "<text x=\"" << x + kCellWidth / 2 << "\" y=\"" << y + kCellHeight / 2 + 4
      << "\" text-anchor=\"middle\" fill=\""
      << (std::fabs(scaled) > kLightTextFrom ? "#fff" : "#111") << "\">"
      << fixedText(mean, kValuePlaces) << "</text></g>\n";
}

void writeHeatMaps(const std::vector<GridCell>& cells, std::ostream& out) {
  out << "<section id=\"heatmaps\">\n<h2>Mean realized ROI: threshold by interval</h2>\n";
  if (cells.empty()) {
    out << "<p>No result rows.</p>\n</section>\n";
    return;
  }
  std::vector<std::string> intervals;
  std::set<double> thresholds;
  std::map<std::string, std::map<std::pair<std::string, double>, const GridCell*>> byStrategy;
  double bound = 0;
  for (const GridCell& c : cells) {
    if (std::find(intervals.begin(), intervals.end(), c.Interval) == intervals.end()) {
      intervals.push_back(c.Interval);
    }
    thresholds.insert(c.Threshold);
    byStrategy[c.Strategy][{c.Interval, c.Threshold}] = &c;
    bound = std::max(bound, std::fabs(c.meanROI()));
  }
  std::sort(intervals.begin(), intervals.end(),
            [](const std::string& a, const std::string& b) { return intervalBefore(a, b); });
  if (bound == 0) bound = 1;  // every mean is zero: any scale shows them neutral
  writeLegend(bound, out);

  const int width = kLeftMargin + kCellWidth * static_cast<int>(intervals.size()) + 2;
  const int height = kTopMargin + kCellHeight * static_cast<int>(thresholds.size()) + 2;
  for (const auto& [strategy, grid] : byStrategy) {
    const std::string name = htmlEscape(strategy);
    out << "<figure class=\"heatmap\" data-strategy=\"" << name << "\">\n<figcaption>" << name
        << "</figcaption>\n<svg width=\"" << width << "\" height=\"" << height
        << "\" role=\"img\" aria-label=\"mean realized ROI of " << name << "\">\n";
    writeAxisLabel(out, kLeftMargin - 6, 12, "end", "threshold");
    for (std::size_t col = 0; col < intervals.size(); ++col) {
      writeAxisLabel(out, kLeftMargin + kCellWidth * static_cast<int>(col) + kCellWidth / 2,
                     kTopMargin - 8, "middle", htmlEscape(intervals[col]));
    }
    int row = 0;
    for (double th : thresholds) {
      const int y = kTopMargin + kCellHeight * row++;
      writeAxisLabel(out, kLeftMargin - 6, y + kCellHeight / 2 + 4, "end", shortestText(th));
      for (std::size_t col = 0; col < intervals.size(); ++col) {
        const auto it = grid.find({intervals[col], th});
        writeCell(out, name, htmlEscape(intervals[col]), th,
                  it == grid.end() ? nullptr : it->second, bound,
                  kLeftMargin + kCellWidth * static_cast<int>(col), y);
      }
    }
    out << "</svg>\n</figure>\n";
  }
  out << "</section>\n";
}

}  // namespace

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void renderHtml(const std::vector<GridCell>& cells, std::span<const Table> tables,
                std::ostream& out) {
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>brenvik sweep report</title>\n<style>"
      << kStyle << "</style>\n</head>\n<body>\n<h1>Sweep report</h1>\n";
  bool mapsWritten = false;
  for (const Table& t : tables) {
    writeTable(t, out);
    // The heat maps come right after the overview: they are what the page is opened for.
    if (t.Name == "overview") {
      writeHeatMaps(cells, out);
      mapsWritten = true;
    }
  }
  if (!mapsWritten) writeHeatMaps(cells, out);
  out << "<script>" << kScript << "</script>\n</body>\n</html>\n";
}

}  // namespace brenvik::report
