#include "driver/trade_lines.h"

#include <bit>

#include "rows/json_text.h"

namespace brenvik {
namespace {

// A member of the line itself (`member` of TradeLine), of its trade (`member` of Trade) or of
// one of the trade's exits (`member` of TradeExit).
template <auto member>
bool lineText(LineOut& out, const TradeLine& r) {
  out.quoted(r.*member);
  return true;
}
template <auto member>
bool lineNumber(LineOut& out, const TradeLine& r) {
  return out.number(r.*member);
}
template <auto member>
bool tradeInteger(LineOut& out, const TradeLine& r) {
  out.integer(r.trade->*member);
  return true;
}
template <auto member>
bool tradeNumber(LineOut& out, const TradeLine& r) {
  return out.number(r.trade->*member);
}
template <auto member>
bool exitInteger(LineOut& out, const TradeExit& e) {
  out.integer(e.*member);
  return true;
}
template <auto member>
bool exitNumber(LineOut& out, const TradeExit& e) {
  return out.number(e.*member);
}

// The members `from` to `to` of `fields` that `r` has, each after a comma but the object's
// first, which every record has. The keys are written as they stand: they need no escape
// (a test checks it).
template <class Record, std::size_t N>
bool writeMembers(LineOut& out, const std::array<LineField<Record>, N>& fields, std::size_t from,
                  std::size_t to, const Record& r) {
  for (std::size_t k = from; k < to; ++k) {
    const LineField<Record>& field = fields[k];
    if (field.present != nullptr && !field.present(r)) continue;
    out.text.append(k == 0 ? "\"" : ",\"").append(field.key).append("\":");
    if (!field.write(out, r)) return false;
  }
  return true;
}

bool writeExits(LineOut& out, const TradeLine& r) {
  out.text.push_back('[');
  for (const TradeExit& e : r.trade->exits()) {
    out.text.append(&e == r.trade->exits().data() ? "{" : ",{");
    if (!writeMembers(out, kTradeExitFields, 0, kTradeExitFields.size(), e)) return false;
    out.text.push_back('}');
  }
  out.text.push_back(']');
  return true;
}

// Where a number's text is kept in LineOut: the top bits of its bits times 2^64 over the golden
// ratio, which spreads the few round values a ledger repeats (10, 15, -10, 0.5, whose low bits
// are all zero) over the slots.
std::size_t slotOf(uint64_t bits, int slotBits) {
  constexpr uint64_t kSpread = 0x9E3779B97F4A7C15;
  return static_cast<std::size_t>((bits * kSpread) >> (64 - slotBits));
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
     [](LineOut& out, const TradeLine& r) {
       out.quoted(sideName(r.trade->side));
       return true;
     }},
    {"entry_ts", JsonKind::Integer, nullptr, tradeInteger<&Trade::entryTime>},
    {"entry_price", JsonKind::Number, nullptr, tradeNumber<&Trade::entryPrice>},
    {"entry_score", JsonKind::Number, nullptr, tradeNumber<&Trade::entryScore>},
    {"exits", JsonKind::Array, nullptr, writeExits},
    {"bars_held", JsonKind::Integer, nullptr, tradeInteger<&Trade::barsHeld>},
    {"roi_pct", JsonKind::Number, nullptr, tradeNumber<&Trade::roiPct>},
}};

const std::array<LineField<TradeExit>, 5> kTradeExitFields = {{
    {"ts", JsonKind::Integer, nullptr, exitInteger<&TradeExit::time>},
    {"reason", JsonKind::Text, nullptr,
     [](LineOut& out, const TradeExit& e) {
       out.quoted(exitReasonName(e.reason));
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

void LineOut::quoted(std::string_view s) { appendJsonText(text, s); }

void LineOut::integer(int64_t value) { appendJsonInteger(text, value); }

bool LineOut::number(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  Known& slot = known_[slotOf(bits, kKnownBits)];
  if (slot.length != 0 && slot.bits == bits) {
    text.append(slot.digits.data(), slot.length);
    return true;
  }
  const std::size_t start = text.size();
  if (!appendJsonNumber(text, value)) return false;
  const std::size_t length = text.size() - start;
  if (length <= slot.digits.size()) {
    slot.bits = bits;
    slot.length = static_cast<uint8_t>(length);
    text.copy(slot.digits.data(), length, start);
  }
  return true;
}

void TradeLines::startResult(const TradeLine& result) {
  result_ = result;
  shared_.clear();
  out_.text.clear();
}

bool TradeLines::append(const Trade& trade) {
  TradeLine line = result_;
  line.trade = &trade;
  std::string& lines = out_.text;
  const std::size_t start = lines.size();
  if (shared_.empty()) {
    lines.push_back('{');
    if (!writeMembers(out_, kTradeLineFields, 0, kResultFields, line)) {
      lines.resize(start);
      return false;
    }
    shared_.assign(lines, start);
  } else {
    lines.append(shared_);
  }
  if (!writeMembers(out_, kTradeLineFields, kResultFields, kTradeLineFields.size(), line)) {
    lines.resize(start);
    return false;
  }
  lines.append("}\n");
  return true;
}

}  // namespace brenvik
