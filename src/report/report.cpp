#include "report/report.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include "report/formats.h"
#include "report/html_page.h"
#include "report/line_reader.h"
#include "report/row_record.h"
#include "report/tables.h"
#include "report/tally.h"

namespace brenvik::report {
namespace {

constexpr const char* kProgram = "brenvik-report";
constexpr int kExitOK = 0;
constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;

const std::map<std::string, Format> kFormats = {{"text", Format::Text},
                                                {"csv", Format::Csv},
                                                {"markdown", Format::Markdown},
                                                {"json", Format::Json}};
const std::vector<std::string> kTableNames = {"overview", "grid", "top", "failures", "runs"};

std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    out.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

struct Settings {
  std::vector<std::string> files;
  std::string format = "text";
  std::string sort;
  int64_t top = TallyOptions{}.TopCount;
  int64_t minTrades = TallyOptions{}.MinTrades;
  std::string tables = "overview,grid,top,failures,runs";
  std::string html;
};

void describe(CLI::App& app, Settings& s) {
  const CLI::Range kCount(int64_t{0}, std::numeric_limits<int64_t>::max(), "N >= 0");
  app.description(
      "Summarises the JSON lines that brenvik sweeps write: the grid of strategy, interval and "
      "threshold, the best results, the failed downloads and the runs the files come from.");
  app.add_option("files", s.files,
                 "output files of one or more sweeps, shards in any order (- for standard input)")
      ->required()
      ->type_name("FILE");
  app.add_option("-f,--format", s.format, "text (aligned, the default), csv, markdown or json")
      ->check(CLI::IsMember({"text", "csv", "markdown", "json"}))
      ->type_name("FORMAT");
  std::string columns;
  for (std::string_view c : gridColumnNames())
    columns.append(columns.empty() ? "" : ", ").append(c);
  app.add_option("-s,--sort", s.sort,
                 "sort the grid by COLUMN[:asc|:desc]; numbers sort largest first unless told; "
                 "columns: " +
                     columns)
      ->type_name("COLUMN");
  app.add_option("-n,--top", s.top, "how many results to rank (default 10)")
      ->check(kCount)
      ->type_name("N");
  app.add_option("-k,--min-trades", s.minTrades, "trades a result needs to be ranked (default 3)")
      ->check(kCount)
      ->type_name("K");
  app.add_option("-t,--tables", s.tables,
                 "tables to print, comma-separated, from overview, grid, top, failures, runs")
      ->check(CLI::Validator(
          [](std::string& list) -> std::string {
            for (const std::string& name : splitList(list)) {
              if (std::find(kTableNames.begin(), kTableNames.end(), name) == kTableNames.end()) {
                return "unknown table \"" + name + "\"";
              }
            }
            return "";
          },
          "LIST"))
      ->type_name("LIST");
  app.add_option("--html", s.html, "also write the report as one self-contained HTML page")
      ->type_name("FILE");
  app.set_version_flag("--version", std::string(kProgram) + " 1.0");
}

// Reads every file into the tally. Gives the failure text of a file that cannot be read.
std::expected<void, std::string> readAll(const Settings& s, Tally& tally, std::ostream& err) {
  RowParser parser;
  RowRecord row;
  for (const std::string& path : s.files) {
    tally.beginFile(path);
    auto done = forEachLine(path, [&](std::string_view line, int64_t number) {
      tally.addLine();
      if (auto parsed = parser.parse(line, row); parsed) {
        tally.addRow(row);
      } else {
        tally.addMalformed();
        err << kProgram << ": " << path << ':' << number << ": " << parsed.error() << '\n';
      }
    });
    if (!done) return done;
  }
  return {};
}

std::vector<Table> buildTables(const Settings& s, const Tally& tally,
                               const std::vector<GridCell>& sortedGrid) {
  const std::vector<std::string> wanted = splitList(s.tables);
  std::vector<Table> tables;
  for (const std::string& name : kTableNames) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    if (name == "overview") tables.push_back(overviewTable(tally));
    if (name == "grid") tables.push_back(gridTable(sortedGrid));
    if (name == "top") tables.push_back(topTable(tally));
    if (name == "failures") tables.push_back(failuresTable(tally));
    if (name == "runs") tables.push_back(runsTable(tally));
  }
  return tables;
}

}  // namespace

int runReport(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  CLI::App app;
  app.name(kProgram);
  Settings s;
  describe(app, s);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);  // --help or --version
    err << kProgram << ": " << e.what() << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  GridSort sort;
  if (!s.sort.empty()) {
    auto parsed = parseGridSort(s.sort);
    if (!parsed) {
      err << kProgram << ": --sort: " << parsed.error() << '\n';
      return kExitUsage;
    }
    sort = *parsed;
  }

  Tally tally(TallyOptions{s.top, s.minTrades});
  if (auto read = readAll(s, tally, err); !read) {
    err << kProgram << ": " << read.error() << '\n';
    return kExitUsage;
  }

  const std::vector<GridCell> grid = tally.grid();
  std::vector<GridCell> sortedGrid = grid;
  if (!s.sort.empty()) sortGrid(sortedGrid, sort);
  const std::vector<Table> tables = buildTables(s, tally, sortedGrid);

  int status = kExitOK;
  if (!s.html.empty()) {
    std::ofstream page(s.html, std::ios::binary | std::ios::trunc);
    if (page) renderHtml(grid, tables, page);
    if (page) page.close();
    if (!page) {
      err << kProgram << ": write " << s.html << ": " << std::strerror(errno) << '\n';
      status = kExitWriteFailed;
    }
  }
  renderTables(kFormats.at(s.format), tables, out);
  out.flush();
  if (!out) {
    err << kProgram << ": write standard output: " << std::strerror(errno) << '\n';
    status = kExitWriteFailed;
  }
  return status;
}

}  // namespace brenvik::report
