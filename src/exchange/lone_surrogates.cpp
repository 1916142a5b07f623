#include "exchange/lone_surrogates.h"

#include <cstring>

namespace brenvik {
namespace {

constexpr std::string_view kReplacement = "\\uFFFD";

bool isHigh(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view LoneSurrogateFilter::pass(std::string_view piece, std::string& scratch) {
  const bool idle = !escape_ && hexDigits_ < 0 && !pendingHigh_;
  // Backslashes only appear inside texts, and bodies rarely hold escapes: pass those pieces on
  // as they are.
  const void* backslash = std::memchr(piece.data(), '\\', piece.size());
  if (idle && backslash == nullptr) return piece;
  scratch.clear();
  size_t start = 0;
  if (idle) {
    start = static_cast<size_t>(static_cast<const char*>(backslash) - piece.data());
    scratch.append(piece.substr(0, start));
  }
  for (size_t i = start; i < piece.size(); ++i) take(piece[i], scratch);
  return scratch;
}

void LoneSurrogateFilter::take(char c, std::string& out) {
  if (hexDigits_ >= 0) {
    held_ += c;
    const int digit = hexValue(c);
    if (digit < 0) {  // not an escape after all: the parser will say what is wrong
      out += held_;
      held_.clear();
      hexDigits_ = -1;
      pendingHigh_ = false;
      return;
    }
    value_ = value_ * 16 + static_cast<unsigned>(digit);
    if (++hexDigits_ == 4) resolve(out);
    return;
  }
  if (escape_) {
    escape_ = false;
    if (c == 'u') {
      held_ += "\\u";
      hexDigits_ = 0;
      value_ = 0;
      return;
    }
    if (pendingHigh_) {
      out += kReplacement;
      held_.clear();
      pendingHigh_ = false;
    }
    out += '\\';
    out += c;
    return;
  }
  if (c == '\\') {
    escape_ = true;
    return;
  }
  if (pendingHigh_) {
    out += kReplacement;
    held_.clear();
    pendingHigh_ = false;
  }
  out += c;
}

// A whole \uXXXX escape is at the end of held_, after a held high surrogate escape if any.
void LoneSurrogateFilter::resolve(std::string& out) {
  hexDigits_ = -1;
  if (pendingHigh_) {
    pendingHigh_ = false;
    if (isLow(value_)) {  // a proper pair
      out += held_;
      held_.clear();
      return;
    }
    out += kReplacement;
    held_.erase(0, held_.size() - 6);
  }
  if (isHigh(value_)) {
    pendingHigh_ = true;  // wait for its partner
    return;
  }
  out += isLow(value_) ? kReplacement : std::string_view(held_);
  held_.clear();
}

}  // namespace brenvik
