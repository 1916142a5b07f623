// Finds the items of a table by their key: open addressing over the items' numbers. The items
// and their keys stay in the caller's table, numbered 0, 1, 2... in the order they were added;
// a slot holds an item's number and 32 bits of its key's hash, so that a search reads back a
// key through the caller only when the hashes agree. Eight bytes a slot, a third of what a map
// holding the keys would cost: what lets the report keep hundreds of thousands of results in
// little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brenvik::report {

inline constexpr uint32_t kNone = UINT32_MAX;

// A hash of a 64-bit key whose every bit depends on all of the key's bits.
inline uint64_t mixBits(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

class NumberIndex {
 public:
  // The number of the item that `matches` (called with the numbers of items whose hash has
  // the same 32 high bits as `hash`), or kNone.
  template <class Matches>
  uint32_t find(uint64_t hash, Matches matches) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask; slots_[i].Number != 0; i = (i + 1) & mask) {
      if (slots_[i].Tag == tag && matches(slots_[i].Number - 1)) return slots_[i].Number - 1;
    }
    return kNone;
  }

  // Adds the next number, whose item's key hashes to `hash` and is not in the index yet.
  // hashOf(n) gives the hash of item n, for every number added before: the slots are doubled
  // once they are four fifths full.
  template <class HashOf>
  uint32_t add(uint64_t hash, HashOf hashOf) {
    const uint32_t number = count_++;
    if (std::size_t{count_} * 5 > slots_.size() * 4) {
      std::vector<Slot>(slots_.empty() ? kFirstSlots : slots_.size() * 2).swap(slots_);
      for (uint32_t n = 0; n < number; ++n) place(hashOf(n), n);
    }
    place(hash, number);
    return number;
  }

  std::size_t size() const { return count_; }
  // Lets go of the slots; the index is empty again.
  void clear() {
    std::vector<Slot>().swap(slots_);
    count_ = 0;
  }

 private:
  static constexpr std::size_t kFirstSlots = 64;  // a power of two
  struct Slot {
    uint32_t Tag = 0;     // the high half of the item's hash
    uint32_t Number = 0;  // the item's number + 1; 0 is an empty slot
  };

  void place(uint64_t hash, uint32_t number) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].Number != 0) i = (i + 1) & mask;
    slots_[i] = Slot{static_cast<uint32_t>(hash >> 32), number + 1};
  }

  std::vector<Slot> slots_;
  uint32_t count_ = 0;
};

}  // namespace brenvik::report
