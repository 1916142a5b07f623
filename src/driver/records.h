// The records the program writes: one Row per simulation or failed download, and the Summary.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core.h"
#include "driver/json_text.h"

namespace brenvik {

struct Row {
  std::string_view RunAt{};
  std::string_view Host{};
  std::string_view Provider{};
  std::string_view InstID{};
  std::string_view Interval{};
  std::string_view Strategy{};  // empty on an error row
  double Threshold = 0;
  int64_t Candles = 0;
  Metrics metrics{};
  std::string_view Error{};  // written only when not empty
};

struct Summary {
  std::string RunAt{};
  std::string Host{};
  int64_t Shard = 0;
  int64_t Shards = 0;
  int64_t Symbols = 0;
  int64_t Combos = 0;
  int64_t Failed = 0;
  int64_t Trades = 0;
  int64_t Wins = 0;
  int64_t Losses = 0;
  double RealizedROI = 0;
  std::string Output{};
};

// The summary's members in field order, under the output's keys.
JsonObject toJson(const Summary& summary);

// The output file's lines, one per Row: a compact JSON object, members in field order under the
// output's keys, "error" only when not empty, and a line feed. The members that every row of one
// download shares (run_at, host, provider, inst_id, interval) are escaped once per download and
// each line is made in the same buffer, so a sweep writes its rows without building records.
class RowLines {
 public:
  // Starts the rows of one download from the shared members of `shared`.
  void startDownload(const Row& shared);

  // The line of `row`, whose shared members must be those given to startDownload; it is valid
  // until the next call. A row holding NaN or an infinity has no line: the error names the
  // first such value, as every JSON text of the program does.
  std::expected<std::string_view, std::string> line(const Row& row);

 private:
  std::string line_;
  size_t sharedEnd_ = 0;  // the shared members end here in line_
};

}  // namespace brenvik
