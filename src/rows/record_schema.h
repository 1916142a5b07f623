// What the records of the output files share: a record's layout is one function that visits
// its members in the order they are written (see forEachMember in rows/result_row.h), and the
// visitors here turn that walk into JSON text. A reader builds its table of keys from the same
// walk (rows/row_reader.h), so a layout is never written down twice.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "rows/json_text.h"

namespace brenvik {

enum class Presence : uint8_t {
  Always,        // written whatever its value; a reader requires it
  WhenNotEmpty,  // a text left out, key and value, when empty; a reader takes it as empty
};

// Appends a record's members as compact JSON with the value rules of rows/json_text.h. The
// record's top-level members are numbered from 0 in visiting order, and only those numbered
// in [from, to) are written: a writer can lay down the members that many records share once
// and add the rest per record. The first member written opens the record with "{" when it is
// member 0; closing it is the caller's ("}"). The first value that has no JSON form (NaN, an
// infinity) stops the writing: result() then holds its error.
class CompactMembers {
 public:
  CompactMembers(std::string& out, int from, int to) : out_(out), from_(from), to_(to) {}

  void member(std::string_view key, std::string_view value, Presence presence = Presence::Always) {
    if (!take(presence == Presence::WhenNotEmpty && value.empty())) return;
    appendKey(key);
    appendJsonText(out_, value);
  }
  void member(std::string_view key, int64_t value, Presence = Presence::Always) {
    if (!take(false)) return;
    appendKey(key);
    appendJsonInteger(out_, value);
  }
  void member(std::string_view key, double value, Presence = Presence::Always) {
    if (!take(false)) return;
    appendKey(key);
    if (auto done = appendJsonNumber(out_, value); !done) result_ = std::move(done);
  }
  template <class Walk>
  void object(std::string_view key, Walk walk) {
    if (!take(false)) return;
    appendKey(key);
    out_.push_back('{');
    ++depth_;
    first_ = true;
    walk();
    --depth_;
    if (result_) out_.push_back('}');
  }

  const std::expected<void, std::string>& result() const { return result_; }

 private:
  // Whether the next member is written: inside the range, not left out, and no error so far.
  bool take(bool leftOut) {
    if (!result_) return false;
    if (depth_ > 0) return !leftOut;
    const int index = next_++;
    return index >= from_ && index < to_ && !leftOut;
  }
  void appendKey(std::string_view key) {
    if (depth_ == 0) {
      out_.push_back(next_ == 1 ? '{' : ',');
    } else if (!first_) {
      out_.push_back(',');
    }
    first_ = false;
    out_.push_back('"');
    out_.append(key);
    out_.append("\":", 2);
  }

  std::string& out_;
  int from_;
  int to_;
  int next_ = 0;   // the number of the next top-level member
  int depth_ = 0;  // 1 inside a nested object
  bool first_ = false;
  std::expected<void, std::string> result_{};
};

}  // namespace brenvik
