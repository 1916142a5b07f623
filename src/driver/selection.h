// Which instruments this copy of the program sweeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "exchange/envelopes.h"

namespace brenvik {

// The longest instrument id that is swept. The exchange's ids are under 30 bytes; a longer one
// would be sent in every candle request and written into every row of its downloads, so one
// hostile id could take the run's memory and make lines too long for the report to read.
inline constexpr size_t kMaxInstIdBytes = 256;

struct Selection {
  std::vector<std::string> symbols;
  // One line for each instrument that would have been selected but for an id longer than
  // kMaxInstIdBytes: its id cut, as JSON text, and the id's length.
  std::vector<std::string> leftOut;
};

// Live, USDT-settled perpetual swaps ("-USDT-SWAP") whose position in the whole list falls to
// `shard` (sharding is off below two shards), that are among `only` unless it is empty, and
// whose id is at most kMaxInstIdBytes long, sorted byte-wise and cut to `maxSymbols` when that is
// positive.
Selection selectSymbols(const std::vector<Instrument>& list, int64_t shard, int64_t shards,
                        int64_t maxSymbols, std::span<const std::string> only = {});

// The ids of `wanted` that name no live, USDT-settled perpetual swap of `list`, each once, in
// the order they were first given.
std::vector<std::string> unlistedInstruments(const std::vector<Instrument>& list,
                                             std::span<const std::string> wanted);

}  // namespace brenvik
