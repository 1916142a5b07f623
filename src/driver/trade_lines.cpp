#include "driver/trade_lines.h"

#include "driver/json_text.h"

namespace brenvik {
namespace {

bool number(std::string& out, double value) { return appendJsonNumber(out, value).has_value(); }

// A member of the line itself (`member` of TradeLine) or of its trade (`member` of Trade).
template <auto member>
bool lineText(std::string& out, const TradeLine& r) {
  appendJsonText(out, r.*member);
  return true;
}
template <auto member>
bool lineNumber(std::string& out, const TradeLine& r) {
  return number(out, r.*member);
}
template <auto member>
bool tradeInteger(std::string& out, const TradeLine& r) {
  appendJsonInteger(out, r.trade->*member);
  return true;
}
template <auto member>
bool tradeNumber(std::string& out, const TradeLine& r) {
  return number(out, r.trade->*member);
}
template <auto member>
bool exitInteger(std::string& out, const TradeExit& e) {
  appendJsonInteger(out, e.*member);
  return true;
}
template <auto member>
bool exitNumber(std::string& out, const TradeExit& e) {
  return number(out, e.*member);
}

// The members `from` to `to` of `fields` that `r` has, each after a comma but the object's
// first, which every record has.
template <class Record, std::size_t N>
bool appendMembers(std::string& out, const std::array<LineField<Record>, N>& fields,
                   std::size_t from, std::size_t to, const Record& r) {
  for (std::size_t k = from; k < to; ++k) {
    const LineField<Record>& field = fields[k];
    if (field.present != nullptr && !field.present(r)) continue;
    if (k != 0) out.push_back(',');
    appendJsonText(out, field.key);
    out.push_back(':');
    if (!field.append(out, r)) return false;
  }
  return true;
}

bool appendExits(std::string& out, const TradeLine& r) {
  out.push_back('[');
  for (const TradeExit& e : r.trade->exits()) {
    if (&e != r.trade->exits().data()) out.push_back(',');
    out.push_back('{');
    if (!appendMembers(out, kTradeExitFields, 0, kTradeExitFields.size(), e)) return false;
    out.push_back('}');
  }
  out.push_back(']');
  return true;
}

}  // namespace

const std::array<LineField<TradeLine>, 13> kTradeLineFields = {{
    {"run_at", JsonKind::Text, nullptr, lineText<&TradeLine::RunAt>},
    {"host", JsonKind::Text, nullptr, lineText<&TradeLine::Host>},
    {"inst_id", JsonKind::Text, nullptr, lineText<&TradeLine::InstID>},
    {"interval", JsonKind::Text, nullptr, lineText<&TradeLine::Interval>},
    {"strategy", JsonKind::Text, nullptr, lineText<&TradeLine::Strategy>},
    {"threshold", JsonKind::Number, nullptr, lineNumber<&TradeLine::Threshold>},
    {"side", JsonKind::Text, nullptr,
     [](std::string& out, const TradeLine& r) {
       appendJsonText(out, sideName(r.trade->side));
       return true;
     }},
    {"entry_ts", JsonKind::Integer, nullptr, tradeInteger<&Trade::entryTime>},
    {"entry_price", JsonKind::Number, nullptr, tradeNumber<&Trade::entryPrice>},
    {"entry_score", JsonKind::Number, nullptr, tradeNumber<&Trade::entryScore>},
    {"exits", JsonKind::Array, nullptr, appendExits},
    {"bars_held", JsonKind::Integer, nullptr, tradeInteger<&Trade::barsHeld>},
    {"roi_pct", JsonKind::Number, nullptr, tradeNumber<&Trade::roiPct>},
}};

const std::array<LineField<TradeExit>, 5> kTradeExitFields = {{
    {"ts", JsonKind::Integer, nullptr, exitInteger<&TradeExit::time>},
    {"reason", JsonKind::Text, nullptr,
     [](std::string& out, const TradeExit& e) {
       appendJsonText(out, exitReasonName(e.reason));
       return true;
     }},
    {"rung", JsonKind::Integer,
     [](const TradeExit& e) { return e.reason == ExitReason::TakeProfit; },
     exitInteger<&TradeExit::rung>},
    {"fraction", JsonKind::Number, nullptr, exitNumber<&TradeExit::fraction>},
    {"roi_pct", JsonKind::Number, nullptr, exitNumber<&TradeExit::roiPct>},
}};

std::string_view sideName(Side side) { return side == Side::Long ? "long" : "short"; }

std::string_view exitReasonName(ExitReason reason) {
  switch (reason) {
    case ExitReason::TakeProfit:
      return "take_profit";
    case ExitReason::Stop:
      return "stop";
    case ExitReason::LastCandle:
      return "last_candle";
  }
  return {};
}

void TradeLines::startResult(const TradeLine& result) {
  result_ = result;
  shared_.clear();
  lines_.clear();
}

bool TradeLines::append(const Trade& trade) {
  TradeLine line = result_;
  line.trade = &trade;
  if (shared_.empty()) {
    shared_.push_back('{');
    if (!appendMembers(shared_, kTradeLineFields, 0, kResultFields, line)) {
      shared_.clear();
      return false;
    }
  }
  const std::size_t start = lines_.size();
  lines_.append(shared_);
  if (!appendMembers(lines_, kTradeLineFields, kResultFields, kTradeLineFields.size(), line)) {
    lines_.resize(start);
    return false;
  }
  lines_.append("}\n");
  return true;
}

}  // namespace brenvik
