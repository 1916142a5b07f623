// Which instruments this copy of the program sweeps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "exchange/envelopes.h"

namespace brenvik {

// Live, USDT-settled perpetual swaps ("-USDT-SWAP") whose position in the whole list falls to
// `shard` (sharding is off below two shards), and that are among `only` unless it is empty,
// sorted byte-wise and cut to `maxSymbols` when that is positive.
std::vector<std::string> selectSymbols(const std::vector<Instrument>& list, int64_t shard,
                                       int64_t shards, int64_t maxSymbols,
                                       std::span<const std::string> only = {});

// The ids of `wanted` that name no live, USDT-settled perpetual swap of `list`, each once, in
// the order they were first given.
std::vector<std::string> unlistedInstruments(const std::vector<Instrument>& list,
                                             std::span<const std::string> wanted);

}  // namespace brenvik
