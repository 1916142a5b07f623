// A whole run whose responses are as large as a response may be (about 15 MiB decoded) and
// filled with what costs the most memory to keep: minimal candle rows by the hundred thousand,
// a huge message, an instrument list of empty objects. What the decoder keeps is bounded, so
// the run's peak memory stays small, the failed attempts are retried as usual, and the texts
// say which bound was passed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "child_process.h"
#include "fake_exchange.h"

namespace brenvik {
namespace {

using testing::FakeExchange;
using testing::FakeResponse;
using testing::respond;

constexpr size_t kBodyBytes = 15 << 20;
constexpr long kPeakRssLimitKiB = 32 * 1024;

std::string repeatedUntilFull(std::string_view head, std::string_view element,
                              std::string_view tail) {
  std::string body(head);
  body.reserve(kBodyBytes + element.size() + tail.size());
  while (body.size() < kBodyBytes) body.append(element).append(",");
  body.pop_back();
  return body.append(tail);
}

std::string goodCandles() {
  constexpr int64_t kStart = 1'700'000'000'000;
  std::string rows = "[";
  for (int i = 299; i >= 0; --i) {
    const std::string t = std::to_string(kStart + i * 60'000);
    const std::string p = std::to_string(100 + i % 7);
    rows += "[\"" + t + "\",\"" + p + "\",\"" + p + ".5\",\"" + p + "\",\"" + p + "\",\"1\"]";
    if (i > 0) rows += ",";
  }
  return testing::okEnvelope(rows + "]");
}

struct SweepRun : testing::ChildRun {
  std::string rows;
};

// brenvik_loopback against `baseURL`, its peak resident memory taken from the kernel.
SweepRun runSweep(const std::string& baseURL) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("response_memory_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "rows.jsonl").string();
  SweepRun run;
  static_cast<testing::ChildRun&>(run) =
      testing::runChild({BRENVIK_LOOPBACK, baseURL, "-", "-out", out}, (dir / "stderr").string());
  std::ifstream in(out);
  std::stringstream rows;
  rows << in.rdbuf();
  run.rows = rows.str();
  std::filesystem::remove_all(dir);
  return run;
}

// The large bodies, made on the fake's first request.
struct Bodies {
  std::string manyInstruments = repeatedUntilFull(R"({"code":"0","data":[)", "{}", "]}");
  std::string oneInstrument =
      testing::okEnvelope("[" + testing::instrumentJson("AAA-USDT-SWAP") + "]");
  std::string manyRows =
      repeatedUntilFull(R"({"code":"0","msg":"","data":[)", R"(["1","1","1","1","1","1"])", "]}");
  std::string hugeMessage =
      R"({"code":"1","msg":")" + std::string(kBodyBytes, 'x') + R"(","data":[]})";
  std::string good = goodCandles();
};

// Prints the run's peak memory and holds it to the bound the README gives.
void expectSmallPeak(const SweepRun& run, std::string_view what) {
  std::cout << "peak RSS of " << what << ": " << run.peakRssKiB << " KiB\n";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own memory makes the peak meaningless here";
#else
  EXPECT_LT(run.peakRssKiB, kPeakRssLimitKiB);
#endif
}

std::string rowOf(const std::string& rows, std::string_view interval) {
  const size_t at = rows.find("\"interval\":\"" + std::string(interval) + "\"");
  if (at == std::string::npos) return {};
  const size_t start = rows.rfind('\n', at);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  return rows.substr(from, rows.find('\n', at) - from);
}

TEST(ResponseMemoryTest, LargestResponsesKeepTheRunSmall) {
  std::once_flag made;
  std::unique_ptr<Bodies> bodies;
  std::atomic<int> instrumentRequests = 0;
  FakeExchange fake(FakeExchange::Scheme::Http, 5);
  fake.setHandler([&](const testing::SeenRequest& req) -> FakeResponse {
    std::call_once(made, [&] { bodies = std::make_unique<Bodies>(); });
    if (req.path == "/api/v5/public/instruments") {
      return respond(instrumentRequests++ == 0 ? bodies->manyInstruments : bodies->oneInstrument);
    }
    const std::string bar = req.params.at("bar");
    if (bar == "1m") return respond(bodies->manyRows);
    if (bar == "3m") return respond(bodies->hugeMessage);
    return respond(bodies->good);
  });

  const SweepRun run = runSweep(fake.baseURL());
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(instrumentRequests, 2);
  EXPECT_TRUE(rowOf(run.rows, "1m").ends_with(R"("error":"json: more than 10000 candle rows"})"))
      << rowOf(run.rows, "1m");
  EXPECT_TRUE(rowOf(run.rows, "3m")
                  .ends_with(R"("error":"okx code=1 msg=)" + std::string(4096, 'x') +
                             " [cut at 4096 of " + std::to_string(kBodyBytes) + R"( bytes]"})"));
  EXPECT_NE(rowOf(run.rows, "2h").find(R"("candles":300)"), std::string::npos);
  expectSmallPeak(run, "the run");
}

// An instrument id of 4 MB, within the bound on the whole list: the run leaves it out and says
// so in one line, so that it neither takes the run's memory nor makes lines too long for the
// report (1 MiB), and sweeps the other instruments as usual.
TEST(ResponseMemoryTest, AnInstrumentIdOfFourMegabytesIsLeftOut) {
  constexpr size_t kIdBytes = 4'000'000;  // 4 MB: the list stays within its bound of 4 MiB
  constexpr size_t kReportLineLimit = 1 << 20;
  const std::string suffix = "-USDT-SWAP";
  std::once_flag made;
  std::unique_ptr<std::string> list;
  std::unique_ptr<std::string> candles;
  FakeExchange fake(FakeExchange::Scheme::Http, 5);
  fake.setHandler([&](const testing::SeenRequest& req) -> FakeResponse {
    std::call_once(made, [&] {
      list = std::make_unique<std::string>(testing::okEnvelope(
          "[" + testing::instrumentJson(std::string(kIdBytes - suffix.size(), 'X') + suffix) + "," +
          testing::instrumentJson("AAA-USDT-SWAP") + "]"));
      candles = std::make_unique<std::string>(goodCandles());
    });
    return respond(req.path == "/api/v5/public/instruments" ? *list : *candles);
  });

  const SweepRun run = runSweep(fake.baseURL());
  EXPECT_EQ(run.status, 0) << run.errors.substr(0, 200);
  EXPECT_EQ(run.errors, "left out an instrument whose id is longer than 256 bytes: \"" +
                            std::string(64, 'X') + "\" [cut at 64 of " + std::to_string(kIdBytes) +
                            " bytes]\n");
  EXPECT_EQ(std::count(run.rows.begin(), run.rows.end(), '\n'), 7 * 16);
  std::istringstream lines(run.rows);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_LT(line.size(), kReportLineLimit);
    EXPECT_NE(line.find(R"("inst_id":"AAA-USDT-SWAP")"), std::string::npos);
  }
  expectSmallPeak(run, "the run with a 4 MB id");
}

}  // namespace
}  // namespace brenvik
