// The exchange's instrument list, fetched with retries.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "exchange/envelope_decoder.h"
#include "exchange/exchange.h"

namespace brenvik {

// One GET of `url` in up to three attempts, each under the instrument deadline, decoding a
// 2xx body into `dst`. Waits 0.7 s, 1.4 s and 2.1 s after the failed attempts, the last
// included. Returns the last attempt's error when none succeeded.
std::expected<void, std::string> getJSON(Exchange& ex, const std::string& url,
                                         EnvelopeDecoder::Target dst);

// The exchange's perpetual swaps in the order it sent them.
std::expected<std::vector<Instrument>, std::string> fetchInstruments(Exchange& ex);

// "okx code=%s msg=%s": an envelope that decoded but did not report success.
std::string okxCodeError(std::string_view code, std::string_view msg);

}  // namespace brenvik
