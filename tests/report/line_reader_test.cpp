#include "report/line_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brenvik::report {
namespace {

class LineReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/line_reader_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& content) {
    const std::string path = dir_ + "/f";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string dir_;
};

TEST_F(LineReaderTest, SplitsLines) {
  const std::string kLong(3 << 20, 'x');  // longer than one read block
  const std::string kBlock(1 << 20, 'y');
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> lines;
  };
  const std::vector<Case> kCases = {
      {"empty file", "", {}},
      {"one line", "a\n", {"a"}},
      {"last line without line feed", "a\nb", {"a", "b"}},
      {"empty lines kept", "\n\na\n", {"", "", "a"}},
      {"carriage return kept", "a\r\n", {"a\r"}},
      {"a line longer than a block", "a\n" + kLong + "\nb\n", {"a", kLong, "b"}},
      {"a line across the block boundary", "ab\n" + kBlock + "\n", {"ab", kBlock}},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> got;
    std::vector<int64_t> numbers;
    auto done = forEachLine(write(c.content), [&](std::string_view line, int64_t n) {
      got.emplace_back(line);
      numbers.push_back(n);
    });
    ASSERT_TRUE(done.has_value()) << c.name;
    EXPECT_EQ(got, c.lines) << c.name;
    for (std::size_t i = 0; i < numbers.size(); ++i)
      EXPECT_EQ(numbers[i], int64_t(i + 1)) << c.name;
  }
}

TEST_F(LineReaderTest, Failures) {
  auto none = [](std::string_view, int64_t) {};
  EXPECT_EQ(forEachLine(dir_ + "/missing", none).error(),
            dir_ + "/missing: No such file or directory");
  EXPECT_EQ(forEachLine(dir_, none).error(), dir_ + ": Is a directory");
}

}  // namespace
}  // namespace brenvik::report
