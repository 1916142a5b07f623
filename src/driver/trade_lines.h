// The trade ledger's lines: one closed trade and the result it belongs to, as one compact JSON
// object per line. The members are declared once, in kTradeLineFields and kTradeExitFields, in
// the order they are written: the writer below and every reader of the ledger take the keys,
// their order and their kinds from there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "simulator/trade.h"

namespace brenvik {

// The values of one trade line: the members it shares with its result row, then the trade.
struct TradeLine {
  std::string_view RunAt{};
  std::string_view Host{};
  std::string_view InstID{};
  std::string_view Interval{};
  std::string_view Strategy{};
  double Threshold = 0;
  const Trade* trade = nullptr;
};

// Where a line's values are written, by the JSON value rules every output shares. It keeps the
// text of the numbers it has written: a ledger repeats a few values very often (the ladder's
// fractions and levels, the stop, the thresholds), and finding a number's shortest digits is
// the costly part of a line.
class LineOut {
 public:
  std::string text;

  void quoted(std::string_view s);
  void integer(int64_t value);
  // False, with nothing written, for NaN or an infinity.
  bool number(double value);

 private:
  struct Known {
    uint64_t bits = 0;
    uint8_t length = 0;  // 0: nothing kept here
    std::array<char, 31> digits{};
  };
  static constexpr int kKnownBits = 6;
  std::array<Known, std::size_t{1} << kKnownBits> known_{};
};

enum class JsonKind { Text, Integer, Number, Array };

// One member of a line of `Record`s.
template <class Record>
struct LineField {
  std::string_view key;
  JsonKind kind;
  // Whether the member is written for `r`; every record has it when this is nullptr.
  bool (*present)(const Record& r);
  // Writes the member's value; false when it has no JSON form (NaN or an infinity).
  bool (*write)(LineOut& out, const Record& r);
};

// A trade line's members, in order. The first kResultFields are those of the result row, with
// the same keys and values.
extern const std::array<LineField<TradeLine>, 13> kTradeLineFields;
inline constexpr std::size_t kResultFields = 6;
// The members of each element of "exits", in order; "rung" only for a take-profit.
extern const std::array<LineField<TradeExit>, 5> kTradeExitFields;

// "long" or "short".
std::string_view sideName(Side side);
// "take_profit", "stop" or "last_candle".
std::string_view exitReasonName(ExitReason reason);

// The lines of one result's trades, built in one buffer: the members the result's lines share
// are written once, when its first trade comes.
class TradeLines {
 public:
  // Starts the lines of the result that `result` names; its `trade` is not read. The views must
  // stay valid until the next call.
  void startResult(const TradeLine& result);

  // Appends the line of `trade` and its line feed. A trade with a value that has no JSON form
  // appends nothing and gives false.
  bool append(const Trade& trade);

  // Every line appended since startResult, each ending with a line feed.
  std::string_view lines() const { return out_.text; }

 private:
  TradeLine result_;
  std::string shared_;  // the result's members, made by the first append
  LineOut out_;
};

}  // namespace brenvik
