/*
 * Pins down how a response body fills an InstrumentResp or a CandleResp, and what the envelope
 * holds when decoding fails. Table rows pair a body with the expected success, the rendered
 * envelope and sometimes the error text; loops pass them to decodeEnvelope(), and the instrument
 * table runs again in pieces. Piecewise use has a fixed order: construct an EnvelopeDecoder over
 * the envelope, call feed() for the pieces, then finish() for the verdict. The remaining tests
 * cover leftovers of earlier attempts, size bounds and the return value of feed().
 */
#include "exchange/envelope_decoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace brenvik {
namespace {

// Renders what the decoder filled, so that one string states the whole outcome.
std::string render(const InstrumentResp& r) {
  // A field that was not filled shows as nothing between its commas, so an untouched instrument
  // reads {,,,} and still counts as an element.
  std::string s = "code=" + r.Code + " msg=" + r.Msg + " data=[";
  for (const Instrument& i : r.Data) {
    s += "{" + i.InstID + "," + i.State + "," + i.SettleCcy + "," + i.CtType + "}";
  }
  return s + "]";
}

// Prices and volumes print with the stream's default six significant digits, so expected texts
// must fit in that: 37000.1 survives, a seventh digit would be rounded away and a difference there
// would go unnoticed.
std::string render(const CandleResp& r) {
  std::ostringstream s;
  s << "code=" << r.Code << " msg=" << r.Msg << " data=[";
  for (const Candle& c : r.Data) {
    s << "[" << c.OpenTime << ";" << c.Open << ";" << c.High << ";" << c.Low << ";" << c.Close
      << ";" << c.Volume << "]";
  }
  s << "]";
  return s.str();
}

// The envelope is compared for failing bodies too, because a failure may leave it partly filled
// and that partial result is part of what is tested.
struct Case {
  const char* name;
  std::string body;
  bool ok;
  std::string filled;      // render() of the envelope afterwards
  // Left out, it stays empty and the loops compare no text; such a row checks success or failure
  // and the envelope alone.
  std::string error = {};  // expected error text, when it is fixed by the decoder itself
};

const Case kInstrumentCases[] = {
    {"exact keys", R"({"code":"0","msg":"","data":[{"instId":"BTC-USDT-SWAP","state":"live",
       "settleCcy":"USDT","ctType":"linear"}]})",
     true, "code=0 msg= data=[{BTC-USDT-SWAP,live,USDT,linear}]"},
    {"keys in other letter case", R"({"CODE":"0","Msg":"m","DATA":[{"INSTID":"A","State":"s",
       "SETTLECCY":"U","cttype":"c"}]})",
     true, "code=0 msg=m data=[{A,s,U,c}]"},
    {"unknown keys of every kind are skipped",
     R"({"x":{"code":"9","data":[1,{"a":[null,true]}]},"code":"0","y":[["z"]],"data":[{"q":1,
       "instId":"A","ctValMult":"1e999"}],"n":-1.5e400})",
     true, "code=0 msg= data=[{A,,,}]"},
    {"a number where text is wanted fails but fills the rest", R"({"code":0,"msg":"m",
       "data":[{"instId":"A"}]})",
     false, "code= msg=m data=[{A,,,}]", "json: cannot read number into \"code\" (want string)"},
    {"an object where an array is wanted", R"({"code":"0","data":{"instId":"A"}})", false,
     "code=0 msg= data=[]", "json: cannot read object into \"data\" (want array)"},
    {"a wrong element keeps its place", R"({"code":"0","data":[5,{"instId":"B"}]})", false,
     "code=0 msg= data=[{,,,}{B,,,}]"},
    {"a wrong type inside an instrument", R"({"data":[{"instId":true,"state":"live"}]})", false,
     "code= msg= data=[{,live,,}]"},
    {"null leaves text alone and empties the list", R"({"code":null,"msg":"m","data":null})", true,
     "code= msg=m data=[]"},
    {"null elements are empty instruments", R"({"data":[null,{"instId":"A","state":null}]})", true,
     "code= msg= data=[{,,,}{A,,,}]"},
    {"a repeated key takes the last value", R"({"code":"1","code":"0","data":[{"instId":"A"}],
       "data":[{"instId":"B"}]})",
     true, "code=0 msg= data=[{B,,,}]"},
    {"only the first value is read", R"({"code":"0"} trailing {"code":"1"} <html>)", true,
     "code=0 msg= data=[]"},
    {"top-level null fills nothing", "null", true, "code= msg= data=[]"},
    {"top-level array", R"([{"code":"0"}])", false, "code= msg= data=[]",
     "json: cannot read array into the response (want object)"},
    {"empty body", "", false, "code= msg= data=[]", "json: empty body"},
    {"white space only", " \n", false, "code= msg= data=[]", "json: unexpected end of input"},
    {"cut short", R"({"code":"0","data":[{"instId":"BT)", false, "code=0 msg= data=[{,,,}]",
     "json: unexpected end of input"},
    {"an HTML error page", "<html><body>Bad Gateway</body></html>", false, "code= msg= data=[]"},
    {"malformed UTF-8 reads as U+FFFD per byte",
     "{\"code\":\"1\",\"msg\":\"a\x80z\xC0\xAF\xED\xA0\x80\xF0\x9F\x98\x80\"}", true,
     "code=1 msg=a\uFFFDz\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\xF0\x9F\x98\x80 data=[]"},
    {"escapes are decoded", R"({"msg":"a\"b\\c\u00e9\n"})", true,
     "code= msg=a\"b\\c\u00e9\n data=[]"},
    {"lone surrogate escapes read as U+FFFD, pairs as their character",
     R"({"msg":"a\ud800b\udc00c\ud83d\ude00d\ud83d\u0041\ud800\n\\ud800\ud800"})", true,
     "code= msg=a\uFFFDb\uFFFDc\U0001F600d\uFFFDA\uFFFD\n\\ud800\uFFFD data=[]"},
    {"a high surrogate escape cut short", R"({"msg":"\ud800)", false, "code= msg= data=[]",
     "json: unexpected end of input"},
    {"a broken escape is still an error", R"({"msg":"\ud80x"})", false, "code= msg= data=[]"},
};

TEST(EnvelopeDecoderTest, InstrumentReadingRules) {
  for (const Case& c : kInstrumentCases) {
    InstrumentResp resp;
    auto got = decodeEnvelope(c.body, &resp);
    // The error text is appended only on failure, as error() may not be called on a result that
    // holds a value.
    EXPECT_EQ(got.has_value(), c.ok) << c.name << (got ? "" : ": " + got.error());
    EXPECT_EQ(render(resp), c.filled) << c.name;
    // Without the check on got, a body that wrongly succeeds would go on to read an error that
    // does not exist; the expectation above has already reported it.
    if (!c.error.empty() && !got) {
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
}

// In the first row, six good texts give a candle and a seventh cell is ignored even when it is
// "x". The row ending in "y" and the one opening with "1.0" vanish without an error, the latter
// because the open time must be a whole number. A cell of the wrong JSON type differs: it fails
// the body, yet later rows are still read.
const Case kCandleCases[] = {
    {"rows of six texts or more become candles; shorter ones and bad numbers leave no trace",
     R"({"code":"0","msg":"","data":[["1","2","3","4","5","6"],["7","8"],[],
       ["-9","1.5","2","3","4","5","x"],["1","2","3","4","5","y"],["1.0","2","3","4","5","6"]]})",
     true, "code=0 msg= data=[[1;2;3;4;5;6][-9;1.5;2;3;4;5]]"},
    {"a number inside a row fails the whole body", R"({"code":"0","data":[["1",2,"3","4","5","6"],
       ["1","2","3","4","5","6"]]})",
     false, "code=0 msg= data=[[1;2;3;4;5;6]]",
     "json: cannot read number into an element of a candle row (want string)"},
    {"a wrong element past the sixth fails the body but not its row",
     R"({"code":"0","data":[["1","2","3","4","5","6",true]]})", false,
     "code=0 msg= data=[[1;2;3;4;5;6]]",
     "json: cannot read bool into an element of a candle row (want string)"},
    {"an object in place of a row", R"({"code":"0","data":[{"a":"1"},["2","3","4","5","6","7"]]})",
     false, "code=0 msg= data=[[2;3;4;5;6;7]]",
     "json: cannot read object into a candle row (want array)"},
    {"null row and null cells", R"({"code":"0","data":[null,["1",null,"3","4","5","6"],
       ["1","2","3","4","5","6",null]]})",
     true, "code=0 msg= data=[[1;2;3;4;5;6]]"},
    {"escaped digits are digits", R"({"data":[["\u0031","2","3","4","5","6e\u0031"]]})", true,
     "code= msg= data=[[1;2;3;4;5;60]]"},
};

TEST(EnvelopeDecoderTest, CandleReadingRules) {
  for (const Case& c : kCandleCases) {
    CandleResp resp;
    auto got = decodeEnvelope(c.body, &resp);
    EXPECT_EQ(got.has_value(), c.ok) << c.name;
    EXPECT_EQ(render(resp), c.filled) << c.name;
    if (!c.error.empty() && !got) {
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
}

// A cell split across pieces converts like a whole one, also when a piece ends inside an
// escape; a decoding starts from an empty envelope, whatever an earlier attempt left in it.
TEST(EnvelopeDecoderTest, CandleCellsAcrossPiecesAndAttempts) {
  const std::string body =
      R"({"code":"0","data":[["1700000000000","37000.1","3705\u0030","36990.5","1e-2","12.5"]]})";
  const auto earlierAttempt = [] {
    CandleResp resp;
    resp.Code = "50011";
    resp.Msg = "Too Many Requests";
    resp.Data = {Candle{1, 2, 3, 4, 5, 6}};
    return resp;
  };
  // Runs from single bytes up to the whole body in one piece, so every offset inside the body is a
  // split point at least once.
  for (size_t step = 1; step <= body.size(); ++step) {
    CandleResp resp = earlierAttempt();
    EnvelopeDecoder decoder(&resp);
    // The last piece may be shorter than step; substr() stops at the end of the body.
    for (size_t i = 0; i < body.size(); i += step)
      decoder.feed(std::string_view(body).substr(i, step));
    ASSERT_TRUE(decoder.finish().has_value()) << step;
    EXPECT_EQ(render(resp), "code=0 msg= data=[[1700000000000;37000.1;37050;36990.5;0.01;12.5]]")
        << step;
  }
  for (const char* later : {R"({"code":"0"})", "{}", R"({"msg":null,"data":null})"}) {
    CandleResp resp = earlierAttempt();
    ASSERT_TRUE(decodeEnvelope(later, &resp).has_value()) << later;
    // The character at index 2 tells the bodies apart: c for code, m for msg, and the terminating
    // zero for "{}", which is still within the literal. Only the first sets a code; the others
    // must show that 50011 and the old candle are gone.
    EXPECT_EQ(render(resp), std::string("code=") + (later[2] == 'c' ? "0" : "") + " msg= data=[]")
        << later;
  }
  InstrumentResp list{
      "50011", "Too Many Requests", {Instrument{"A-USDT-SWAP", "live", "USDT", ""}}};
  // This attempt breaks off after filling a code and an instrument, so the next one has leftovers
  // of both the initial values and a failed decoding to clear.
  ASSERT_FALSE(decodeEnvelope(R"({"code":"0","data":[{"instId":"B-USDT-SWAP"},)", &list));
  ASSERT_TRUE(decodeEnvelope("{}", &list).has_value());
  EXPECT_EQ(list.Code, "");
  EXPECT_EQ(list.Msg, "");
  EXPECT_TRUE(list.Data.empty());
}

// What one response may fill is bounded, whatever it holds: past a bound on counts the
// decoding fails naming it, and feed() asks the transport to stop; a long code or message is
// kept cut, saying so.
TEST(EnvelopeDecoderTest, BoundsOnWhatOneResponseFills) {
  // Every row ends in a comma, so the text can either be closed after dropping the last comma or
  // be continued with one more element.
  std::string rows = R"({"code":"0","data":[)";
  for (int i = 0; i < 10'000; ++i) rows += R"(["1","2","3","4","5","6"],)";
  {
    CandleResp resp;
    // Exactly 10,000 rows are still accepted; the bound is inclusive.
    ASSERT_TRUE(decodeEnvelope(rows.substr(0, rows.size() - 1) + "]}", &resp).has_value());
    EXPECT_EQ(resp.Data.size(), 10'000u);
    EnvelopeDecoder decoder(&resp);
    // The extra element is a null, which would yield no candle, and it still trips the bound. The
    // body is never closed either, yet finish() reports the bound and not an unexpected end.
    EXPECT_FALSE(decoder.feed(rows + "null,"));
    EXPECT_EQ(decoder.finish().error(), "json: more than 10000 candle rows");
  }

  // With the final {} this makes 40,001 empty instruments in about 120 KB of text. Exceeding 4 MiB
  // therefore means that the limit charges each element for the room it takes, at least some 105
  // bytes, and not just for its text.
  std::string instruments = R"({"code":"0","data":[)";
  for (int i = 0; i < 40'000; ++i) instruments += "{},";
  // The opposite way past the same limit: a single instrument whose one text is 5 MiB long.
  const std::string longId = R"({"data":[{"instId":")" + std::string(5 << 20, 'A') + R"("}]})";
  for (const std::string& body : {instruments + "{}]}", longId}) {
    InstrumentResp resp;
    auto got = decodeEnvelope(body, &resp);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "json: instrument list larger than 4 MiB");
  }

  // Cut at 4096 bytes, back to the start of a character cut in two.
  const std::string msg = std::string(4095, 'm') + "\u00e9" + std::string(5000, 'z');
  CandleResp resp;
  ASSERT_TRUE(decodeEnvelope(
                  R"({"code":")" + std::string(5000, '7') + R"(","msg":")" + msg + R"("})", &resp)
                  .has_value());
  EXPECT_EQ(resp.Code, std::string(4096, '7') + " [cut at 4096 of 5000 bytes]");
  // The two-byte character fills bytes 4096 and 4097, so a cut at 4096 would split it and only the
  // 4095 letters stay. The note still names the limit, 4096, and the full length: 4095 + 2 + 5000
  // = 9097.
  EXPECT_EQ(resp.Msg, std::string(4095, 'm') + " [cut at 4096 of 9097 bytes]");
}

// The body arrives in pieces of any size; the outcome must not depend on where they split.
TEST(EnvelopeDecoderTest, PiecewiseFeedingMatchesWholeBody) {
  for (const Case& c : kInstrumentCases) {
    // A step of 1 splits every escape, multi-byte character and literal in the table; 2 and 7
    // shift the splits to other places.
    for (size_t step : {1, 2, 7}) {
      InstrumentResp whole, pieces;
      auto expected = decodeEnvelope(c.body, &whole);
      EnvelopeDecoder decoder(&pieces);
      // For the empty body the loop never runs, so finish() has to give the right verdict without
      // any feed() before it.
      for (size_t i = 0; i < c.body.size(); i += step) {
        decoder.feed(std::string_view(c.body).substr(i, step));
      }
      auto got = decoder.finish();
      // Only success and the envelope are compared between the two ways, not the error texts.
      EXPECT_EQ(got.has_value(), expected.has_value()) << c.name << " step " << step;
      EXPECT_EQ(render(pieces), render(whole)) << c.name << " step " << step;
    }
  }
}

// A body that is not JSON ends its transfer early; whatever follows a complete value is read
// and ignored, so that the connection stays usable.
TEST(EnvelopeDecoderTest, AsksToStopOnlyForABodyThatIsNotJson) {
  InstrumentResp resp;
  EnvelopeDecoder decoder(&resp);
  // The piece ends between a key and its value, which is merely incomplete, so feed() must ask for
  // more.
  EXPECT_TRUE(decoder.feed(R"({"code":)"));
  EXPECT_TRUE(decoder.feed(R"("0"} and more)"));
  EXPECT_TRUE(decoder.feed(R"(<html>)"));
  EXPECT_TRUE(decoder.finish().has_value());
  EXPECT_EQ(resp.Code, "0");

  EnvelopeDecoder html(&resp);
  // No JSON value starts with <, so the first byte settles it; finish() may still be called
  // afterwards and reports the failure.
  EXPECT_FALSE(html.feed("<html>"));
  EXPECT_FALSE(html.finish().has_value());
}

}  // namespace
}  // namespace brenvik
