#include "report/report.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "report/formats.h"
#include "report/html_page.h"
#include "report/inputs.h"
#include "report/line_reader.h"
#include "report/parallel_rows.h"
#include "report/tables.h"
#include "rows/row_reader.h"

namespace brenvik::report {
namespace {

constexpr const char* kProgram = "brenvik-report";
constexpr int kExitOK = 0;
constexpr int kExitFailed = 1;  // a line was not a row, or an output could not be written
constexpr int kExitUsage = 2;
constexpr int64_t kSecondsPerMinute = 60;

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
  int64_t top = ReportOptions{}.TopCount;
  int64_t minTrades = ReportOptions{}.MinTrades;
  int64_t runGapMinutes = kDefaultRunGapSeconds / kSecondsPerMinute;
  bool tablesGiven = false;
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
      "input files with the runs they hold, and with two runs or more their history.");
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
  for (const GridColumn& c : gridColumns())
    columns.append(columns.empty() ? "" : ", ").append(c.Name);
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
  app.add_option("--run-gap", s.runGapMinutes,
                 "rows whose run_at lie within this many minutes of each other are one run of "
                 "the history, as the shards of one sweep are (default 60)")
      ->check(kCount)
      ->type_name("MINUTES");
  app.add_option("-t,--tables", s.tables,
                 "tables to print, comma-separated, from " + namesOf(tableKinds(), ", ") +
                     " (default " + defaultTables() + ", and history with two runs or more)")
      ->check(CLI::Validator(
          [](std::string& list) -> std::string {
            for (const std::string& name : splitList(list)) {
              const auto kinds = tableKinds();
              if (std::none_of(kinds.begin(), kinds.end(),
                               [&](const TableKind& k) { return k.Name == name; })) {
                return "unknown table \"" + name + "\" (one of " + namesOf(kinds, ", ") + ")";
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

// Reads every input into the store: regular files on worker threads, anything else (standard
// input, a pipe) line by line. Gives the failure text of a file that cannot be read.
std::expected<void, std::string> readAll(const std::vector<Input>& inputs, ResultStore& store,
                                         std::ostream& err) {
  static_assert(kLinePadding >= kRowReadPadding);
  const Input* current = nullptr;
  const auto fileStarts = [&](const Input& input) {
    current = &input;
    store.beginFile(input.path());
  };
  const auto malformed = [&](int64_t line, std::string_view reason) {
    store.addLine();
    store.addMalformed();
    err << kProgram << ": " << current->path() << ':' << line << ": " << reason << '\n';
  };
  const auto rowRead = [&](const Row& row, int64_t line, const RowHints& hints) {
    if (auto added = store.add(row, hints); !added) return malformed(line, added.error());
    store.addLine();
  };
  const bool regular = std::all_of(inputs.begin(), inputs.end(),
                                   [](const Input& i) { return S_ISREG(i.status().st_mode); });
  if (regular) {
    return readRowsInParallel(inputs, RowSinks{fileStarts, rowRead, malformed},
                              std::thread::hardware_concurrency());
  }
  RowReader reader;
  for (const Input& input : inputs) {
    fileStarts(input);
    auto done = forEachLine(
        input.fd(), input.path(),
        [&](std::string_view line, int64_t number) {
          const auto row = reader.readPadded(line);
          if (!row) return malformed(number, row.error());
          rowRead(**row, number, RowHints{});
        },
        [&](int64_t number) { malformed(number, "line too long"); });
    if (!done) return done;
  }
  return {};
}

std::vector<Table> buildTables(const Settings& s, const ReportData& data) {
  std::vector<std::string> wanted = splitList(s.tables);
  // The history is among the default tables as soon as there is a history to show.
  if (!s.tablesGiven && data.Runs.Runs.size() >= 2) wanted.emplace_back("history");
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

  s.tablesGiven = app.count("--tables") > 0;

  // Every input is opened, and the page's path checked against them, before anything is read.
  auto inputs = openInputs(s.files);
  if (!inputs) {
    err << kProgram << ": " << inputs.error() << '\n';
    return kExitUsage;
  }
  if (!s.html.empty()) {
    if (auto page = checkPagePath(s.html, *inputs); !page) {
      err << kProgram << ": " << page.error() << '\n';
      return kExitUsage;
    }
  }

  ResultStore store(s.keepAll);
  if (auto read = readAll(*inputs, store, err); !read) {
    err << kProgram << ": " << read.error() << '\n';
    return kExitUsage;
  }
  inputs->clear();
  store.finish();

  if (const int64_t left = store.duplicateRows(); left > 0) {
    err << kProgram << ": " << left
        << " duplicate result rows counted once, the newest run_at kept (see the duplicates "
           "table; --keep-all counts every copy)\n";
  }

  const ReportOptions options{s.top, s.minTrades};
  const std::vector<GridCell> grid = buildGrid(store, s.minTrades);
  auto view = instrumentView(store, grid, s.strategy, s.threshold);
  if (!view) {
    err << kProgram << ": " << view.error() << '\n';
    return kExitUsage;
  }
  std::vector<GridCell> sortedGrid = grid;
  if (!s.sort.empty()) sortGrid(sortedGrid, sort);
  const History history = buildHistory(store, s.runGapMinutes * kSecondsPerMinute);
  const std::vector<Table> tables =
      buildTables(s, ReportData{store, options, sortedGrid, *view, history});

  int status = store.malformed() > 0 ? kExitFailed : kExitOK;
  if (!s.html.empty()) {
    auto written = writeWhole(s.html, [&](std::ostream& page) {
      renderHtml(PageData{grid, *view, history, s.minTrades}, tables, page);
    });
    if (!written) {
      err << kProgram << ": " << written.error() << '\n';
      status = kExitFailed;
    }
  }
  const auto formats = formatKinds();
  const auto format = std::find_if(formats.begin(), formats.end(),
                                   [&](const FormatKind& f) { return f.Name == s.format; });
  renderTables(format->Kind, tables, out);
  out.flush();
  if (!out) {
    err << kProgram << ": write standard output: " << std::strerror(errno) << '\n';
    status = kExitFailed;
  }
  return status;
}

}  // namespace brenvik::report
