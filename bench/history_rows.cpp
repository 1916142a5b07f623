// Writes the output files of a history of sweeps, for measuring brenvik-report: RUNS daily
// sweeps of INSTRUMENTS instruments, each split into SHARDS shards whose run_at lie minutes
// apart, one file per shard (DIR/day-DD-shard-S.jsonl). The rows are the sweep's own (written
// by its row writer), with realistic values: a few trades per result, ROIs that are sums of
// the ladder's outcomes, and a few failed downloads per run. With "trades" each shard also gets
// its trade ledger (DIR/day-DD-shard-S-trades.jsonl, by the ledger's own writer): the trades
// whose ROIs make up each row, which the rows do not change. The same arguments always give the
// same bytes.
//   history_rows DIR [RUNS=20] [INSTRUMENTS=250] [SHARDS=4] [trades]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "rows/result_row.h"
#include "rows/trade_line.h"

namespace {

using brenvik::Metrics;
using brenvik::Row;
using brenvik::TradeExitLine;
using brenvik::TradeLine;

constexpr const char* kIntervals[] = {"1m", "3m", "5m", "15m", "30m", "1h", "2h"};
constexpr const char* kStrategies[] = {"strategy1_baseline", "strategy2_baseline"};
constexpr double kThresholds[] = {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5};
// What one trade can earn: the stop, a rung then the stop, the ladder's rungs, and closes on
// the last candle in between.
constexpr double kTradeROIs[] = {-10, -10, -3.2, -3.2, 3.4, 8.35, 14.95, -1.37, 2.06, 0.54};
constexpr int kFailedPerThousand = 4;           // failed downloads per thousand
constexpr int kShardMinutes = 3;                // between the run_at of one sweep's shards
constexpr int64_t kFirstDayMs = 1740787200000;  // 2025-03-01T00:00:00Z
constexpr int64_t kDayMs = 86400000;
constexpr int64_t kBarMs = 300000;  // trades are spread over 5m bars
constexpr int64_t kBarsHeld = 3;

// xorshift64*: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed | 1) {}
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

double round2(double x) { return std::round(x * 100) / 100; }
double round4(double x) { return std::round(x * 10000) / 10000; }

// The parts of a position closed that give one of kTradeROIs, after `entry`.
std::vector<TradeExitLine> exitsFor(double roi, int64_t entry) {
  using namespace brenvik;
  const int64_t at = entry + kBarsHeld * kBarMs;
  const TradeExitLine rung1{at, kReasonTakeProfit, 1, 0.34, 10};
  const TradeExitLine rung2{at, kReasonTakeProfit, 2, 0.33, 15};
  if (roi == -10) return {{at, kReasonStop, 0, 1, -10}};
  if (roi == -3.2) return {rung1, {at, kReasonStop, 0, 0.66, -10}};
  if (roi == 3.4) return {rung1, {at, kReasonLastCandle, 0, 0.66, 0}};
  if (roi == 8.35) return {rung1, rung2, {at, kReasonLastCandle, 0, 0.33, 0}};
  if (roi == 14.95) return {rung1, rung2, {at, kReasonTakeProfit, 3, 0.33, 20}};
  return {{at, kReasonLastCandle, 0, 1, roi}};
}

// One simulation's metrics: fewer trades at higher thresholds, as the sweep gives; the ROI of
// each trade in `rois`.
Metrics metricsFor(Random& random, int thresholdIndex, std::vector<double>& rois) {
  Metrics m;
  m.Trades = random.below(9 - thresholdIndex);
  rois.clear();
  double sum = 0, peak = 0, drawdown = 0;
  for (int64_t t = 0; t < m.Trades; ++t) {
    const double roi = kTradeROIs[random.below(std::size(kTradeROIs))];
    rois.push_back(roi);
    sum += roi;
    m.Wins += roi > 0;
    peak = std::max(peak, sum);
    if (peak > 0) drawdown = std::max(drawdown, peak - sum);
  }
  m.Losses = m.Trades - m.Wins;
  m.WinRate =
      m.Trades > 0 ? round4(static_cast<double>(m.Wins) / static_cast<double>(m.Trades)) : 0;
  m.RealizedROI = round2(sum);
  m.MaxDrawdown = round2(drawdown);
  return m;
}

std::string runAt(int day, int shard) {
  char text[32];
  std::snprintf(text, sizeof text, "2025-03-%02dT06:%02d:00Z", day + 1, shard * kShardMinutes);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bool withTrades = argc == 6 && std::string(argv[5]) == "trades";
  if (argc < 2 || argc > 6 || (argc == 6 && !withTrades)) {
    std::fprintf(stderr, "usage: %s DIR [RUNS=20] [INSTRUMENTS=250] [SHARDS=4] [trades]\n",
                 argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  const int instruments = argc > 3 ? std::atoi(argv[3]) : 250;
  const int shards = argc > 4 ? std::atoi(argv[4]) : 4;
  if (runs < 1 || runs > 28 || instruments < 1 || shards < 1 || shards > 20) {
    std::fprintf(stderr, "history_rows: RUNS 1-28, INSTRUMENTS >= 1, SHARDS 1-20\n");
    return 2;
  }
  std::vector<std::string> names;
  for (int i = 0; i < instruments; ++i) names.push_back("COIN" + std::to_string(i) + "-USDT-SWAP");

  Random random(20250301);
  brenvik::RowLines lines;
  brenvik::TradeLines tradeLines;
  std::vector<double> rois;
  for (int day = 0; day < runs; ++day) {
    for (int shard = 0; shard < shards; ++shard) {
      char file[64];
      std::snprintf(file, sizeof file, "/day-%02d-shard-%d.jsonl", day + 1, shard);
      std::ofstream out(dir + file, std::ios::binary);
      char ledgerFile[64];
      std::snprintf(ledgerFile, sizeof ledgerFile, "/day-%02d-shard-%d-trades.jsonl", day + 1,
                    shard);
      std::ofstream ledger;
      if (withTrades) ledger.open(dir + ledgerFile, std::ios::binary);
      const std::string at = runAt(day, shard);
      const std::string host = "node-" + std::to_string(shard);
      for (int i = shard; i < instruments; i += shards) {
        for (const char* interval : kIntervals) {
          Row row{.RunAt = at,
                  .Host = host,
                  .Provider = "okx_public",
                  .InstID = names[i],
                  .Interval = interval};
          lines.startDownload(row);
          if (random.below(1000) < kFailedPerThousand) {
            row.Error = "http 502 Bad Gateway";
            out << *lines.line(row);
            continue;
          }
          row.Candles = 300;
          for (const char* strategy : kStrategies) {
            for (int t = 0; t < static_cast<int>(std::size(kThresholds)); ++t) {
              row.Strategy = strategy;
              row.Threshold = kThresholds[t];
              row.metrics = metricsFor(random, t, rois);
              if (withTrades && !rois.empty()) {
                tradeLines.startResult();
                for (std::size_t k = 0; k < rois.size(); ++k) {
                  const int64_t entry =
                      kFirstDayMs + day * kDayMs + static_cast<int64_t>(k) * 4 * kBarsHeld * kBarMs;
                  tradeLines.append(
                      TradeLine{.RunAt = row.RunAt,
                                .Host = row.Host,
                                .InstID = row.InstID,
                                .Interval = row.Interval,
                                .Strategy = row.Strategy,
                                .Threshold = row.Threshold,
                                .Side = t % 2 == 0 ? brenvik::kSideLong : brenvik::kSideShort,
                                .EntryTs = entry,
                                .EntryPrice = 1 + i * 0.25,
                                .EntryScore = 0.3 + t * 0.01,
                                .Exits = exitsFor(rois[k], entry),
                                .BarsHeld = kBarsHeld,
                                .RoiPct = rois[k]});
                }
                ledger << tradeLines.lines();
              }
              out << *lines.line(row);
            }
          }
        }
      }
      if (withTrades && !ledger.flush()) {
        std::fprintf(stderr, "history_rows: cannot write %s%s\n", dir.c_str(), ledgerFile);
        return 1;
      }
      if (!out.flush()) {
        std::fprintf(stderr, "history_rows: cannot write %s%s\n", dir.c_str(), file);
        return 1;
      }
    }
  }
  return 0;
}
