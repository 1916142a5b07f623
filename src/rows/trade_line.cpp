#include "rows/trade_line.h"

#include <climits>

namespace brenvik {

void TradeLines::startResult() {
  lines_.clear();
  shared_.clear();
}

bool TradeLines::append(const TradeLine& trade) {
  const std::size_t start = lines_.size();
  if (shared_.empty()) {
    CompactMembers shareds(lines_, 0, kTradeLineResultMembers, &numbers_);
    forEachMember(trade, shareds);
    if (!shareds.result()) {
      lines_.resize(start);
      return false;
    }
    shared_.assign(lines_, start);
  } else {
    lines_.append(shared_);
  }
  CompactMembers rest(lines_, kTradeLineResultMembers, INT_MAX, &numbers_);
  forEachMember(trade, rest);
  if (!rest.result()) {
    lines_.resize(start);
    return false;
  }
  lines_.append("}\n");
  return true;
}

}  // namespace brenvik
