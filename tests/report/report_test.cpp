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
                       "brenvik-report: " + path + ":6: line cut short\n");
  EXPECT_EQ(
      o.out,
      "{\n  \"overview\": {\"files\": 1, \"lines\": 6, \"result_rows\": 2, \"error_rows\": 0, "
      "\"malformed_lines\": 4, \"instruments\": 1, \"runs\": 1}\n}\n");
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
            "  files            3\n"
            "  lines            6\n"
            "  result_rows      5\n"
            "  error_rows       1\n"
            "  malformed_lines  0\n"
            "  instruments      3\n"
            "  runs             2\n"
            "\n"
            "Grid: strategy, interval and threshold\n"
            "strategy  interval  threshold  instruments  trades  wins  win_rate  total_roi_pct  "
            "mean_roi_pct  mean_max_drawdown_pct\n"
            "--------  --------  ---------  -----------  ------  ----  --------  -------------  "
            "------------  ---------------------\n"
            "s1        1m              0.1            3       7     6    0.8571          14.26     "
            "     4.75                   1.50\n"
            "s1        1h              0.1            2       8     4    0.5000           4.50     "
            "     2.25                   1.50\n"
            "\n"
            "Top 2 results by realized ROI (trades >= 1)\n"
            "rank  inst_id        interval  strategy  threshold  candles  trades  wins  win_rate  "
            "realized_roi_pct  max_drawdown_pct\n"
            "----  -------------  --------  --------  ---------  -------  ------  ----  --------  "
            "----------------  ----------------\n"
            "   1  BBB-USDT-SWAP  1m        s1              0.1      300       4     4    0.5000   "
            "          10.01              1.50\n"
            "   2  CCC-USDT-SWAP  1h        s1              0.1      300       3     3    0.5000   "
            "           7.00              1.50\n"
            "\n"
            "Failed downloads by error\n"
            "error          downloads  instruments  intervals\n"
            "-------------  ---------  -----------  ---------\n"
            "http 500 boom          1            1  1h\n");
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
            "run_at,host,result_rows,error_rows,files\n"
            "2025-03-01T10:00:00Z,h0,2,0," +
                s[0] +
                "\n"
                "2025-03-01T10:00:00Z,h1,1,1,-\n");
}

}  // namespace
}  // namespace brenvik::report
