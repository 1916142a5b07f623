// The exchange's response envelopes: "code", "msg" and "data". A code of exactly "0" is success.
#pragma once

#include <string>
#include <vector>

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
struct CandleResp {
  std::string Code;
  std::string Msg;
  std::vector<std::vector<std::string>> Data;
};

inline constexpr std::string_view kSuccessCode = "0";

}  // namespace brenvik
