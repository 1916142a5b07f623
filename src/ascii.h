// Bytes read as ASCII, never through the locale: the exchange's keys and headers, proxy
// addresses and the system's messages are compared and folded byte by byte, whatever
// setlocale might say.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenvik {

inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

inline bool isAsciiAlnum(char c) {
  return isAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Only the letters A to Z are folded; every other byte stays as it is.
inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

// The same text up to the case of its ASCII letters.
inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// `text` without the bytes of `blanks` at either end.
inline std::string_view trimmed(std::string_view text, std::string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A system message ("No such file or directory") in the lower-case form of the program's own
// messages ("no such file or directory").
inline std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = asciiLower(text[0]);
  return text;
}

}  // namespace brenvik
