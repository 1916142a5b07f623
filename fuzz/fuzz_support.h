// What every fuzz target shares: a property check that stops the run with a crash libFuzzer
// records together with its input, a printable form of arbitrary bytes for the message, a
// UTF-8 reading and a plain-decimal check written apart from the product's own (so the targets
// do not check the code under test against itself), and the split of a body into pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brenvik::fuzz {

[[noreturn]] inline void propertyFailed(const char* file, int line, const char* property,
                                        const std::string& detail) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n%s\n", file, line, property, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// The bytes as a C string literal would write them, so a message shows exactly what was seen.
inline std::string show(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out + "\"";
}

// The code point of the well-formed UTF-8 sequence at the start of s, and its length; a length
// of 0 when s does not start with one. Decodes by the bit patterns and then rejects overlong
// forms, surrogates and values above U+10FFFF by the decoded value.
struct Utf8Sequence {
  size_t length = 0;
  uint32_t codePoint = 0;
};

inline Utf8Sequence readUtf8(std::string_view s) {
  if (s.empty()) return {};
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) return {1, lead};
  size_t length = 0;
  uint32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return {};
  }
  if (s.size() < length) return {};
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[k]);
    if ((c & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {length, cp};
}

inline void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline bool isWellFormedUtf8(std::string_view s) {
  while (!s.empty()) {
    const size_t length = readUtf8(s).length;
    if (length == 0) return false;
    s.remove_prefix(length);
  }
  return true;
}

// Each byte that does not begin a well-formed sequence replaced by U+FFFD, one per byte.
inline std::string withReplacements(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    const size_t length = readUtf8(s).length;
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      s.remove_prefix(1);
    } else {
      out.append(s.substr(0, length));
      s.remove_prefix(length);
    }
  }
  return out;
}

// [sign] (digits [. digits?] | . digits) [(e|E) [sign] digits], as a small state machine.
inline bool isPlainDecimal(std::string_view s) {
  enum { kStart, kSign, kInt, kDot, kFrac, kExpMark, kExpSign, kExp } state = kStart;
  bool mantissaDigits = false;
  for (const char c : s) {
    switch (state) {
      case kStart:
        if (c == '+' || c == '-') {
          state = kSign;
          continue;
        }
        [[fallthrough]];
      case kSign:
        if ((c >= '0' && c <= '9')) {
          state = kInt;
        } else if (c == '.') {
          state = kDot;
        } else {
          return false;
        }
        break;
      case kInt:
        if (c == '.') {
          state = kDot;
        } else if (c == 'e' || c == 'E') {
          state = kExpMark;
        } else if (!(c >= '0' && c <= '9')) {
          return false;
        }
        break;
      case kDot:
      case kFrac:
        if ((c >= '0' && c <= '9')) {
          state = kFrac;
        } else if ((c == 'e' || c == 'E') && (mantissaDigits || state == kFrac)) {
          state = kExpMark;
        } else {
          return false;
        }
        break;
      case kExpMark:
        if (c == '+' || c == '-') {
          state = kExpSign;
          continue;
        }
        [[fallthrough]];
      case kExpSign:
      case kExp:
        if (!(c >= '0' && c <= '9')) return false;
        state = kExp;
        break;
    }
    if (state == kInt) mantissaDigits = true;
  }
  if (state == kDot) return mantissaDigits;  // "5." yes, "." no
  return state == kInt || state == kFrac || state == kExp;
}

// Piece sizes for feeding a body to a decoder as a transport might split it: empty pieces,
// pieces of one to three bytes, and longer ones. Seeded from the body, so that every input has
// its own reproducible split and a mutation of ignored trailing bytes tries a new one.
class Splitter {
 public:
  static constexpr size_t kLongestRandomPiece = 64;

  explicit Splitter(std::string_view body) {
    for (const char c : body) state_ = (state_ ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  size_t nextPiece(size_t left) {
    const uint64_t r = next();
    switch (r % 4) {
      case 0:
        return 0;  // an empty piece, as a transport may deliver
      case 1:
        return std::min<size_t>(left, 1 + (r >> 8) % 3);
      default:
        return std::min<size_t>(left, (r >> 8) % (kLongestRandomPiece + 1));
    }
  }

 private:
  uint64_t next() {  // splitmix64
    uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  uint64_t state_ = 0xcbf29ce484222325u;  // FNV-1a's offset basis, then the body's hash
};

}  // namespace brenvik::fuzz

// Stops the fuzzer when a property does not hold; `detail` is only built for the report.
#define FUZZ_CHECK(property, detail)                                                           \
  do {                                                                                         \
    if (!(property)) ::brenvik::fuzz::propertyFailed(__FILE__, __LINE__, #property, (detail)); \
  } while (0)
