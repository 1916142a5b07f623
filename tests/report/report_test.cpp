#include "report/report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace brenvik::report {
namespace {

// Rows as the sweep writes them.
std::string resultRow(std::string_view host, std::string_view inst, std::string_view interval,
                      std::string_view strategy, std::string_view threshold, int trades, int wins,
                      std::string_view roi) {
  std::string r = R"({"run_at":"2025-03-01T10:00:00Z","host":")";
  r.append(host).append(R"(","provider":"okx_public","inst_id":")").append(inst);
  r.append(R"(","interval":")").append(interval).append(R"(","strategy":")").append(strategy);
  r.append(R"(","threshold":)").append(threshold).append(R"(,"candles":300,"metrics":{"trades":)");
  r.append(std::to_string(trades)).append(R"(,"wins":)").append(std::to_string(wins));
  r.append(R"(,"losses":)").append(std::to_string(trades - wins));
  r.append(R"(,"win_rate":0.5,"realized_roi_pct":)").append(roi);
  r.append(R"(,"max_drawdown_pct":1.5}})");
  return r + "\n";
}

std::string errorRow(std::string_view host, std::string_view inst, std::string_view interval,
                     std::string_view error) {
  std::string r = R"({"run_at":"2025-03-01T10:00:00Z","host":")";
  r.append(host).append(R"(","provider":"okx_public","inst_id":")").append(inst);
  r.append(R"(","interval":")").append(interval);
  r.append(R"(","strategy":"","threshold":0,"candles":0,"metrics":{"trades":0,"wins":0,)");
  r.append(R"("losses":0,"win_rate":0,"realized_roi_pct":0,"max_drawdown_pct":0},"error":")");
  return r.append(error).append("\"}\n");
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/report_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "brenvik-report");
    std::ostringstream out, err;
    const int status = runReport(args, out, err);
    return {status, out.str(), err.str()};
  }

  // Three shards of one sweep: two hosts, one failed download.
  std::vector<std::string> writeShards() {
    return {
        write("shard-0.jsonl",
              resultRow("h0", "AAA-USDT-SWAP", "1m", "s1", "0.1", 3, 2, "4.25") +
                  resultRow("h0", "AAA-USDT-SWAP", "1h", "s1", "0.1", 5, 1, "-2.5")),
        write("shard-1.jsonl", resultRow("h1", "BBB-USDT-SWAP", "1m", "s1", "0.1", 4, 4, "10.01") +
                                   errorRow("h1", "BBB-USDT-SWAP", "1h", "http 500 boom")),
        write("shard-2.jsonl", resultRow("h1", "CCC-USDT-SWAP", "1m", "s1", "0.1", 0, 0, "-0") +
                                   resultRow("h1", "CCC-USDT-SWAP", "1h", "s1", "0.1", 3, 3, "7")),
    };
  }

  std::string dir_;
};

TEST_F(ReportTest, ExitStatuses) {
  const std::string good = write("good.jsonl", resultRow("h", "A", "1m", "s1", "0.1", 1, 1, "1"));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string errStart;
  };
  const std::vector<Case> kCases = {
      {"a report", {good}, 0, ""},
      {"help", {"--help"}, 0, ""},
      {"no file", {}, 2, "brenvik-report: files is required"},
      {"unknown option",
       {"--bogus", good},
       2,
       "brenvik-report: The following argument was not expected: --bogus"},
      {"unknown format",
       {"-f", "xml", good},
       2,
       "brenvik-report: --format: xml not in {text,csv,markdown,json}"},
      {"unknown table",
       {"-t", "grid,nope", good},
       2,
       "brenvik-report: --tables: unknown table \"nope\""},
      {"negative top", {"-n", "-1", good}, 2, "brenvik-report: --top: Value -1 not in range"},
      {"unknown sort column",
       {"-s", "roi", good},
       2,
       "brenvik-report: --sort: unknown grid column \"roi\""},
      {"missing file",
       {good, dir_ + "/none.jsonl"},
       2,
       "brenvik-report: " + dir_ + "/none.jsonl: No such file"},
      {"a directory", {dir_}, 2, "brenvik-report: " + dir_ + ": Is a directory"},
      {"page cannot be written",
       {"--html", dir_ + "/no/such/dir/p.html", good},
       1,
       "brenvik-report: write " + dir_ + "/no/such/dir/p.html: "},
  };
  for (const Case& c : kCases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.err;
    EXPECT_TRUE(o.err.starts_with(c.errStart)) << c.name << "\n" << o.err;
    if (c.errStart.empty()) {
      EXPECT_EQ(o.err, "") << c.name;
    }
  }
}

TEST_F(ReportTest, MalformedLinesAreReportedAndSkipped) {
  const std::string good = resultRow("h", "AAA-USDT-SWAP", "1m", "s1", "0.1", 2, 1, "3.5");
  const std::string path = write("mixed.jsonl", good + "{\"run_at\":\n" + good + "[1]\n" + "\n" +
                                                    good.substr(0, good.size() - 20));
  const Outcome o = run({"-f", "json", "-t", "overview", path});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "brenvik-report: " + path + ":2: line cut short\n" + "brenvik-report: " + path +
                       ":4: not a JSON object\n" + "brenvik-report: " + path + ":5: empty line\n" +
                       "brenvik-report: " + path + ":6: line cut short\n" +
                       "brenvik-report: 1 duplicate result rows counted once, the newest run_at "
                       "kept (see the duplicates table; --keep-all counts every copy)\n");
  EXPECT_EQ(
      o.out,
      "{\n  \"overview\": {\"files\": 1, \"lines\": 6, \"result_rows\": 2, \"error_rows\": 0, "
      "\"malformed_lines\": 4, \"duplicate_rows_left_out\": 1, \"instruments\": 1, "
      "\"runs\": 1}\n}\n");
}

// Hostile or broken input costs its own line and nothing else: each case is one bad line
// between two good rows, reported as FILE:LINE: reason and left out of every count.
TEST_F(ReportTest, HostileLinesAreReportedAndSkipped) {
  const std::string good = resultRow("h", "AAA-USDT-SWAP", "1m", "s1", "0.1", 2, 1, "3.5");
  auto withTrades = [](std::string row, std::string_view trades) {
    const std::size_t at = row.find("\"trades\":2");
    return row.replace(at, 10, "\"trades\":" + std::string(trades));
  };
  struct Case {
    std::string name;
    std::string bad;
    std::string reason;
  };
  const std::vector<Case> kCases = {
      {"a line longer than 1 MiB", std::string((1 << 20) + 1, ' ') + good, "line too long"},
      {"a line of 5 MiB", std::string(5 << 20, 'x') + "\n", "line too long"},
      {"negative trades", withTrades(good, "-1"), "\"metrics.trades\" is negative"},
      {"negative wins", resultRow("h", "AAA-USDT-SWAP", "1m", "s1", "0.1", 2, -1, "3.5"),
       "\"metrics.wins\" is negative"},
      {"trades whose sum overflows", withTrades(good, "9223372036854775807"),
       "counts too large to add up"},
  };
  for (const Case& c : kCases) {
    const std::string other = resultRow("h", "BBB-USDT-SWAP", "1m", "s1", "0.1", 2, 1, "3.5");
    const std::string path = write("bad.jsonl", good + c.bad + other);
    const Outcome o = run({"-f", "json", "-t", "overview", path});
    EXPECT_EQ(o.status, 0) << c.name;
    EXPECT_EQ(o.err, "brenvik-report: " + path + ":2: " + c.reason + "\n") << c.name;
    EXPECT_NE(o.out.find("\"result_rows\": 2,"), std::string::npos) << c.name << "\n" << o.out;
    EXPECT_NE(o.out.find("\"malformed_lines\": 1,"), std::string::npos) << c.name;
  }
}

// An interval name whose bar length does not fit a 64-bit count of minutes is still a name.
TEST_F(ReportTest, HugeIntervalNamesAreOrderedAsText) {
  const std::string path =
      write("iv.jsonl", resultRow("h", "A", "9223372036854775807M", "s1", "0.1", 1, 1, "1") +
                            resultRow("h", "A", "1m", "s1", "0.1", 1, 1, "1") +
                            resultRow("h", "A", "153722867280912931w", "s1", "0.1", 1, 1, "1"));
  const Outcome o = run({"-f", "csv", "-t", "grid", "-k", "0", path});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::size_t a = o.out.find("s1,1m,");
  const std::size_t b = o.out.find("s1,153722867280912931w,");
  const std::size_t c = o.out.find("s1,9223372036854775807M,");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(c, std::string::npos) << o.out;
}

// Markdown is read as HTML by most renderers: no cell may carry markup of its own.
TEST_F(ReportTest, MarkdownCellsCarryNoMarkup) {
  const std::string path =
      write("md.jsonl",
            resultRow("<b>x</b>", "<script>alert(1)</script>", "1m", "s&amp;", "0.1", 3, 1, "1") +
                errorRow("h", "<img src=x onerror=alert(1)>", "1m", "a|b & c"));
  const Outcome o = run({"-f", "markdown", path});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find('<'), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find('>'), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(o.out.find("s&amp;amp;"), std::string::npos);
  EXPECT_NE(o.out.find("a\\|b &amp; c"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
}

TEST_F(ReportTest, ShardOrderDoesNotMatter) {
  const std::vector<std::string> s = writeShards();
  const std::vector<std::vector<std::string>> kOrders = {
      {s[0], s[1], s[2]}, {s[2], s[0], s[1]}, {s[1], s[2], s[0]}};
  std::string first;
  for (const auto& files : kOrders) {
    std::vector<std::string> args = {"-f", "json", "-k", "0"};
    args.insert(args.end(), files.begin(), files.end());
    const Outcome o = run(args);
    ASSERT_EQ(o.status, 0) << o.err;
    if (first.empty()) first = o.out;
    EXPECT_EQ(o.out, first);
  }
}

TEST_F(ReportTest, TablesOfThreeShards) {
  const std::vector<std::string> s = writeShards();
  const Outcome o = run({"-k", "1", "-n", "2", "-s", "total_roi_pct", "-t",
                         "overview,grid,top,failures", s[2], s[0], s[1]});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "Overview\n"
            "  files                    3\n"
            "  lines                    6\n"
            "  result_rows              5\n"
            "  error_rows               1\n"
            "  malformed_lines          0\n"
            "  duplicate_rows_left_out  0\n"
            "  instruments              3\n"
            "  runs                     2\n"
            "\n"
            "Grid: strategy, interval and threshold\n"
            "roi_std_error: standard error of the mean ROI across instruments (sample standard "
            "deviation over the square root of their count). positive_share: share of instruments "
            "with ROI above 0. \"too few\": fewer than 1 trades (--min-trades); left out of the "
            "top list and the colour scale.\n"
            "strategy  interval  threshold  instruments  trades  wins  win_rate  total_roi_pct  "
            "mean_roi_pct  median_roi_pct  roi_std_error  positive_share  mean_max_drawdown_pct  "
            "sample\n"
            "--------  --------  ---------  -----------  ------  ----  --------  -------------  "
            "------------  --------------  -------------  --------------  ---------------------  "
            "------\n"
            "s1        1m              0.1            3       7     6    0.8571          14.26     "
            "   4.7533            4.25         2.9006          0.6667                    1.5  \n"
            "s1        1h              0.1            2       8     4       0.5            4.5     "
            "     2.25            2.25           4.75             0.5                    1.5  \n"
            "\n"
            "Top 2 results by realized ROI (trades >= 1)\n"
            "Neighbouring thresholds with the identical result are one entry, threshold to "
            "threshold_to.\n"
            "rank  inst_id        interval  strategy  threshold  threshold_to  candles  trades  "
            "wins  win_rate  realized_roi_pct  max_drawdown_pct\n"
            "----  -------------  --------  --------  ---------  ------------  -------  ------  "
            "----  --------  ----------------  ----------------\n"
            "   1  BBB-USDT-SWAP  1m        s1              0.1           0.1      300       4  "
            "   4       0.5             10.01               1.5\n"
            "   2  CCC-USDT-SWAP  1h        s1              0.1           0.1      300       3  "
            "   3       0.5                 7               1.5\n"
            "\n"
            "Failed downloads by kind of error\n"
            "{inst_id} and {interval} stand for each failed download's own; failed lists the "
            "instrument and interval of each, to run again.\n"
            "error          downloads  instruments  intervals  failed\n"
            "-------------  ---------  -----------  ---------  ----------------\n"
            "http 500 boom          1            1  1h         BBB-USDT-SWAP 1h\n");
}

// A result met in two inputs counts once (the newer run's copy), is named with its files and
// runs, and --keep-all counts both; an empty input is still listed.
TEST_F(ReportTest, JoinsNeitherDoubleNorHide) {
  std::string older = resultRow("h0", "AAA", "1m", "s1", "0.1", 4, 1, "-5");
  older.replace(older.find("2025-03-01T10:00:00Z"), 20, "2025-02-28T09:00:00Z");
  const std::string a =
      write("a.jsonl", older + resultRow("h0", "BBB", "1m", "s1", "0.1", 2, 1, "1"));
  const std::string b = write("b.jsonl", resultRow("h1", "AAA", "1m", "s1", "0.1", 3, 3, "6"));
  const std::string empty = write("empty.jsonl", "");

  const Outcome once = run({"-f", "csv", "-t", "grid,duplicates,runs", a, b, empty});
  ASSERT_EQ(once.status, 0);
  EXPECT_EQ(once.err,
            "brenvik-report: 1 duplicate result rows counted once, the newest run_at kept (see "
            "the duplicates table; --keep-all counts every copy)\n");
  EXPECT_NE(once.out.find("s1,1m,0.1,2,5,4,0.8,7,3.5,3.5,2.5,1,1.5,\n"), std::string::npos)
      << once.out;
  EXPECT_NE(once.out.find("AAA,1m,s1,0.1,2," + b + " (2025-03-01T10:00:00Z h1)," + a +
                          " (2025-02-28T09:00:00Z h0); " + b + " (2025-03-01T10:00:00Z h1)\n"),
            std::string::npos)
      << once.out;
  EXPECT_NE(once.out.find(a + ",2025-02-28T09:00:00Z 2025-03-01T10:00:00Z,h0,2,2,0,0,2,2\n"),
            std::string::npos)
      << once.out;
  EXPECT_NE(once.out.find(empty + ",,,0,0,0,0,0,0\n"), std::string::npos) << once.out;

  const Outcome all = run({"-f", "csv", "-t", "grid,duplicates", "--keep-all", a, b, empty});
  ASSERT_EQ(all.status, 0);
  EXPECT_EQ(all.err, "");
  EXPECT_NE(all.out.find("s1,1m,0.1,3,9,5,0.5556,2,0.6667,1,"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("AAA,1m,s1,0.1,2,all,"), std::string::npos) << all.out;
}

// --min-trades marks grid rows with fewer trades and keeps them out of the top list.
TEST_F(ReportTest, MinTradesMarksSmallSamples) {
  const std::string path =
      write("k.jsonl", resultRow("h", "AAA", "1m", "s1", "0.1", 2, 2, "9") +
                           resultRow("h", "AAA", "1h", "s1", "0.1", 5, 1, "1") +
                           resultRow("h", "BBB", "1m", "s1", "0.1", 1, 1, "3"));
  const Outcome o = run({"-f", "csv", "-t", "grid,top", "-k", "4", path});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("s1,1m,0.1,2,3,3,1,12,6,6,3,1,1.5,too few\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("s1,1h,0.1,1,5,1,0.2,1,1,1,,1,1.5,\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("1,AAA,1h,s1,0.1,0.1,300,5,1,0.5,1,1.5\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("BBB"), std::string::npos) << o.out;
}

// The per-instrument view: by default the strategy and threshold of the best grid cell with
// enough trades, instruments by their total ROI, a gap where an interval has no result.
TEST_F(ReportTest, InstrumentsByInterval) {
  const std::string path =
      write("i.jsonl", resultRow("h", "AAA", "1h", "s1", "0.1", 3, 2, "2") +
                           resultRow("h", "AAA", "1m", "s1", "0.1", 3, 2, "-1.5") +
                           resultRow("h", "BBB", "1m", "s1", "0.1", 3, 2, "4") +
                           resultRow("h", "AAA", "1m", "s1", "0.2", 1, 1, "50") +  // too few
                           resultRow("h", "CCC", "1m", "s2", "0.1", 3, 0, "-2"));
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  const Case kCases[] = {
      {{},
       "inst_id,total_roi_pct,trades,1m,1h\n"
       "BBB,4,3,4,\n"
       "AAA,0.5,6,-1.5,2\n"},
      {{"--strategy", "s2", "--threshold", "0.1"},
       "inst_id,total_roi_pct,trades,1m\n"
       "CCC,-2,3,-2\n"},
      {{"--strategy", "s1", "--threshold", "0.2"},
       "inst_id,total_roi_pct,trades,1m\n"
       "AAA,50,1,50\n"},
      {{"--strategy", "nope"}, "inst_id,total_roi_pct,trades\n"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = {"-f", "csv", "-t", "instruments"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path);
    const Outcome o = run(args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.out) << (c.options.empty() ? "default" : c.options[1]);
  }
  const Outcome text = run({"-t", "instruments", path});
  EXPECT_TRUE(
      text.out.starts_with("Instruments: realized ROI by interval, s1 (long) at threshold 0.1\n"))
      << text.out;
  EXPECT_NE(text.out.find("BBB                  4       3     4   –\n"), std::string::npos)
      << text.out;
}

TEST_F(ReportTest, ADashReadsStandardInput) {
  const std::vector<std::string> s = writeShards();
  const int saved = ::dup(STDIN_FILENO);
  const int fd = ::open(s[1].c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  const Outcome o = run({"-t", "runs", "-f", "csv", s[0], "-"});
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(o.out,
            "file,run_at,host,lines,result_rows,error_rows,malformed_lines,instruments,downloads\n"
            "-,2025-03-01T10:00:00Z,h1,2,1,1,0,1,2\n" +
                s[0] + ",2025-03-01T10:00:00Z,h0,2,2,0,0,1,2\n");
}

}  // namespace
}  // namespace brenvik::report
