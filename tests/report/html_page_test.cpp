// Renders the report's page in headless Chromium and reads the heat maps back from the DOM
// that the browser built, so the page is checked as a browser sees it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "report/report.h"

namespace brenvik::report {
namespace {

// Headless Chromium without a network: every flag that keeps it from dialling out.
constexpr const char* kChromiumFlags =
    "--headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
    "--disable-background-networking --disable-component-update --disable-sync";

std::string row(std::string_view strategy, std::string_view inst, std::string_view interval,
                std::string_view threshold, std::string_view roi) {
  std::string r =
      R"({"run_at":"2025-03-01T10:00:00Z","host":"h","provider":"okx_public","inst_id":")";
  r.append(inst).append(R"(","interval":")").append(interval).append(R"(","strategy":")");
  r.append(strategy).append(R"(","threshold":)").append(threshold);
  r.append(R"(,"candles":300,"metrics":{"trades":2,"wins":1,"losses":1,"win_rate":0.5,)");
  r.append(R"("realized_roi_pct":)").append(roi).append(R"(,"max_drawdown_pct":1}})");
  return r + "\n";
}

std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 65536> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

std::string attribute(const std::string& element, const std::string& name) {
  std::smatch m;
  const std::regex re(name + "=\"([^\"]*)\"");
  return std::regex_search(element, m, re) ? m[1].str() : "(absent)";
}

class HtmlPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/html_page_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(HtmlPageTest, HeatMapsRenderInChromium) {
  ASSERT_FALSE(capture("command -v chromium").empty())
      << "chromium is missing: run scripts/setup.sh";
  // Two strategies over two intervals and two thresholds; four of the eight cells have rows.
  // The second strategy's name, s2<&>, needs escaping in HTML.
  const std::string rows = row("s1", "AAA", "1m", "0.1", "1") + row("s1", "BBB", "1m", "0.1", "2") +
                           row("s1", "AAA", "1m", "0.2", "-3.33") +
                           row("s1", "AAA", "1h", "0.1", "0.5") +
                           row(R"(s2\u003c\u0026\u003e)", "AAA", "1m", "0.1", "-4.25");
  const std::string input = dir_ + "/sweep.jsonl";
  const std::string page = dir_ + "/report.html";
  std::ofstream(input) << rows;
  std::ostringstream out, err;
  const std::vector<std::string> args = {"brenvik-report", "--html", page, "-t", "overview", input};
  ASSERT_EQ(runReport(args, out, err), 0) << err.str();

  std::ifstream in(page);
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Self-contained: nothing to fetch, not even a relative resource.
  for (const char* outside : {"http:", "https:", "src=", "href=", "@import", "<link"}) {
    EXPECT_EQ(source.find(outside), std::string::npos) << outside;
  }

  std::filesystem::create_directory(dir_ + "/profile");
  const std::string dom =
      capture(std::string("timeout 120 chromium ") + kChromiumFlags + " --user-data-dir=" + dir_ +
              "/profile --dump-dom file://" + page + " 2>/dev/null");
  ASSERT_NE(dom.find("</html>"), std::string::npos) << "no DOM from chromium";

  std::map<std::string, std::string> cells;  // "strategy interval threshold" -> element
  int empty = 0;
  const std::regex cellRe(R"re(<g class="cell( empty)?"[^>]*>)re");
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), cellRe); it != std::sregex_iterator();
       ++it) {
    const std::string element = it->str();
    if ((*it)[1].matched) {
      ++empty;
      continue;
    }
    cells[attribute(element, "data-strategy") + " " + attribute(element, "data-interval") + " " +
          attribute(element, "data-threshold")] = element;
  }
  EXPECT_EQ(empty, 4);
  ASSERT_EQ(cells.size(), 4u);

  struct Want {
    std::string key;
    std::string mean;
    std::string instruments;
  };
  const Want kWant[] = {{"s1 1m 0.1", "1.5", "2"},
                        {"s1 1m 0.2", "-3.33", "1"},
                        {"s1 1h 0.1", "0.5", "1"},
                        {"s2&lt;&amp;&gt; 1m 0.1", "-4.25", "1"}};
  for (const Want& w : kWant) {
    ASSERT_TRUE(cells.contains(w.key)) << w.key;
    EXPECT_EQ(attribute(cells[w.key], "data-mean-roi-pct"), w.mean) << w.key;
    EXPECT_EQ(attribute(cells[w.key], "data-instruments"), w.instruments) << w.key;
    // The hover text carries the exact mean.
    EXPECT_NE(dom.find("mean realized ROI " + w.mean + " % over " + w.instruments + " instruments"),
              std::string::npos)
        << w.key;
  }
  // The largest loss takes the loss end of the scale; the legend shows the same bound.
  EXPECT_NE(dom.find(R"x(fill="rgb(215,48,39)" stroke="#fff"></rect><text)x"), std::string::npos);
  EXPECT_NE(dom.find("<stop offset=\"0\" stop-color=\"rgb(215,48,39)\">"), std::string::npos);
  EXPECT_NE(dom.find(">-4.25</text>"), std::string::npos);
  EXPECT_NE(dom.find("<figcaption>s1</figcaption>"), std::string::npos);
  EXPECT_NE(dom.find("<figcaption>s2&lt;&amp;&gt;</figcaption>"), std::string::npos);
}

}  // namespace
}  // namespace brenvik::report
