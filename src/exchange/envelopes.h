// The exchange's response envelopes: "code", "msg" and "data". A code of exactly "0" is success.
#pragma once

#include <string>
#include <vector>

#include "core.h"

namespace brenvik {

// One entry of the exchange's instrument list.
struct Instrument {
  std::string InstID;     // "instId"
  std::string State;      // "state"
  std::string SettleCcy;  // "settleCcy"
  std::string CtType;     // "ctType"
};

struct InstrumentResp {
  std::string Code;
  std::string Msg;
  std::vector<Instrument> Data;
};

// Candle rows arrive as arrays of decimal texts: time, open, high, low, close, volume, ...
// Each row is converted as it is read: Data holds the candles of the rows that have at least six
// cells and convert, in the order received. Shorter rows and rows that do not convert leave no
// trace.
struct CandleResp {
  std::string Code;
  std::string Msg;
  std::vector<Candle> Data;
};

inline constexpr std::string_view kSuccessCode = "0";

}  // namespace brenvik
