// The general reading of a response envelope as the decoder did it before candle rows were
// converted while decoding: every cell of every row kept as a text, rows converted afterwards.
// Kept here, unchanged, as the reference that candle_decoder_fuzz checks the product against.
#pragma once

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "exchange/envelopes.h"
#include "exchange/lone_surrogates.h"
#include "utf8.h"

namespace brenvik::fuzz::reference {

namespace json = boost::json;

// Candle rows as texts, as the general reading keeps them.
struct RowsResp {
  std::string Code;
  std::string Msg;
  std::vector<std::vector<std::string>> Data;
};

using Target = std::variant<InstrumentResp*, RowsResp*>;

namespace detail {

// Deep enough for any real body, shallow enough that a hostile one fails fast.
constexpr std::size_t kMaxDepth = 10'000;
// Cells in a candle row as the exchange sends it: time, four prices, three volumes, confirm.
constexpr std::size_t kRowCellsHint = 9;

inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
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

inline std::string_view describe(Slot slot) {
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

  explicit Handler(Target target) : target_(target) {}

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
        return std::holds_alternative<RowsResp*>(target_) ? Slot::Row : Slot::Instrument;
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
  std::vector<std::vector<std::string>>& rows() { return std::get<RowsResp*>(target_)->Data; }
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

  Target target_;
  std::vector<Frame> frames_;
  std::string text_;  // the key or text being read, across pieces
  std::string typeError_;
};

inline json::parse_options parseOptions() {
  json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;  // malformed bytes become U+FFFD instead of failing
  return options;
}

}  // namespace detail

// The body fed in pieces, exactly as the product's decoder is fed.
class Decoder {
 public:
  explicit Decoder(Target target) : parser(detail::parseOptions(), target) {}

  bool feed(std::string_view piece) {
    if (!syntaxError.empty()) return false;
    if (parser.done() || piece.empty()) return true;
    sawBytes = true;
    const std::string_view text = surrogates.pass(piece, filtered);
    json::error_code ec;
    const size_t used = parser.write_some(true, text.data(), text.size(), ec);
    offset += used;
    if (ec) {
      syntaxError = "json: " + ec.message() + " at offset " + std::to_string(offset);
      return false;
    }
    return true;
  }

  std::expected<void, std::string> finish() {
    if (syntaxError.empty() && !parser.done()) {
      json::error_code ec;
      const std::string_view rest = surrogates.rest();
      parser.write_some(false, rest.data(), rest.size(), ec);
      if (ec == json::error::incomplete) {
        syntaxError = sawBytes ? "json: unexpected end of input" : "json: empty body";
      } else if (ec) {
        syntaxError = "json: " + ec.message() + " at offset " + std::to_string(offset);
      }
    }
    if (!syntaxError.empty()) return std::unexpected(syntaxError);
    if (!parser.handler().typeError().empty()) {
      return std::unexpected(parser.handler().typeError());
    }
    return {};
  }

 private:
  LoneSurrogateFilter surrogates;
  std::string filtered;
  json::basic_parser<detail::Handler> parser;
  size_t offset = 0;
  bool sawBytes = false;
  std::string syntaxError;
};

}  // namespace brenvik::fuzz::reference
