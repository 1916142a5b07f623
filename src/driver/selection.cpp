#include "driver/selection.h"

#include <algorithm>

namespace brenvik {
namespace {

constexpr std::string_view kLiveState = "live";
constexpr std::string_view kSettleCurrency = "USDT";
constexpr std::string_view kSwapSuffix = "-USDT-SWAP";

bool qualifies(const Instrument& i) {
  return i.State == kLiveState && i.SettleCcy == kSettleCurrency && i.InstID.ends_with(kSwapSuffix);
}

}  // namespace

std::vector<std::string> selectSymbols(const std::vector<Instrument>& list, int64_t shard,
                                       int64_t shards, int64_t maxSymbols) {
  std::vector<std::string> symbols;
  // Positions count every record, qualifying or not, so that copies started with the same
  // shard count split the list the same way.
  for (int64_t i = 0; i < static_cast<int64_t>(list.size()); ++i) {
    if (!qualifies(list[i])) continue;
    if (shards < 2 || i % shards == shard) symbols.push_back(list[i].InstID);
  }
  std::sort(symbols.begin(), symbols.end());
  if (maxSymbols > 0 && maxSymbols < static_cast<int64_t>(symbols.size())) {
    symbols.resize(static_cast<size_t>(maxSymbols));
  }
  return symbols;
}

}  // namespace brenvik
