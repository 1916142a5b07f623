#include "report/formats.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace brenvik::report {
namespace {

TEST(FormatsTest, NumberTexts) {
  struct Case {
    double value;
    int places;
    std::string_view shortest;
    std::string_view fixed;
  };
  const Case kCases[] = {
      {0.05, 2, "0.05", "0.05"},
      {0.1, 2, "0.1", "0.10"},
      {3, 2, "3", "3.00"},
      {-0.0, 2, "0", "0.00"},
      {-0.001, 2, "-0.001", "0.00"},
      {-0.005, 2, "-0.005", "-0.01"},
      {12.345, 2, "12.345", "12.35"},
      {1.0 / 3, 4, "0.3333333333333333", "0.3333"},
      {-7.5, 0, "-7.5", "-8"},
      {1e21, 2, "1e+21", "1000000000000000000000.00"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(shortestText(c.value), c.shortest) << c.value;
    EXPECT_EQ(fixedText(c.value, c.places), c.fixed) << c.value;
  }
}

TEST(FormatsTest, JsonStrings) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  const Case kCases[] = {
      {"plain", R"("plain")"},
      {"a \"b\" \\c", R"("a \"b\" \\c")"},
      {"line\nfeed\ttab\rcr", R"("line\nfeed\ttab\rcr")"},
      {"</script>&", R"("\u003c/script\u003e\u0026")"},
      {"\x1b\x01", R"("\u001b\u0001")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const Case& c : kCases) EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

// A small table of each kind of cell, with a text that needs quoting or escaping.
std::vector<Table> sample() {
  Table kv{
      "overview", "Overview", {{"item", CellKind::Text}, {"value", CellKind::Integer}}, {}, true};
  kv.Rows = {{std::string("files"), int64_t{2}}, {std::string("malformed_lines"), int64_t{13}}};
  Table t{"failures",
          "Failed downloads",
          {{"error", CellKind::Text},
           {"n", CellKind::Integer},
           {"share", CellKind::Decimal, 2},
           {"th", CellKind::Exact}},
          {}};
  t.Rows = {{std::string("http 429, \"slow\" | down"), int64_t{12}, 1.0 / 3, 0.05},
            {std::string("été\nbad"), int64_t{3}, -0.001, 0.5}};
  Table empty{"runs", "Runs", {{"run_at", CellKind::Text}}, {}};
  return {kv, t, empty};
}

std::string rendered(Format f) {
  std::ostringstream out;
  const std::vector<Table> tables = sample();
  renderTables(f, tables, out);
  return out.str();
}

TEST(FormatsTest, Text) {
  EXPECT_EQ(rendered(Format::Text),
            "Overview\n"
            "  files             2\n"
            "  malformed_lines  13\n"
            "\n"
            "Failed downloads\n"
            "error                     n  share    th\n"
            "-----------------------  --  -----  ----\n"
            "http 429, \"slow\" | down  12   0.33  0.05\n"
            "été bad                   3   0.00   0.5\n"
            "\n"
            "Runs\n"
            "  (none)\n");
}

TEST(FormatsTest, Csv) {
  EXPECT_EQ(rendered(Format::Csv),
            "item,value\n"
            "files,2\n"
            "malformed_lines,13\n"
            "\n"
            "error,n,share,th\n"
            "\"http 429, \"\"slow\"\" | down\",12,0.3333333333333333,0.05\n"
            "\"été\nbad\",3,-0.001,0.5\n"
            "\n"
            "run_at\n");
}

TEST(FormatsTest, Markdown) {
  EXPECT_EQ(rendered(Format::Markdown),
            "## Overview\n\n"
            "| item | value |\n"
            "| --- | ---: |\n"
            "| files | 2 |\n"
            "| malformed_lines | 13 |\n"
            "\n"
            "## Failed downloads\n\n"
            "| error | n | share | th |\n"
            "| --- | ---: | ---: | ---: |\n"
            "| http 429, \"slow\" \\| down | 12 | 0.33 | 0.05 |\n"
            "| été bad | 3 | 0.00 | 0.5 |\n"
            "\n"
            "## Runs\n\n"
            "(none)\n");
}

TEST(FormatsTest, Json) {
  EXPECT_EQ(rendered(Format::Json),
            "{\n"
            "  \"overview\": {\"files\": 2, \"malformed_lines\": 13},\n"
            "  \"failures\": [\n"
            "    {\"error\": \"http 429, \\\"slow\\\" | down\", \"n\": 12, "
            "\"share\": 0.3333333333333333, \"th\": 0.05},\n"
            "    {\"error\": \"été\\nbad\", \"n\": 3, \"share\": -0.001, \"th\": 0.5}\n"
            "  ],\n"
            "  \"runs\": []\n"
            "}\n");
}

}  // namespace
}  // namespace brenvik::report
