// Which instruments this copy of the program sweeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/envelopes.h"

namespace brenvik {

// Live, USDT-settled perpetual swaps ("-USDT-SWAP") whose position in the whole list falls to
// `shard` (sharding is off below two shards), sorted byte-wise and cut to `maxSymbols` when that
// is positive.
std::vector<std::string> selectSymbols(const std::vector<Instrument>& list, int64_t shard,
                                       int64_t shards, int64_t maxSymbols);

}  // namespace brenvik
