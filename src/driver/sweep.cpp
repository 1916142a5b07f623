#include "driver/sweep.h"

#include "driver/progress.h"
#include "exchange/candles.h"
#include "simulator/simulate.h"

namespace brenvik {
namespace {

struct Interval {
  std::string_view name;     // written in rows
  std::string_view barCode;  // sent to the exchange
};
constexpr Interval kIntervals[] = {{"1m", "1m"},   {"3m", "3m"}, {"5m", "5m"}, {"15m", "15m"},
                                   {"30m", "30m"}, {"1h", "1H"}, {"2h", "2H"}};
constexpr std::string_view kStrategies[] = {"strategy1_baseline", "strategy2_baseline"};
constexpr double kThresholds[] = {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5};
constexpr int kCandleLimit = 300;
constexpr std::string_view kProvider = "okx_public";
// Keeps one copy of the program under the exchange's per-address request limit.
constexpr std::chrono::milliseconds kPacing{80};

}  // namespace

void sweep(std::span<const std::string> symbols, const RunIdentity& id, JsonLineWriter& writer,
           Summary& summary, Exchange& ex, int progressTerminal) {
  if (symbols.empty()) return;
  Progress progress(progressTerminal, static_cast<int64_t>(symbols.size()),
                    static_cast<int64_t>(std::size(kIntervals)));
  progress.start();
  HttpClient client = ex.makeCandleClient();
  RowLines lines;
  // A row that cannot be encoded or written is counted all the same; the run reports a failed
  // write once, at its end.
  const auto writeRow = [&](const Row& row) {
    if (auto line = lines.line(row)) (void)writer.writeLine(*line);
  };
  for (const std::string& sym : symbols) {
    for (const Interval& interval : kIntervals) {
      const CandleFetch fetched =
          fetchOKXCandles(client, ex.settings(), sym, interval.barCode, kCandleLimit);
      Row row{.RunAt = id.runAt,
              .Host = id.host,
              .Provider = kProvider,
              .InstID = sym,
              .Interval = interval.name};
      lines.startDownload(row);
      if (!fetched.error.empty()) {
        ++summary.Failed;
        row.Error = fetched.error;
        writeRow(row);
        progress.downloadDone(true);
        continue;
      }
      row.Candles = static_cast<int64_t>(fetched.candles.size());
      for (std::string_view strategy : kStrategies) {
        for (double th : kThresholds) {
          const Metrics m = simulate(fetched.candles, strategy, th);
          row.Strategy = strategy;
          row.Threshold = th;
          row.metrics = m;
          writeRow(row);
          ++summary.Combos;
          summary.Trades += m.Trades;
          summary.Wins += m.Wins;
          summary.Losses += m.Losses;
          summary.RealizedROI += m.RealizedROI;
        }
      }
      progress.downloadDone(false);
      client.pauseBeforeNextRequest(kPacing);
    }
  }
  // The pause after the last download is taken here, as no request follows it.
  client.finishPause();
  progress.clear();
}

}  // namespace brenvik
