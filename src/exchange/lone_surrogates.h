// JSON allows a \u escape of a lone UTF-16 surrogate, which names no character; the parser
// refuses it and would fail a whole response over one odd message. This filter, placed in front
// of the parser, rewrites each such escape into \uFFFD, as malformed bytes in texts are read.
// Escapes that pair up are passed on unchanged. It works on pieces of any size.
#pragma once

#include <string>
#include <string_view>

namespace brenvik {

class LoneSurrogateFilter {
 public:
  // The next piece of the body as the parser should see it: `piece` itself when nothing in it
  // needs rewriting, otherwise text built in `scratch`. A high surrogate escape is held back
  // until what follows shows whether it is paired.
  std::string_view pass(std::string_view piece, std::string& scratch);
  // What is still held back at the end of the body, unchanged.
  std::string_view rest() const { return held_; }

 private:
  void take(char c, std::string& out);
  void resolve(std::string& out);

  bool escape_ = false;       // the byte before was an escaping backslash
  int hexDigits_ = -1;        // digits of a \u escape read so far, -1 outside one
  unsigned value_ = 0;        // the code unit those digits give
  bool pendingHigh_ = false;  // held_ begins with a high surrogate escape
  std::string held_;          // escape text not yet passed on
};

}  // namespace brenvik
