#include "driver/selection.h"

#include <algorithm>

#include "driver/json_text.h"
#include "utf8.h"

namespace brenvik {
namespace {

constexpr std::string_view kLiveState = "live";
constexpr std::string_view kSettleCurrency = "USDT";
constexpr std::string_view kSwapSuffix = "-USDT-SWAP";
// How much of an id that is too long its message shows.
constexpr size_t kShownIdBytes = 64;

bool qualifies(const Instrument& i) {
  return i.State == kLiveState && i.SettleCcy == kSettleCurrency && i.InstID.ends_with(kSwapSuffix);
}

// The id's first characters, whole, as escaped JSON text (so that no control character reaches
// a terminal), and its length.
std::string leftOutLine(std::string_view id) {
  size_t shown = 0;
  for (size_t n; shown < id.size() && (n = utf8SequenceLength(id, shown)) > 0 &&
                 shown + n <= kShownIdBytes;) {
    shown += n;
  }
  std::string line = "left out an instrument whose id is longer than " +
                     std::to_string(kMaxInstIdBytes) + " bytes: ";
  appendJsonText(line, id.substr(0, shown));
  return line + " [cut at " + std::to_string(shown) + " of " + std::to_string(id.size()) +
         " bytes]";
}

}  // namespace

Selection selectSymbols(const std::vector<Instrument>& list, int64_t shard, int64_t shards,
                        int64_t maxSymbols) {
  Selection selection;
  std::vector<std::string>& symbols = selection.symbols;
  // Positions count every record, qualifying or not, so that copies started with the same
  // shard count split the list the same way.
  for (int64_t i = 0; i < static_cast<int64_t>(list.size()); ++i) {
    if (!qualifies(list[i]) || !(shards < 2 || i % shards == shard)) continue;
    if (list[i].InstID.size() > kMaxInstIdBytes) {
      selection.leftOut.push_back(leftOutLine(list[i].InstID));
    } else {
      symbols.push_back(list[i].InstID);
    }
  }
  std::sort(symbols.begin(), symbols.end());
  if (maxSymbols > 0 && maxSymbols < static_cast<int64_t>(symbols.size())) {
    symbols.resize(static_cast<size_t>(maxSymbols));
  }
  return selection;
}

}  // namespace brenvik
