#include "report/report.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "report/formats.h"
#include "report/html_page.h"
#include "report/line_reader.h"
#include "report/row_record.h"
#include "report/tables.h"
#include "report/tally.h"
#include "rows/row_reader.h"

namespace brenvik::report {
namespace {

constexpr const char* kProgram = "brenvik-report";
constexpr int kExitOK = 0;
constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;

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

std::string defaultTables() {
  std::string list;
  for (const TableKind& k : tableKinds()) {
    if (k.ByDefault) list.append(list.empty() ? "" : ",").append(k.Name);
  }
  return list;
}

std::string namesOf(auto kinds, std::string_view separator) {
  std::string list;
  for (const auto& k : kinds) list.append(list.empty() ? "" : separator).append(k.Name);
  return list;
}

struct Settings {
  std::vector<std::string> files;
  std::string format = std::string(formatKinds().front().Name);
  std::string sort;
  int64_t top = TallyOptions{}.TopCount;
  int64_t minTrades = TallyOptions{}.MinTrades;
  bool keepAll = false;
  std::string tables = defaultTables();
  std::optional<std::string> strategy;
  std::optional<double> threshold;
  std::string html;
};

void describe(CLI::App& app, Settings& s) {
  const CLI::Range kCount(int64_t{0}, std::numeric_limits<int64_t>::max(), "N >= 0");
  app.description(
      "Summarises the JSON lines that brenvik sweeps write: the grid of strategy, interval and "
      "threshold, the best results, the failed downloads, the results met more than once and the "
      "input files with the runs they hold.");
  app.add_option("files", s.files,
                 "output files of one or more sweeps, shards in any order (- for standard input)")
      ->required()
      ->type_name("FILE");
  std::vector<std::string> formats;
  std::string formatHelp;
  for (const FormatKind& f : formatKinds()) {
    formats.emplace_back(f.Name);
    formatHelp.append(formatHelp.empty() ? "" : "; ")
        .append(f.Name)
        .append(": ")
        .append(f.Description);
  }
  app.add_option("-f,--format", s.format, formatHelp + " (default " + formats.front() + ")")
      ->check(CLI::IsMember(formats))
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
  app.add_option("-k,--min-trades", s.minTrades,
                 "trades a result or a grid cell needs (default 3): fewer are marked too few and "
                 "left out of the top list and the heat maps' colour scale")
      ->check(kCount)
      ->type_name("K");
  app.add_flag("--keep-all", s.keepAll,
               "count every copy of a result met more than once (same instrument, interval, "
               "strategy and threshold); by default the copy with the newest run_at is counted");
  app.add_option("-t,--tables", s.tables,
                 "tables to print, comma-separated, from " + namesOf(tableKinds(), ", ") +
                     " (default " + defaultTables() + ")")
      ->check(CLI::Validator(
          [](std::string& list) -> std::string {
            for (const std::string& name : splitList(list)) {
              const auto kinds = tableKinds();
              if (std::none_of(kinds.begin(), kinds.end(),
                               [&](const TableKind& k) { return k.Name == name; })) {
                return "unknown table \"" + name + "\"";
              }
            }
            return "";
          },
          "LIST"))
      ->type_name("LIST");
  app.add_option("--strategy", s.strategy,
                 "the strategy of the instruments table and map (default: that of the grid "
                 "cell with the highest mean ROI and enough trades)")
      ->type_name("NAME");
  app.add_option("--threshold", s.threshold,
                 "the threshold of the instruments table and map (default: as --strategy)")
      ->type_name("X");
  app.add_option("--html", s.html, "also write the report as one self-contained HTML page")
      ->type_name("FILE");
  app.set_version_flag("--version", std::string(kProgram) + " 1.0");
}

// Reads every file into the tally. Gives the failure text of a file that cannot be read.
std::expected<void, std::string> readAll(const Settings& s, Tally& tally, std::ostream& err) {
  static_assert(kLinePadding >= kRowReadPadding);
  RowReader reader;
  RowRecord row;
  for (const std::string& path : s.files) {
    tally.beginFile(path);
    auto malformed = [&](int64_t number, std::string_view reason) {
      tally.addMalformed();
      err << kProgram << ": " << path << ':' << number << ": " << reason << '\n';
    };
    auto done = forEachLine(
        path,
        [&](std::string_view line, int64_t number) {
          tally.addLine();
          auto read = reader.readPadded(line);
          auto parsed = read ? fillRecord(**read, row) : std::unexpected(read.error());
          if (parsed) parsed = tally.addRow(row);
          if (!parsed) malformed(number, parsed.error());
        },
        [&](int64_t number) {
          tally.addLine();
          malformed(number, "line too long");
        });
    if (!done) return done;
  }
  return {};
}

std::vector<Table> buildTables(const Settings& s, const ReportData& data) {
  const std::vector<std::string> wanted = splitList(s.tables);
  std::vector<Table> tables;
  for (const TableKind& kind : tableKinds()) {
    if (std::find(wanted.begin(), wanted.end(), kind.Name) != wanted.end()) {
      tables.push_back(kind.Build(data));
    }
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

  Tally tally(TallyOptions{s.top, s.minTrades, s.keepAll});
  if (auto read = readAll(s, tally, err); !read) {
    err << kProgram << ": " << read.error() << '\n';
    return kExitUsage;
  }

  if (const int64_t left = tally.duplicateRows(); left > 0) {
    err << kProgram << ": " << left
        << " duplicate result rows counted once, the newest run_at kept (see the duplicates "
           "table; --keep-all counts every copy)\n";
  }

  const std::vector<GridCell> grid = tally.grid();
  std::vector<GridCell> sortedGrid = grid;
  if (!s.sort.empty()) sortGrid(sortedGrid, sort);
  const InstrumentView view = tally.instrumentView(grid, s.strategy, s.threshold);
  const std::vector<Table> tables = buildTables(s, ReportData{tally, sortedGrid, view});

  int status = kExitOK;
  if (!s.html.empty()) {
    std::ofstream page(s.html, std::ios::binary | std::ios::trunc);
    if (page) renderHtml(PageData{grid, view, s.minTrades}, tables, page);
    if (page) page.close();
    if (!page) {
      err << kProgram << ": write " << s.html << ": " << std::strerror(errno) << '\n';
      status = kExitWriteFailed;
    }
  }
  const auto formats = formatKinds();
  const auto format = std::find_if(formats.begin(), formats.end(),
                                   [&](const FormatKind& f) { return f.Name == s.format; });
  renderTables(format->Kind, tables, out);
  out.flush();
  if (!out) {
    err << kProgram << ": write standard output: " << std::strerror(errno) << '\n';
    status = kExitWriteFailed;
  }
  return status;
}

}  // namespace brenvik::report
