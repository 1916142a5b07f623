// The records the program writes: one Row per simulation or failed download, and the Summary.
#pragma once

#include <cstdint>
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

// Members in field order, under the output's keys.
JsonObject toJson(const Row& row);
JsonObject toJson(const Summary& summary);

}  // namespace brenvik
