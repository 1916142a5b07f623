// Decodes a response envelope from the body as it arrives, with no copy of the raw body. Each
// decoder first empties its envelope, so that what it holds afterwards comes from this body
// alone, never from an earlier attempt's.
//
// Reading rules: a key fills the field whose name it matches, exactly or else ignoring letter
// case; unknown keys are skipped; a value of the wrong JSON type fails the decoding while the
// other fields are still filled; null leaves a text unchanged and empties an array; only the
// first JSON value is read; an empty, cut-short or non-JSON body fails. A malformed UTF-8 byte
// inside a text reads as U+FFFD.
//
// Candle rows are converted as they are read (see CandleResp). What one body may fill is
// bounded, far above anything the exchange sends: more than 10000 candle rows, or an instrument
// list holding more than 4 MiB, fails the decoding with a text naming the bound; a code or
// message longer than 4096 bytes is kept cut there, followed by " [cut at 4096 of N bytes]"; a
// candle cell longer than 1024 bytes does not convert.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "exchange/envelopes.h"

namespace brenvik {

class EnvelopeDecoder {
 public:
  using Target = std::variant<InstrumentResp*, CandleResp*>;
  explicit EnvelopeDecoder(Target target);
  ~EnvelopeDecoder();
  EnvelopeDecoder(const EnvelopeDecoder&) = delete;
  EnvelopeDecoder& operator=(const EnvelopeDecoder&) = delete;

  // Feeds the next piece of the body. Pieces after the end of the first value are ignored.
  // Returns false once the body is known not to be JSON, so that its transfer can stop.
  bool feed(std::string_view piece);
  // Ends the body and gives the outcome.
  std::expected<void, std::string> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Decodes a whole body at once.
std::expected<void, std::string> decodeEnvelope(std::string_view body,
                                                EnvelopeDecoder::Target target);

}  // namespace brenvik
