// The JSON text writer on records of arbitrary texts, integers and doubles, nested objects
// included. The input describes the record one member per line (see readRecord). The record
// is encoded compactly, indented and through the line writer, and then:
// - a record holding a NaN or an infinity is refused by all three with the same message naming
//   the first such value, and nothing is written; any other record is never refused;
// - the compact text parses back with Boost.JSON, strictly (valid UTF-8 only), to the same
//   members in the same order: keys and texts exactly, each malformed byte as one U+FFFD,
//   integers as their decimal digits, doubles to the same bits through strtod on the emitted
//   token, which is the shortest such token, written plainly or with an exponent by magnitude;
// - the compact text holds no byte below U+0020 (so no line feed), no raw < > & and no raw
//   U+2028 or U+2029; the indented text is the compact one laid out again with the prefix and
//   indent; the line writer writes the compact text and one line feed in one piece;
// - the output file's rows made from the record's values (texts, integers and doubles in turn)
//   read exactly as the general encoder writes the same rows as records, refusals included,
//   through one reused RowLines for two rows of a download and then a row of another.
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "row_as_record.h"
#include "rows/json_text.h"
#include "rows/result_row.h"

namespace {

using brenvik::JsonObject;
using brenvik::fuzz::show;

constexpr size_t kMaxNesting = 16;  // Boost.JSON's default depth limit is 32

// ---- the record, as the input describes it ----------------------------------------------

struct Node {
  enum Kind { kText, kInteger, kNumber, kObject } kind = kObject;
  std::string key;
  std::string text;
  int64_t integer = 0;
  double number = 0;
  std::vector<Node> members;
};

struct Layout {
  std::string prefix;
  std::string indent = "  ";
};

// Backslash escapes of the input: \n for a line feed, \\ for a backslash, \xHH for any byte.
// Every other byte stands for itself.
std::string unescape(std::string_view s) {
  std::string out;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (s[i + 1] == 'n') {
        out += '\n';
        ++i;
        continue;
      }
      if (s[i + 1] == '\\') {
        out += '\\';
        ++i;
        continue;
      }
      if (s[i + 1] == 'x' && i + 3 < s.size() && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
        out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// One member per line: a kind letter, the key, a tab, the value.
//   s  text          i  integer (decimal)       d  double read by strtod (nan, inf, 0x1p-3 too)
//   x  double from its 16 hexadecimal bit digits              {  nested object, no value
//   }  end of the nested object                 p  prefix and indent (key and value) of the
//                                                  indented form
// Lines of another kind are skipped; open objects close at the end.
Node readRecord(std::string_view input, Layout& layout) {
  Node root;
  std::vector<Node*> open = {&root};
  while (!input.empty()) {
    const size_t lineEnd = std::min(input.find('\n'), input.size());
    const std::string_view line = input.substr(0, lineEnd);
    input.remove_prefix(std::min(lineEnd + 1, input.size()));
    if (line.empty()) continue;
    const char kind = line[0];
    const size_t tab = std::min(line.find('\t', 1), line.size());
    const std::string key = unescape(line.substr(1, tab - 1));
    const std::string value = unescape(line.substr(std::min(tab + 1, line.size())));
    Node member;
    member.key = key;
    switch (kind) {
      case 's':
        member.kind = Node::kText;
        member.text = value;
        break;
      case 'i':
        member.kind = Node::kInteger;
        std::from_chars(value.data(), value.data() + value.size(), member.integer);
        break;
      case 'd':
        member.kind = Node::kNumber;
        member.number = std::strtod(value.c_str(), nullptr);
        break;
      case 'x': {
        member.kind = Node::kNumber;
        uint64_t bits = 0;
        std::from_chars(value.data(), value.data() + value.size(), bits, 16);
        member.number = std::bit_cast<double>(bits);
        break;
      }
      case '{':
        if (open.size() > kMaxNesting) continue;
        member.kind = Node::kObject;
        open.back()->members.push_back(std::move(member));
        open.push_back(&open.back()->members.back());
        continue;
      case '}':
        if (open.size() > 1) open.pop_back();
        continue;
      case 'p':
        layout.prefix = key;
        layout.indent = value;
        continue;
      default:
        continue;
    }
    open.back()->members.push_back(std::move(member));
  }
  return root;
}

// The product's record over the finished tree, whose texts no longer move.
JsonObject toJsonObject(const Node& node) {
  JsonObject object;
  for (const Node& m : node.members) {
    switch (m.kind) {
      case Node::kText:
        object.text(m.key, m.text);
        break;
      case Node::kInteger:
        object.integer(m.key, m.integer);
        break;
      case Node::kNumber:
        object.number(m.key, m.number);
        break;
      case Node::kObject:
        object.object(m.key, toJsonObject(m));
        break;
    }
  }
  return object;
}

// The refusal the record must meet: its first NaN or infinity, members in order, depth first.
std::string expectedRefusal(const Node& node) {
  for (const Node& m : node.members) {
    if (m.kind == Node::kNumber && !std::isfinite(m.number)) {
      return std::string("json: unsupported value: ") + (std::isnan(m.number) ? "NaN"
                                                         : m.number > 0       ? "+Inf"
                                                                              : "-Inf");
    }
    if (m.kind == Node::kObject) {
      if (std::string nested = expectedRefusal(m); !nested.empty()) return nested;
    }
  }
  return {};
}

// ---- reading the text back -----------------------------------------------------------------

struct Event {
  enum Kind { kBegin, kEnd, kKey, kText, kNumber } kind;
  std::string text;  // decoded key or text, or the number token as written
  bool operator==(const Event&) const = default;
};

// Records what Boost.JSON reads, in order. Anything but objects, strings and numbers is an
// event the writer can never cause, recorded as an unmatchable one.
class Recorder {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  std::vector<Event> events;

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_object_begin(boost::json::error_code&) { return add(Event::kBegin); }
  bool on_object_end(std::size_t, boost::json::error_code&) { return add(Event::kEnd); }
  bool on_array_begin(boost::json::error_code&) { return add(Event::kKey, "<array>"); }
  bool on_array_end(std::size_t, boost::json::error_code&) { return true; }
  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    return part(s);
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    part(s);
    return add(Event::kKey, take());
  }
  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    return part(s);
  }
  bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    part(s);
    return add(Event::kText, take());
  }
  bool on_number_part(boost::json::string_view s, boost::json::error_code&) { return part(s); }
  bool on_int64(int64_t, boost::json::string_view s, boost::json::error_code&) { return number(s); }
  bool on_uint64(uint64_t, boost::json::string_view s, boost::json::error_code&) {
    return number(s);
  }
  bool on_double(double, boost::json::string_view s, boost::json::error_code&) { return number(s); }
  bool on_bool(bool, boost::json::error_code&) { return add(Event::kKey, "<bool>"); }
  bool on_null(boost::json::error_code&) { return add(Event::kKey, "<null>"); }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  bool part(boost::json::string_view s) {
    pending_.append(s.data(), s.size());
    return true;
  }
  std::string take() { return std::exchange(pending_, std::string()); }
  bool number(boost::json::string_view s) {
    part(s);
    return add(Event::kNumber, take());
  }
  bool add(Event::Kind kind, std::string text = {}) {
    events.push_back({kind, std::move(text)});
    return true;
  }
  std::string pending_;
};

// The members as the text must read back; numbers are checked apart, so they match any token.
void expectedEvents(const Node& node, std::vector<Event>& out) {
  using brenvik::fuzz::withReplacements;
  out.push_back({Event::kBegin, {}});
  for (const Node& m : node.members) {
    out.push_back({Event::kKey, withReplacements(m.key)});
    switch (m.kind) {
      case Node::kText:
        out.push_back({Event::kText, withReplacements(m.text)});
        break;
      case Node::kInteger:
        out.push_back({Event::kNumber, std::to_string(m.integer)});
        break;
      case Node::kNumber:
        out.push_back({Event::kNumber, {}});
        break;
      case Node::kObject:
        expectedEvents(m, out);
        break;
    }
  }
  out.push_back({Event::kEnd, {}});
}

void collectNumbers(const Node& node, std::vector<const Node*>& out) {
  for (const Node& m : node.members) {
    if (m.kind == Node::kNumber) out.push_back(&m);
    if (m.kind == Node::kObject) collectNumbers(m, out);
  }
}

bool sameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

double readBack(const std::string& token) {
  char* end = nullptr;
  const double value = std::strtod(token.c_str(), &end);
  FUZZ_CHECK(end == token.c_str() + token.size(), "strtod stops early in " + show(token));
  return value;
}

// The token a finite double must be written as: its shortest digits, plain for zero and for
// magnitudes from 0.000001 up to below 1e21, otherwise with an exponent. Checks on the way that
// no token with one digit fewer reads back as the same double.
std::string expectedToken(double value) {
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const std::string_view sci(buffer, end);  // [-]d[.ddd]e(+|-)dd
  const bool negative = sci[0] == '-';
  const size_t e = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  const int n = static_cast<int>(digits.size());

  if (n >= 2) {  // the nearest shorter candidates lie within one unit of the cut digits
    const uint64_t cut = std::stoull(digits.substr(0, n - 1));
    for (const uint64_t candidate : {cut - 1, cut, cut + 1}) {
      const std::string shorter = (negative ? "-" : "") + std::to_string(candidate) + "e" +
                                  std::to_string(exponent - n + 2);
      FUZZ_CHECK(!sameBits(readBack(shorter), value),
                 show(shorter) + " is shorter and reads back as " + std::string(sci));
    }
  }

  std::string token = negative ? "-" : "";
  const double magnitude = std::fabs(value);
  if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
    if (exponent < 0) {
      token += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (n <= exponent + 1) {
      token += digits + std::string(static_cast<size_t>(exponent + 1 - n), '0');
    } else {
      token += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    }
    return token;
  }
  token += digits.substr(0, 1);
  if (n > 1) token += "." + digits.substr(1);
  std::string power = std::to_string(std::abs(exponent));
  if (exponent > 0 && power.size() < 2) power.insert(0, "0");
  return token + "e" + (exponent < 0 ? "-" : "+") + power;
}

// The indented form, made from the compact one: a line break before each member and before
// the closing brace of a non-empty object, each line the prefix and one indent per depth.
std::string relayout(std::string_view compact, const Layout& layout) {
  std::string out;
  int depth = 0;
  const auto newLine = [&] {
    out += '\n';
    out += layout.prefix;
    for (int d = 0; d < depth; ++d) out += layout.indent;
  };
  for (size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    switch (c) {
      case '"':  // copy the whole text, escapes included
        out += c;
        for (++i; i < compact.size() && compact[i] != '"'; ++i) {
          out += compact[i];
          if (compact[i] == '\\' && i + 1 < compact.size()) out += compact[++i];
        }
        if (i < compact.size()) out += compact[i];
        break;
      case '{':
        out += c;
        if (i + 1 < compact.size() && compact[i + 1] == '}') {
          out += compact[++i];
        } else {
          ++depth;
          newLine();
        }
        break;
      case '}':
        --depth;
        newLine();
        out += c;
        break;
      case ',':
        out += c;
        newLine();
        break;
      case ':':
        out += ": ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

template <class Context>
void checkCompact(const std::string& compact, const Node& record, const Context& context) {
  for (const char ch : compact) {
    const auto c = static_cast<unsigned char>(ch);
    FUZZ_CHECK(c >= 0x20 && c != '<' && c != '>' && c != '&', context() + show(compact));
  }
  FUZZ_CHECK(compact.find("\xE2\x80\xA8") == std::string::npos &&
                 compact.find("\xE2\x80\xA9") == std::string::npos,
             context() + show(compact));

  boost::json::basic_parser<Recorder> parser(boost::json::parse_options{});
  boost::json::error_code ec;
  const size_t used = parser.write_some(false, compact.data(), compact.size(), ec);
  FUZZ_CHECK(!ec && parser.done() && used == compact.size(),
             context() + "not one JSON value (" + ec.message() + "): " + show(compact));

  std::vector<Event> want;
  expectedEvents(record, want);
  std::vector<Event>& got = parser.handler().events;
  FUZZ_CHECK(got.size() == want.size(), context() + show(compact));
  std::vector<const Node*> numbers;
  collectNumbers(record, numbers);
  size_t nextNumber = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const auto where = [&] {
      return context() + "event " + std::to_string(i) + " of " + show(compact);
    };
    if (want[i].kind == Event::kNumber && want[i].text.empty()) {
      FUZZ_CHECK(got[i].kind == Event::kNumber, where());
      const double value = numbers.at(nextNumber++)->number;
      FUZZ_CHECK(sameBits(readBack(got[i].text), value), where() + " does not read back");
      const std::string token = expectedToken(value);
      FUZZ_CHECK(got[i].text == token,
                 where() + " wrote " + show(got[i].text) + " want " + show(token));
      continue;
    }
    FUZZ_CHECK(got[i] == want[i],
               where() + " read " + show(got[i].text) + " want " + show(want[i].text));
  }
}

// The line writer's file: one memory file, emptied before each use.
int lineFile() {
  static const int fd = memfd_create("json_lines", 0);
  FUZZ_CHECK(fd >= 0, std::string("memfd_create: ") + std::strerror(errno));
  return fd;
}

std::string writeLine(const JsonObject& object, std::string& error) {
  const int fd = lineFile();
  FUZZ_CHECK(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0, "cannot empty the file");
  brenvik::JsonLineWriter writer(fd, "lines.jsonl");
  const auto written = writer.write(object);
  error = written ? std::string() : written.error();
  const off_t size = lseek(fd, 0, SEEK_END);
  std::string content(static_cast<size_t>(size), '\0');
  FUZZ_CHECK(pread(fd, content.data(), content.size(), 0) == size, "cannot read the file");
  return content;
}

// ---- rows ----------------------------------------------------------------------------------

// The record's values in order, depth first, by kind.
struct Values {
  std::vector<std::string_view> texts;
  std::vector<int64_t> integers;
  std::vector<double> numbers;
};

void collectValues(const Node& node, Values& out) {
  for (const Node& m : node.members) {
    switch (m.kind) {
      case Node::kText:
        out.texts.push_back(m.text);
        break;
      case Node::kInteger:
        out.integers.push_back(m.integer);
        break;
      case Node::kNumber:
        out.numbers.push_back(m.number);
        break;
      case Node::kObject:
        collectValues(m, out);
        break;
    }
  }
}

// A row whose fields take the values from the `skip`-th of each kind on, in turn and round
// again, so that even a small record fills every field; empty or zero where a kind is missing.
brenvik::Row rowOf(const Values& v, size_t skip) {
  const auto pick = [skip](const auto& values, size_t i) {
    using T = std::decay_t<decltype(values[0])>;
    return values.empty() ? T() : values[(skip + i) % values.size()];
  };
  return brenvik::Row{.RunAt = pick(v.texts, 0),
                      .Host = pick(v.texts, 1),
                      .Provider = pick(v.texts, 2),
                      .InstID = pick(v.texts, 3),
                      .Interval = pick(v.texts, 4),
                      .Strategy = pick(v.texts, 5),
                      .Threshold = pick(v.numbers, 0),
                      .Candles = pick(v.integers, 0),
                      .metrics = {.Trades = pick(v.integers, 1),
                                  .Wins = pick(v.integers, 2),
                                  .Losses = pick(v.integers, 3),
                                  .WinRate = pick(v.numbers, 1),
                                  .RealizedROI = pick(v.numbers, 2),
                                  .MaxDrawdown = pick(v.numbers, 3)},
                      .Error = pick(v.texts, 6)};
}

// The row's line as the general encoder writes the row's record, or its refusal.
std::string generalLine(const brenvik::Row& row) {
  const auto text = brenvik::encodeCompact(brenvik::testing::rowAsRecord(row));
  return text ? *text + "\n" : "refused: " + text.error();
}

std::string rowLine(brenvik::RowLines& lines, const brenvik::Row& row) {
  const auto line = lines.line(row);
  return line ? std::string(*line) : "refused: " + line.error();
}

void checkRows(const Node& record) {
  Values values;
  collectValues(record, values);
  const brenvik::Row first = rowOf(values, 0);
  brenvik::Row second = rowOf(values, 1);  // the download's other row: first's shared members
  second.RunAt = first.RunAt;
  second.Host = first.Host;
  second.Provider = first.Provider;
  second.InstID = first.InstID;
  second.Interval = first.Interval;
  second.Error = {};                            // a result row
  const brenvik::Row other = rowOf(values, 2);  // another download

  brenvik::RowLines lines;
  lines.startDownload(first);
  const brenvik::Row* const rows[] = {&first, &second, &other};
  for (const brenvik::Row* row : rows) {
    if (row == &other) lines.startDownload(other);
    const std::string got = rowLine(lines, *row);
    const std::string want = generalLine(*row);
    FUZZ_CHECK(got == want, "row line " + show(got) + "\nwant " + show(want));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Layout layout;
  const Node record =
      readRecord(std::string_view(reinterpret_cast<const char*>(data), size), layout);
  checkRows(record);
  const JsonObject object = toJsonObject(record);
  const auto compact = brenvik::encodeCompact(object);
  const auto indented = brenvik::encodeIndented(object, layout.prefix, layout.indent);
  std::string lineError;
  const std::string line = writeLine(object, lineError);

  const std::string refusal = expectedRefusal(record);
  const auto context = [&] {
    return "record of " + std::to_string(record.members.size()) + " members: ";
  };
  if (!refusal.empty()) {
    FUZZ_CHECK(!compact && compact.error() == refusal,
               context() + "compact " + (compact ? show(*compact) : compact.error()));
    FUZZ_CHECK(!indented && indented.error() == refusal,
               context() + "indented " + (indented ? show(*indented) : indented.error()));
    FUZZ_CHECK(lineError == refusal && line.empty(), context() + "line writer " + show(line));
    return 0;
  }
  FUZZ_CHECK(compact.has_value(), context() + "refused: " + compact.error());
  FUZZ_CHECK(indented.has_value(), context() + "refused indented: " + indented.error());
  checkCompact(*compact, record, context);
  const std::string laidOut = relayout(*compact, layout);
  FUZZ_CHECK(*indented == laidOut,
             context() + "indented " + show(*indented) + "\nwant " + show(laidOut));
  FUZZ_CHECK(lineError.empty() && line == *compact + "\n",
             context() + "line writer " + lineError + " " + show(line));
  return 0;
}
