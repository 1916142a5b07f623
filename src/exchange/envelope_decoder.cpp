#include "exchange/envelope_decoder.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <vector>

#include "exchange/lone_surrogates.h"
#include "utf8.h"

namespace brenvik {
namespace {

namespace json = boost::json;

// Deep enough for any real body, shallow enough that a hostile one fails fast.
constexpr std::size_t kMaxDepth = 10'000;
// Cells in a candle row as the exchange sends it: time, four prices, three volumes, confirm.
constexpr std::size_t kRowCellsHint = 9;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Where the next JSON value goes.
enum class Slot {
  Root,        // the envelope object itself
  Code,        // envelope "code"
  Msg,         // envelope "msg"
  Data,        // envelope "data"
  Instrument,  // one element of the instrument list
  InstID,
  State,
  SettleCcy,
  CtType,
  Row,      // one candle row
  RowText,  // one element of a candle row
  Ignore,   // an unknown key's value, or anything inside a value already rejected
};

struct KeyName {
  std::string_view name;
  Slot slot;
};
constexpr KeyName kEnvelopeKeys[] = {
    {"code", Slot::Code}, {"msg", Slot::Msg}, {"data", Slot::Data}};
constexpr KeyName kInstrumentKeys[] = {{"instId", Slot::InstID},
                                       {"state", Slot::State},
                                       {"settleCcy", Slot::SettleCcy},
                                       {"ctType", Slot::CtType}};

constexpr size_t kLongestKey = [] {
  size_t longest = 0;
  for (const KeyName& k : kEnvelopeKeys) longest = std::max(longest, k.name.size());
  for (const KeyName& k : kInstrumentKeys) longest = std::max(longest, k.name.size());
  return longest;
}();

template <size_t N>
Slot matchKey(const KeyName (&keys)[N], std::string_view key) {
  for (const KeyName& k : keys) {
    if (k.name == key) return k.slot;
  }
  for (const KeyName& k : keys) {
    if (equalIgnoringCase(k.name, key)) return k.slot;
  }
  return Slot::Ignore;
}

std::string_view describe(Slot slot) {
  switch (slot) {
    case Slot::Root:
      return "the response (want object)";
    case Slot::Code:
      return "\"code\" (want string)";
    case Slot::Msg:
      return "\"msg\" (want string)";
    case Slot::Data:
      return "\"data\" (want array)";
    case Slot::Instrument:
      return "an element of \"data\" (want object)";
    case Slot::InstID:
      return "\"instId\" (want string)";
    case Slot::State:
      return "\"state\" (want string)";
    case Slot::SettleCcy:
      return "\"settleCcy\" (want string)";
    case Slot::CtType:
      return "\"ctType\" (want string)";
    case Slot::Row:
      return "a candle row (want array)";
    case Slot::RowText:
      return "an element of a candle row (want string)";
    case Slot::Ignore:
      break;
  }
  return "an ignored value";
}

// The SAX handler: fills the target envelope as the parser reports values.
class Handler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  explicit Handler(EnvelopeDecoder::Target target) : target_(target) {}

  const std::string& typeError() const { return typeError_; }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }

  bool on_object_begin(json::error_code&) {
    const Slot slot = current();
    if (slot == Slot::Root) {
      frames_.push_back({Frame::Envelope, Slot::Ignore});
    } else if (slot == Slot::Instrument) {
      instruments().emplace_back();
      frames_.push_back({Frame::InstrumentObject, Slot::Ignore});
    } else {
      rejectContainer(slot, "object");
    }
    return true;
  }
  bool on_object_end(std::size_t, json::error_code&) { return pop(); }

  bool on_array_begin(json::error_code&) {
    const Slot slot = current();
    if (slot == Slot::Data) {
      clearData();
      frames_.push_back({Frame::DataArray, Slot::Ignore});
    } else if (slot == Slot::Row) {
      // Room for a whole row at once: growing each of 300 rows one cell at a time was most of
      // a download's allocations.
      rows().emplace_back().reserve(kRowCellsHint);
      frames_.push_back({Frame::RowArray, Slot::Ignore});
    } else {
      rejectContainer(slot, "array");
    }
    return true;
  }
  bool on_array_end(std::size_t, json::error_code&) { return pop(); }

  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    appendKey(s);
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    appendKey(s);
    Frame& top = frames_.back();
    if (top.kind == Frame::Envelope) top.keySlot = matchKey(kEnvelopeKeys, text_);
    if (top.kind == Frame::InstrumentObject) top.keySlot = matchKey(kInstrumentKeys, text_);
    text_.clear();
    return true;
  }

  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    if (current() != Slot::Ignore) text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code&) {
    const Slot slot = current();
    if (slot != Slot::Ignore) {
      text_.append(s.data(), s.size());
      if (isValidUtf8(text_)) {
        store(slot, std::move(text_));
      } else {
        store(slot, toValidUtf8(text_));
      }
      text_.clear();
    }
    return true;
  }

  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(int64_t, json::string_view, json::error_code&) { return scalar("number"); }
  bool on_uint64(uint64_t, json::string_view, json::error_code&) { return scalar("number"); }
  bool on_double(double, json::string_view, json::error_code&) { return scalar("number"); }
  bool on_bool(bool, json::error_code&) { return scalar("bool"); }

  bool on_null(json::error_code&) {
    switch (current()) {
      case Slot::Data:
        clearData();
        break;
      case Slot::Instrument:
        instruments().emplace_back();
        break;
      case Slot::Row:
        rows().emplace_back();
        break;
      case Slot::RowText:
        rows().back().emplace_back();
        break;
      default:
        break;  // a text stays as it was
    }
    return true;
  }

  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

 private:
  struct Frame {
    enum Kind { Envelope, InstrumentObject, DataArray, RowArray, Skipped } kind;
    Slot keySlot;  // for objects: the slot of the key just read
  };

  // A key longer than every known one matches none, whatever follows; keeping one character
  // beyond the longest is enough to tell, so a huge unknown key is never held whole.
  void appendKey(json::string_view s) {
    const size_t room = kLongestKey + 1 - std::min(text_.size(), kLongestKey + 1);
    text_.append(s.data(), std::min(s.size(), room));
  }

  Slot current() const {
    if (frames_.empty()) return Slot::Root;
    const Frame& top = frames_.back();
    switch (top.kind) {
      case Frame::Envelope:
      case Frame::InstrumentObject:
        return top.keySlot;
      case Frame::DataArray:
        return std::holds_alternative<CandleResp*>(target_) ? Slot::Row : Slot::Instrument;
      case Frame::RowArray:
        return Slot::RowText;
      case Frame::Skipped:
        break;
    }
    return Slot::Ignore;
  }

  bool pop() {
    frames_.pop_back();
    return true;
  }

  std::vector<Instrument>& instruments() { return std::get<InstrumentResp*>(target_)->Data; }
  std::vector<std::vector<std::string>>& rows() { return std::get<CandleResp*>(target_)->Data; }
  void clearData() {
    std::visit([](auto* envelope) { envelope->Data.clear(); }, target_);
  }

  // A wrong-typed value still takes its place in an array, as an empty element.
  void addEmptyElement(Slot slot) {
    if (slot == Slot::Instrument) instruments().emplace_back();
    if (slot == Slot::Row) rows().emplace_back();
    if (slot == Slot::RowText) rows().back().emplace_back();
  }

  void reject(Slot slot, std::string_view kind) {
    addEmptyElement(slot);
    if (typeError_.empty()) {
      typeError_ = "json: cannot read ";
      typeError_.append(kind).append(" into ").append(describe(slot));
    }
  }

  void rejectContainer(Slot slot, std::string_view kind) {
    if (slot != Slot::Ignore) reject(slot, kind);
    frames_.push_back({Frame::Skipped, Slot::Ignore});
  }

  bool scalar(std::string_view kind) {
    const Slot slot = current();
    if (slot != Slot::Ignore) reject(slot, kind);
    return true;
  }

  void store(Slot slot, std::string value) {
    switch (slot) {
      case Slot::Code:
      case Slot::Msg:
        std::visit(
            [&](auto* envelope) { (slot == Slot::Code ? envelope->Code : envelope->Msg) = value; },
            target_);
        return;
      case Slot::InstID:
        instruments().back().InstID = std::move(value);
        return;
      case Slot::State:
        instruments().back().State = std::move(value);
        return;
      case Slot::SettleCcy:
        instruments().back().SettleCcy = std::move(value);
        return;
      case Slot::CtType:
        instruments().back().CtType = std::move(value);
        return;
      case Slot::RowText:
        rows().back().push_back(std::move(value));
        return;
      default:
        reject(slot, "string");
        return;
    }
  }

  EnvelopeDecoder::Target target_;
  std::vector<Frame> frames_;
  std::string text_;  // the key or text being read, across pieces
  std::string typeError_;
};

json::parse_options parseOptions() {
  json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;  // malformed bytes become U+FFFD instead of failing
  return options;
}

}  // namespace

struct EnvelopeDecoder::Impl {
  explicit Impl(Target target) : parser(parseOptions(), target) {}
  LoneSurrogateFilter surrogates;
  std::string filtered;  // a piece after the filter, when it had to change it
  json::basic_parser<Handler> parser;
  size_t offset = 0;  // bytes of the body consumed so far
  bool sawBytes = false;
  std::string syntaxError;
};

EnvelopeDecoder::EnvelopeDecoder(Target target) : impl_(std::make_unique<Impl>(target)) {}
EnvelopeDecoder::~EnvelopeDecoder() = default;

bool EnvelopeDecoder::feed(std::string_view piece) {
  Impl& d = *impl_;
  if (!d.syntaxError.empty()) return false;
  if (d.parser.done() || piece.empty()) return true;
  d.sawBytes = true;
  const std::string_view text = d.surrogates.pass(piece, d.filtered);
  json::error_code ec;
  const size_t used = d.parser.write_some(true, text.data(), text.size(), ec);
  d.offset += used;
  if (ec) {
    d.syntaxError = "json: " + ec.message() + " at offset " + std::to_string(d.offset);
    return false;
  }
  return true;
}

std::expected<void, std::string> EnvelopeDecoder::finish() {
  Impl& d = *impl_;
  if (d.syntaxError.empty() && !d.parser.done()) {
    json::error_code ec;
    const std::string_view rest = d.surrogates.rest();
    d.parser.write_some(false, rest.data(), rest.size(), ec);
    if (ec == json::error::incomplete) {
      d.syntaxError = d.sawBytes ? "json: unexpected end of input" : "json: empty body";
    } else if (ec) {
      d.syntaxError = "json: " + ec.message() + " at offset " + std::to_string(d.offset);
    }
  }
  if (!d.syntaxError.empty()) return std::unexpected(d.syntaxError);
  if (!d.parser.handler().typeError().empty()) {
    return std::unexpected(d.parser.handler().typeError());
  }
  return {};
}

std::expected<void, std::string> decodeEnvelope(std::string_view body,
                                                EnvelopeDecoder::Target target) {
  EnvelopeDecoder decoder(target);
  decoder.feed(body);
  return decoder.finish();
}

}  // namespace brenvik
