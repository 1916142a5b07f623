// The response decoder on arbitrary bodies, for both envelopes. The transport hands the body
// over in pieces cut wherever the network cut it, so the decoding must not depend on the cuts:
// a byte at a time and a split drawn from the input must end exactly like the whole-body
// decode, with the same outcome, the same kind of error and the same fields filled. Each
// decode also runs once from an envelope an earlier attempt has filled, and must end exactly as
// from an empty one: nothing of an earlier attempt survives a decoding. Besides that: every filled
// text is well-formed UTF-8, a piece refused by feed() means a failed decode, and the outcome
// agrees with Boost.JSON's own reading of the first value.
#include <bit>
#include <boost/json/parse_options.hpp>
#include <boost/json/stream_parser.hpp>
#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/envelope_decoder.h"
#include "fuzz_support.h"

namespace {

using brenvik::CandleResp;
using brenvik::EnvelopeDecoder;
using brenvik::InstrumentResp;
using brenvik::fuzz::show;
using brenvik::fuzz::Splitter;

// Must match the decoder's own nesting limit, so both readers refuse the same bodies.
constexpr std::size_t kMaxDepth = 10'000;

std::string render(const InstrumentResp& r) {
  std::string s = "code=" + show(r.Code) + " msg=" + show(r.Msg) + " data=[";
  for (const auto& i : r.Data) {
    s += "{" + show(i.InstID) + "," + show(i.State) + "," + show(i.SettleCcy) + "," +
         show(i.CtType) + "}";
  }
  return s + "]";
}

std::string render(const CandleResp& r) {
  std::string s = "code=" + show(r.Code) + " msg=" + show(r.Msg) + " data=[";
  for (const auto& c : r.Data) {
    s += "[" + std::to_string(c.OpenTime);
    for (const double v : {c.Open, c.High, c.Low, c.Close, c.Volume}) s += "," + std::to_string(v);
    s += "]";
  }
  return s + "]";
}

bool allTextsWellFormed(const InstrumentResp& r) {
  using brenvik::fuzz::isWellFormedUtf8;
  bool ok = isWellFormedUtf8(r.Code) && isWellFormedUtf8(r.Msg);
  for (const auto& i : r.Data) {
    ok = ok && isWellFormedUtf8(i.InstID) && isWellFormedUtf8(i.State) &&
         isWellFormedUtf8(i.SettleCcy) && isWellFormedUtf8(i.CtType);
  }
  return ok;
}

bool allTextsWellFormed(const CandleResp& r) {
  using brenvik::fuzz::isWellFormedUtf8;
  return isWellFormedUtf8(r.Code) && isWellFormedUtf8(r.Msg);
}

// What an earlier attempt could have left behind.
void fillAsEarlierAttempt(InstrumentResp& r) {
  r.Code = "50011";
  r.Msg = "Too Many Requests";
  r.Data = {{"BTC-USDT-SWAP", "live", "USDT", "linear"}};
}

void fillAsEarlierAttempt(CandleResp& r) {
  r.Code = "50011";
  r.Msg = "Too Many Requests";
  r.Data = {{1700000000000, 37000.1, 37050, 36990.5, 37020, 12.5}};
}

bool sameFill(const InstrumentResp& a, const InstrumentResp& b) {
  if (a.Code != b.Code || a.Msg != b.Msg || a.Data.size() != b.Data.size()) return false;
  for (size_t k = 0; k < a.Data.size(); ++k) {
    const auto& x = a.Data[k];
    const auto& y = b.Data[k];
    if (x.InstID != y.InstID || x.State != y.State || x.SettleCcy != y.SettleCcy ||
        x.CtType != y.CtType) {
      return false;
    }
  }
  return true;
}

bool sameFill(const CandleResp& a, const CandleResp& b) {
  if (a.Code != b.Code || a.Msg != b.Msg || a.Data.size() != b.Data.size()) return false;
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  for (size_t k = 0; k < a.Data.size(); ++k) {
    const auto& x = a.Data[k];
    const auto& y = b.Data[k];
    if (x.OpenTime != y.OpenTime || bits(x.Open) != bits(y.Open) || bits(x.High) != bits(y.High) ||
        bits(x.Low) != bits(y.Low) || bits(x.Close) != bits(y.Close) ||
        bits(x.Volume) != bits(y.Volume)) {
      return false;
    }
  }
  return true;
}

template <class Resp>
struct Outcome {
  bool ok = false;
  std::string error;
  bool refused = false;  // feed() returned false for some piece
  Resp filled;
};

template <class Resp>
Outcome<Resp> outcome(const std::expected<void, std::string>& done, Resp&& resp, bool refused) {
  FUZZ_CHECK(allTextsWellFormed(resp), "malformed UTF-8 in " + render(resp));
  return {done.has_value(), done ? std::string() : done.error(), refused, std::move(resp)};
}

template <class Resp>
Outcome<Resp> decodeWhole(std::string_view body, bool earlier) {
  Resp resp;
  if (earlier) fillAsEarlierAttempt(resp);
  const auto done = brenvik::decodeEnvelope(body, &resp);
  return outcome(done, std::move(resp), false);
}

// Feeds the pieces that `pieceSize` cuts, stopping at the first refused one as the transport
// does, and checks that a refusal is final.
template <class Resp, class PieceSize>
Outcome<Resp> decodeInPieces(std::string_view body, bool earlier, PieceSize pieceSize) {
  Resp resp;
  if (earlier) fillAsEarlierAttempt(resp);
  bool refused = false;
  std::expected<void, std::string> done;
  {
    EnvelopeDecoder decoder(&resp);
    for (size_t at = 0; at < body.size() && !refused;) {
      const size_t n = pieceSize(body.size() - at);
      refused = !decoder.feed(body.substr(at, n));
      at += n;
    }
    if (refused) FUZZ_CHECK(!decoder.feed("{}"), "a piece was taken after a refusal");
    done = decoder.finish();
  }
  return outcome(done, std::move(resp), refused);
}

// The part of an error text that must not depend on the cuts. A type error or the end of the
// body is the same text whatever the cuts; a syntax error is only the same kind of error:
// its offset is where the parser stood when it noticed, and Boost.JSON 1.81 words some errors
// differently when it resumes inside an escape ("\ud83d\u0041" is an "illegal trailing
// surrogate" read at once but "expected hex digit" read a byte at a time).
std::string errorKind(const std::string& error) {
  if (error.empty() || error.starts_with("json: cannot read ") || error == "json: empty body" ||
      error == "json: unexpected end of input") {
    return error;
  }
  return "a syntax error";
}

template <class Resp>
void expectSame(const Outcome<Resp>& whole, const Outcome<Resp>& split, std::string_view how,
                std::string_view body) {
  const auto detail = [&] {
    return std::string(how) + " of body " + show(body) + "\nwhole: ok=" + std::to_string(whole.ok) +
           " " + whole.error + " " + render(whole.filled) +
           "\nsplit: ok=" + std::to_string(split.ok) + " " + split.error + " " +
           render(split.filled);
  };
  FUZZ_CHECK(whole.ok == split.ok, detail());
  FUZZ_CHECK(sameFill(whole.filled, split.filled), detail());
  FUZZ_CHECK(errorKind(whole.error) == errorKind(split.error), detail());
  FUZZ_CHECK(!split.refused || !split.ok, detail());
}

// Boost.JSON's reading of the first value of the body, with the decoder's options.
bool firstValueIsJson(std::string_view body) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;
  boost::json::stream_parser parser({}, options);
  boost::json::error_code ec;
  parser.write_some(body.data(), body.size(), ec);
  if (!ec && !parser.done()) parser.finish(ec);
  return !ec && parser.done();
}

// Whether the body holds a \u escape of a UTF-16 surrogate (D800 to DFFF).
bool hasSurrogateEscape(std::string_view body) {
  for (size_t i = 0; i + 3 < body.size(); ++i) {
    if (body[i] == '\\' && body[i + 1] == 'u' && (body[i + 2] == 'd' || body[i + 2] == 'D') &&
        std::string_view("89abcdefABCDEF").find(body[i + 3]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

template <class Resp>
void checkEnvelope(std::string_view body, bool json) {
  const Outcome<Resp> fresh = decodeWhole<Resp>(body, false);
  for (const bool earlier : {false, true}) {
    const Outcome<Resp> whole = decodeWhole<Resp>(body, earlier);
    if (earlier) expectSame(fresh, whole, "over an earlier attempt", body);
    const auto context = [&] {
      return "body " + show(body) + " -> ok=" + std::to_string(whole.ok) + " " + whole.error;
    };
    // A valid body can only fail on a value of the wrong type; an invalid one always fails.
    if (json) {
      FUZZ_CHECK(whole.ok || whole.error.starts_with("json: cannot read "), context());
    } else {
      // Boost.JSON refuses escapes of lone surrogates, which the decoder reads as U+FFFD.
      FUZZ_CHECK(!whole.ok || hasSurrogateEscape(body), context());
    }

    expectSame(whole, decodeInPieces<Resp>(body, earlier, [](size_t) { return size_t{1}; }),
               "a byte at a time", body);
    Splitter splitter(body);
    expectSame(
        whole,
        decodeInPieces<Resp>(body, earlier, [&](size_t left) { return splitter.nextPiece(left); }),
        "random pieces", body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const bool json = firstValueIsJson(body);
  checkEnvelope<InstrumentResp>(body, json);
  checkEnvelope<CandleResp>(body, json);
  return 0;
}
