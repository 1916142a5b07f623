// The candle decoder, which converts rows while it reads them, against the general reading it
// replaced (reference_envelope_decoder.h: every cell kept as a text, the rows converted
// afterwards by parseCandle, rows of fewer than six cells skipped). For any body, fed whole, a
// byte at a time or in pieces cut where the input says, the two must agree exactly: outcome,
// error text, code, message, and the candles bit for bit, in order. The product decodes once
// into an empty envelope and once into one that an earlier attempt filled, the reference always
// into an empty one: nothing of the earlier attempt may survive. The product's bounds are the only
// allowed difference: a candle cell longer than its bound does not convert, and past the row bound
// the decoding fails with its own error.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/candles.h"
#include "exchange/envelope_decoder.h"
#include "fuzz_support.h"
#include "reference_envelope_decoder.h"

namespace {

using brenvik::Candle;
using brenvik::CandleResp;
using brenvik::EnvelopeDecoder;
using brenvik::fuzz::show;
using brenvik::fuzz::Splitter;
using brenvik::fuzz::reference::RowsResp;

// The product's bounds, which the reference does not have.
constexpr size_t kMaxCellText = 1024;
constexpr size_t kMaxCandleRows = 10'000;
constexpr size_t kMaxEnvelopeText = 4096;
constexpr size_t kRowFields = 6;

std::vector<Candle> convertRows(const std::vector<std::vector<std::string>>& rows) {
  std::vector<Candle> out;
  for (const auto& row : rows) {
    if (row.size() < kRowFields) continue;
    bool tooLong = false;
    for (size_t k = 0; k < kRowFields; ++k) tooLong = tooLong || row[k].size() > kMaxCellText;
    if (tooLong) continue;
    if (const auto candle = brenvik::parseCandle(row)) out.push_back(*candle);
  }
  return out;
}

// What an earlier attempt could have left behind: a row that converts and one too short.
const std::vector<std::vector<std::string>> kEarlierRows = {
    {"1700000000000", "37000.1", "37050", "36990.5", "37020", "12.5", "0", "0", "1"},
    {"1700000060000", "37020"}};

std::string render(const std::vector<Candle>& candles) {
  std::string s = "[";
  for (const Candle& c : candles) {
    s += "[" + std::to_string(c.OpenTime);
    for (const double v : {c.Open, c.High, c.Low, c.Close, c.Volume}) {
      s += "," + std::to_string(std::bit_cast<uint64_t>(v));
    }
    s += "]";
  }
  return s + "]";
}

bool sameBits(const std::vector<Candle>& a, const std::vector<Candle>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Candle& x = a[i];
    const Candle& y = b[i];
    if (x.OpenTime != y.OpenTime) return false;
    const double xs[] = {x.Open, x.High, x.Low, x.Close, x.Volume};
    const double ys[] = {y.Open, y.High, y.Low, y.Close, y.Volume};
    for (size_t k = 0; k < 5; ++k) {
      if (std::bit_cast<uint64_t>(xs[k]) != std::bit_cast<uint64_t>(ys[k])) return false;
    }
  }
  return true;
}

struct Outcome {
  std::string error;  // empty on success
  bool refused = false;
};

// Feeds both decoders the same pieces, each stopping at its first refused piece.
template <class Decoder>
Outcome feedPieces(Decoder& decoder, const std::vector<std::string_view>& pieces) {
  Outcome o;
  for (const std::string_view piece : pieces) {
    if (!decoder.feed(piece)) {
      o.refused = true;
      break;
    }
  }
  const auto done = decoder.finish();
  if (!done) o.error = done.error().empty() ? "(empty error)" : done.error();
  return o;
}

void compare(std::string_view body, const std::vector<std::string_view>& pieces, bool earlier,
             const char* how) {
  RowsResp ref;
  CandleResp got;
  if (earlier) {
    got.Code = "50011";
    got.Msg = "Too Many Requests";
    got.Data = convertRows(kEarlierRows);
  }
  brenvik::fuzz::reference::Decoder refDecoder(&ref);
  const Outcome expected = feedPieces(refDecoder, pieces);
  Outcome actual;
  {
    EnvelopeDecoder decoder(&got);
    actual = feedPieces(decoder, pieces);
  }
  const auto detail = [&] {
    return std::string(how) + (earlier ? ", over an earlier attempt" : "") + ", body " +
           show(body) + "\nreference: " + expected.error + " code=" + show(ref.Code) +
           " msg=" + show(ref.Msg) + " " + render(convertRows(ref.Data)) +
           "\nproduct:   " + actual.error + " code=" + show(got.Code) + " msg=" + show(got.Msg) +
           " " + render(got.Data);
  };
  if (ref.Data.size() > kMaxCandleRows) {
    FUZZ_CHECK(actual.error == "json: more than 10000 candle rows", detail());
    return;
  }
  FUZZ_CHECK(actual.error == expected.error, detail());
  FUZZ_CHECK(actual.refused == expected.refused, detail());
  FUZZ_CHECK(sameBits(got.Data, convertRows(ref.Data)), detail());
  if (ref.Code.size() <= kMaxEnvelopeText) FUZZ_CHECK(got.Code == ref.Code, detail());
  if (ref.Msg.size() <= kMaxEnvelopeText) FUZZ_CHECK(got.Msg == ref.Msg, detail());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> whole{body};
  std::vector<std::string_view> bytes;
  for (size_t i = 0; i < body.size(); ++i) bytes.push_back(body.substr(i, 1));
  std::vector<std::string_view> random;
  Splitter splitter(body);
  for (size_t at = 0; at < body.size();) {
    const size_t n = splitter.nextPiece(body.size() - at);
    random.push_back(body.substr(at, n));
    at += n;
  }
  for (const bool earlier : {false, true}) {
    compare(body, whole, earlier, "whole");
    compare(body, bytes, earlier, "a byte at a time");
    compare(body, random, earlier, "random pieces");
  }
  return 0;
}
