#include "exchange/gzip_inflater.h"

#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <iterator>

namespace brenvik {
namespace {

constexpr size_t kOutputSize = 16 * 1024;
// Every gzip member begins with these two bytes.
constexpr uint8_t kMagic[] = {0x1f, 0x8b};

}  // namespace

struct GzipInflater::State {
  // A member being inflated; between two members, after one has ended; or, once what followed a
  // member was no member, ignoring the rest, as gzip itself ignores trailing bytes.
  enum class Phase { Member, BetweenMembers, Ignoring };
  inflate_state inflater;
  uint8_t output[kOutputSize];
  Phase phase = Phase::Member;
  size_t magicSeen = 0;  // bytes of the next member's magic number seen so far
  int code = ISAL_DECOMP_OK;

  void startMember() {
    isal_inflate_init(&inflater);
    inflater.crc_flag = ISAL_GZIP;  // the gzip header and trailer, its CRC checked
    phase = Phase::Member;
  }
  Result inflate(std::string_view& input, Emit emit, void* context);
};

GzipInflater::GzipInflater() : state_(std::make_unique<State>()) { reset(); }
GzipInflater::~GzipInflater() = default;

void GzipInflater::reset() {
  state_->startMember();
  state_->magicSeen = 0;
  state_->code = ISAL_DECOMP_OK;
}

// Inflates `input` until it runs out or the member ends; what follows the member's end is left
// in `input`.
GzipInflater::Result GzipInflater::State::inflate(std::string_view& input, Emit emit,
                                                  void* context) {
  inflater.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(input.data()));
  inflater.avail_in = uint32_t(input.size());
  for (;;) {
    const uint32_t before = inflater.avail_in;
    inflater.next_out = output;
    inflater.avail_out = kOutputSize;
    const int result = isal_inflate(&inflater);
    const size_t produced = kOutputSize - inflater.avail_out;
    input.remove_prefix(before - inflater.avail_in);
    if (produced > 0 &&
        !emit(context, std::string_view(reinterpret_cast<const char*>(output), produced))) {
      return Result::Stopped;
    }
    if (result < 0 || (produced == 0 && inflater.avail_in == before && before > 0)) {
      code = result < 0 ? result : ISAL_INVALID_STATE;  // or a stream that no longer moves
      return Result::Corrupt;
    }
    if (inflater.block_state == ISAL_BLOCK_FINISH) {
      phase = Phase::BetweenMembers;
      magicSeen = 0;
      return Result::Ok;
    }
    // A full output buffer may leave more to come out of the same input.
    if (inflater.avail_in == 0 && produced < kOutputSize) return Result::Ok;
  }
}

GzipInflater::Result GzipInflater::feed(std::string_view piece, Emit emit, void* context) {
  State& s = *state_;
  while (!piece.empty()) {
    switch (s.phase) {
      case State::Phase::Ignoring:
        return Result::Ok;
      case State::Phase::BetweenMembers: {
        // The magic number may arrive split between pieces: it is fed to the next member once
        // both bytes are in.
        for (; s.magicSeen < std::size(kMagic) && !piece.empty(); piece.remove_prefix(1)) {
          if (static_cast<uint8_t>(piece[0]) != kMagic[s.magicSeen]) {
            s.phase = State::Phase::Ignoring;
            return Result::Ok;
          }
          ++s.magicSeen;
        }
        if (s.magicSeen < std::size(kMagic)) return Result::Ok;
        s.startMember();
        std::string_view magic(reinterpret_cast<const char*>(kMagic), std::size(kMagic));
        if (const Result r = s.inflate(magic, emit, context); r != Result::Ok) return r;
        break;
      }
      case State::Phase::Member:
        if (const Result r = s.inflate(piece, emit, context); r != Result::Ok) return r;
        break;
    }
  }
  return Result::Ok;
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
