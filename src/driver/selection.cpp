#include "driver/selection.h"

#include <algorithm>

#include "rows/json_text.h"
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
                        int64_t maxSymbols, std::span<const std::string> only) {
  std::vector<std::string> wanted(only.begin(), only.end());
  std::sort(wanted.begin(), wanted.end());
  Selection selection;
  std::vector<std::string>& symbols = selection.symbols;
  // Positions count every record, qualifying or not, so that copies started with the same
  // shard count split the list the same way, whatever instruments they are limited to.
  for (int64_t i = 0; i < static_cast<int64_t>(list.size()); ++i) {
    if (!qualifies(list[i])) continue;
    if (!wanted.empty() && !std::binary_search(wanted.begin(), wanted.end(), list[i].InstID)) {
      continue;
    }
    if (!(shards < 2 || i % shards == shard)) continue;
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

std::vector<std::string> unlistedInstruments(const std::vector<Instrument>& list,
                                             std::span<const std::string> wanted) {
  std::vector<std::string> listed;
  for (const Instrument& i : list) {
    if (qualifies(i)) listed.push_back(i.InstID);
  }
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> unlisted;
  for (const std::string& id : wanted) {
    if (std::binary_search(listed.begin(), listed.end(), id)) continue;
    if (std::find(unlisted.begin(), unlisted.end(), id) == unlisted.end()) unlisted.push_back(id);
  }
  return unlisted;
}

}  // namespace brenvik
