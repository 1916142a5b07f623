#include "report/row_record.h"

#include <boost/json/basic_parser_impl.hpp>
#include <cmath>
#include <cstdint>
#include <limits>

namespace brenvik::report {
namespace {

namespace json = boost::json;

// Beyond this magnitude a figure's cents no longer fit a double exactly.
constexpr double kMaxCentsFigure = 9e13;

enum class Field : uint8_t {
  RunAt,
  Host,
  Provider,
  InstID,
  Interval,
  Strategy,
  Threshold,
  Candles,
  Metrics,
  Error,
  Trades,
  Wins,
  Losses,
  WinRate,
  RealizedROI,
  MaxDrawdown,
  Ignore,
};

enum class Kind : uint8_t { Text, Number, Integer, Object };

struct FieldInfo {
  std::string_view key;   // as written in the row
  std::string_view name;  // as named in messages
  Field field;
  Kind kind;
  bool required;
};

constexpr FieldInfo kRowFields[] = {
    {"run_at", "run_at", Field::RunAt, Kind::Text, true},
    {"host", "host", Field::Host, Kind::Text, true},
    {"provider", "provider", Field::Provider, Kind::Text, true},
    {"inst_id", "inst_id", Field::InstID, Kind::Text, true},
    {"interval", "interval", Field::Interval, Kind::Text, true},
    {"strategy", "strategy", Field::Strategy, Kind::Text, true},
    {"threshold", "threshold", Field::Threshold, Kind::Number, true},
    {"candles", "candles", Field::Candles, Kind::Integer, true},
    {"metrics", "metrics", Field::Metrics, Kind::Object, true},
    {"error", "error", Field::Error, Kind::Text, false},
};
constexpr FieldInfo kMetricsFields[] = {
    {"trades", "metrics.trades", Field::Trades, Kind::Integer, true},
    {"wins", "metrics.wins", Field::Wins, Kind::Integer, true},
    {"losses", "metrics.losses", Field::Losses, Kind::Integer, true},
    {"win_rate", "metrics.win_rate", Field::WinRate, Kind::Number, true},
    {"realized_roi_pct", "metrics.realized_roi_pct", Field::RealizedROI, Kind::Number, true},
    {"max_drawdown_pct", "metrics.max_drawdown_pct", Field::MaxDrawdown, Kind::Number, true},
};

constexpr const FieldInfo* kNoField = nullptr;

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Text:
      return "a string";
    case Kind::Number:
      return "a number";
    case Kind::Integer:
      return "an integer";
    case Kind::Object:
      return "an object";
  }
  return "";
}

// The SAX handler: fills a RowRecord as the parser reports values. A value of the wrong type
// is recorded (the first one only) and parsing goes on to the end of the line: the handler
// never stops the parser, so it never has to invent an error code, and a syntax error
// anywhere in the line still takes precedence.
class Handler {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  void start(RowRecord* row) {
    row_ = row;
    depth_ = 0;
    skipDepth_ = 0;
    sawRoot_ = false;
    seen_ = 0;
    current_ = kNoField;
    key_.clear();
    text_.clear();
    problem_.clear();
    row_->HasError = false;
    row_->Error.clear();
  }

  // After a complete parse: the first problem with the row's members, if any.
  std::string_view problem() {
    if (problem_.empty()) checkRequired();
    return problem_;
  }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }

  bool on_object_begin(json::error_code&) {
    if (skipDepth_ > 0) {
      ++skipDepth_;
    } else if (depth_ == 0) {
      if (!sawRoot_) {
        sawRoot_ = true;
        depth_ = 1;
      }
    } else if (current_ != kNoField && current_->kind == Kind::Object) {
      markSeen(*current_);
      // A repeated "metrics" replaces the earlier one as a whole, as a repeated member does:
      // its members must all be in the last one.
      for (const FieldInfo& f : kMetricsFields) seen_ &= ~bit(f);
      depth_ = 2;
      current_ = kNoField;
    } else {
      reject();
      skipDepth_ = 1;
    }
    return true;
  }
  bool on_object_end(std::size_t, json::error_code&) {
    if (skipDepth_ > 0) {
      --skipDepth_;
    } else {
      --depth_;
      current_ = kNoField;
    }
    return true;
  }

  bool on_array_begin(json::error_code&) {
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return true;
    }
    reject();
    skipDepth_ = 1;
    return true;
  }
  bool on_array_end(std::size_t, json::error_code&) {
    if (skipDepth_ > 0) --skipDepth_;
    return true;
  }

  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    if (skipDepth_ == 0) key_.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code&) {
    if (skipDepth_ > 0) return true;
    key_.append(s.data(), s.size());
    current_ = depth_ == 2 ? find(kMetricsFields, key_) : find(kRowFields, key_);
    key_.clear();
    return true;
  }

  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    if (wants(Kind::Text)) text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code&) {
    if (!wants(Kind::Text)) return reject();
    markSeen(*current_);
    std::string* target = textTarget(current_->field);
    if (text_.empty()) {
      target->assign(s.data(), s.size());
    } else {
      text_.append(s.data(), s.size());
      target->swap(text_);
      text_.clear();
    }
    if (current_->field == Field::Error) row_->HasError = true;
    return true;
  }

  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(int64_t v, json::string_view, json::error_code&) {
    if (!wants(Kind::Integer) && !wants(Kind::Number)) return reject();
    storeInteger(v);
    return true;
  }
  bool on_uint64(uint64_t v, json::string_view, json::error_code&) {
    if (wants(Kind::Number)) {
      storeNumber(static_cast<double>(v));
    } else if (wants(Kind::Integer)) {
      note("\"" + std::string(current_->name) + "\" is out of range");
    } else {
      reject();
    }
    return true;
  }
  bool on_double(double v, json::string_view, json::error_code&) {
    if (!wants(Kind::Number)) return reject();
    storeNumber(v);
    return true;
  }
  bool on_bool(bool, json::error_code&) { return reject(); }
  bool on_null(json::error_code&) { return reject(); }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

 private:
  template <std::size_t N>
  static const FieldInfo* find(const FieldInfo (&fields)[N], std::string_view key) {
    for (const FieldInfo& f : fields) {
      if (f.key == key) return &f;
    }
    return kNoField;
  }

  static uint32_t bit(const FieldInfo& f) { return uint32_t{1} << static_cast<unsigned>(f.field); }
  void markSeen(const FieldInfo& f) { seen_ |= bit(f); }

  // True when the value now being read belongs to a known member of kind `kind`.
  bool wants(Kind kind) const {
    return skipDepth_ == 0 && depth_ > 0 && current_ != kNoField && current_->kind == kind;
  }

  // A value that fills no member: wrong where the member is known or where the row itself
  // should begin; ignored inside a skipped value or under a key the layout does not name.
  bool reject() {
    if (skipDepth_ > 0) return true;
    if (depth_ == 0) {
      note("not a JSON object");
    } else if (current_ != kNoField) {
      note("\"" + std::string(current_->name) + "\" is not " +
           std::string(kindName(current_->kind)));
    }
    return true;
  }
  void note(std::string text) {
    if (problem_.empty()) problem_ = std::move(text);
  }

  void storeInteger(int64_t v) {
    markSeen(*current_);
    if (current_->kind == Kind::Number) {
      storeNumber(static_cast<double>(v));
      return;
    }
    // Counts: the report adds them up, and a negative one would pass for a smaller total.
    if (v < 0) {
      note("\"" + std::string(current_->name) + "\" is negative");
      return;
    }
    switch (current_->field) {
      case Field::Candles:
        row_->Candles = v;
        break;
      case Field::Trades:
        row_->Trades = v;
        break;
      case Field::Wins:
        row_->Wins = v;
        break;
      case Field::Losses:
        row_->Losses = v;
        break;
      default:
        break;
    }
  }

  void storeNumber(double v) {
    markSeen(*current_);
    switch (current_->field) {
      case Field::Threshold:
        row_->Threshold = v;
        break;
      case Field::WinRate:
        row_->WinRate = v;
        break;
      case Field::RealizedROI:
      case Field::MaxDrawdown: {
        auto cents = toCents(v);
        if (!cents) {
          note("\"" + std::string(current_->name) + "\" " + cents.error());
          break;
        }
        (current_->field == Field::RealizedROI ? row_->RealizedROICents : row_->MaxDrawdownCents) =
            *cents;
        break;
      }
      default:
        break;
    }
  }

  std::string* textTarget(Field field) {
    switch (field) {
      case Field::RunAt:
        return &row_->RunAt;
      case Field::Host:
        return &row_->Host;
      case Field::Provider:
        return &row_->Provider;
      case Field::InstID:
        return &row_->InstID;
      case Field::Interval:
        return &row_->Interval;
      case Field::Strategy:
        return &row_->Strategy;
      default:
        return &row_->Error;
    }
  }

  void checkRequired() {
    for (const FieldInfo& f : kRowFields) {
      if (f.required && !(seen_ & bit(f))) return note("missing \"" + std::string(f.name) + "\"");
    }
    for (const FieldInfo& f : kMetricsFields) {
      if (!(seen_ & bit(f))) return note("missing \"" + std::string(f.name) + "\"");
    }
    if (!row_->HasError && row_->Strategy.empty()) note("result row without a strategy");
  }

  RowRecord* row_ = nullptr;
  int depth_ = 0;      // 1 inside the row object, 2 inside its "metrics"
  int skipDepth_ = 0;  // nesting inside a value that is being skipped
  bool sawRoot_ = false;
  uint32_t seen_ = 0;
  const FieldInfo* current_ = kNoField;  // the member whose value comes next
  std::string key_;
  std::string text_;  // a text value that arrives in pieces
  std::string problem_;
};

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

std::expected<int64_t, std::string> toCents(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kMaxCentsFigure) {
    return std::unexpected("is out of range");
  }
  return std::llround(value * 100);
}

struct RowParser::Impl {
  json::basic_parser<Handler> parser{json::parse_options{}};
};

RowParser::RowParser() : impl_(std::make_unique<Impl>()) {}
RowParser::~RowParser() = default;

std::expected<void, std::string> RowParser::parse(std::string_view line, RowRecord& row) {
  if (blank(line)) return std::unexpected("empty line");
  json::basic_parser<Handler>& p = impl_->parser;
  p.reset();
  p.handler().start(&row);
  json::error_code ec;
  const std::size_t used = p.write_some(false, line.data(), line.size(), ec);
  if (ec) {
    if (ec == json::error::incomplete) return std::unexpected("line cut short");
    return std::unexpected(ec.message() + " at column " + std::to_string(used + 1));
  }
  // The parser stops at the end of the first value; anything but blanks after it is not a row.
  if (!blank(line.substr(used))) {
    return std::unexpected("extra data at column " + std::to_string(used + 1));
  }
  if (std::string_view problem = p.handler().problem(); !problem.empty()) {
    return std::unexpected(std::string(problem));
  }
  return {};
}

}  // namespace brenvik::report
