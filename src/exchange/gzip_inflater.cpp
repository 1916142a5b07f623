#include "exchange/gzip_inflater.h"

#include <isa-l/igzip_lib.h>

#include <cstdint>

namespace brenvik {
namespace {

constexpr size_t kOutputSize = 16 * 1024;

}  // namespace

struct GzipInflater::State {
  inflate_state inflater;
  uint8_t output[kOutputSize];
  bool finished = false;
  int code = ISAL_DECOMP_OK;
};

GzipInflater::GzipInflater() : state_(std::make_unique<State>()) { reset(); }
GzipInflater::~GzipInflater() = default;

void GzipInflater::reset() {
  isal_inflate_init(&state_->inflater);
  state_->inflater.crc_flag = ISAL_GZIP;  // the gzip header and trailer, its CRC checked
  state_->finished = false;
  state_->code = ISAL_DECOMP_OK;
}

GzipInflater::Result GzipInflater::feed(std::string_view piece, Emit emit, void* context) {
  State& s = *state_;
  if (s.finished) return Result::Ok;
  s.inflater.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(piece.data()));
  s.inflater.avail_in = uint32_t(piece.size());
  for (;;) {
    const uint32_t before = s.inflater.avail_in;
    s.inflater.next_out = s.output;
    s.inflater.avail_out = kOutputSize;
    const int code = isal_inflate(&s.inflater);
    const size_t produced = kOutputSize - s.inflater.avail_out;
    if (produced > 0 &&
        !emit(context, std::string_view(reinterpret_cast<const char*>(s.output), produced))) {
      return Result::Stopped;
    }
    if (code < 0 || (produced == 0 && s.inflater.avail_in == before && before > 0)) {
      s.code = code < 0 ? code : ISAL_INVALID_STATE;  // or a stream that no longer moves
      return Result::Corrupt;
    }
    if (s.inflater.block_state == ISAL_BLOCK_FINISH) {
      s.finished = true;
      return Result::Ok;
    }
    // A full output buffer may leave more to come out of the same input.
    if (s.inflater.avail_in == 0 && produced < kOutputSize) return Result::Ok;
  }
}

std::string GzipInflater::error() const {
  switch (state_->code) {
    case ISAL_INVALID_BLOCK:
      return "invalid block type";
    case ISAL_INVALID_SYMBOL:
      return "invalid code";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance too far back";
    case ISAL_INVALID_WRAPPER:
      return "incorrect header check";
    case ISAL_UNSUPPORTED_METHOD:
      return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM:
      return "incorrect data check";
    default:
      return "corrupt gzip stream";
  }
}

}  // namespace brenvik
