// Inflates a gzip-encoded response body piece by piece as it arrives, with ISA-L's inflater:
// the bytes pass through a fixed buffer and nothing of the body is kept.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace brenvik {

class GzipInflater {
 public:
  // Receives each run of inflated bytes; false stops the inflating.
  using Emit = bool (*)(void* context, std::string_view inflated);
  enum class Result { Ok, Stopped, Corrupt };

  GzipInflater();
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // Starts a new stream.
  void reset();
  // Inflates the next piece of the stream. A stream may hold several gzip members one after
  // the other, each inflated in turn; bytes after a member that do not begin another are
  // ignored. A stream cut short is no error here (what it decodes to is then incomplete).
  Result feed(std::string_view piece, Emit emit, void* context);
  // After Corrupt: what is wrong with the stream.
  std::string error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace brenvik
