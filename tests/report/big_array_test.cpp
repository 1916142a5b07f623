// The report's largest tables: an array that moves to pages of its own as it grows, and the
// index over table numbers that doubles by moving its slots in order.
#include "report/big_array.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "report/number_index.h"

namespace brenvik::report {
namespace {

struct Item {
  uint64_t a;
  uint32_t b;
};

TEST(BigArrayTest, KeepsEveryItemWhileItGrowsOntoPagesOfItsOwn) {
  // 300,000 items of 16 bytes: grown past the heap, then moved twice by the kernel.
  constexpr std::size_t kItems = 300'000;
  BigArray<Item> items;
  for (std::size_t i = 0; i < kItems; ++i)
    items.push_back(Item{i * 7919, static_cast<uint32_t>(i)});
  ASSERT_EQ(items.size(), kItems);
  for (std::size_t i = 0; i < kItems; ++i) {
    ASSERT_EQ(items[i].a, i * 7919) << i;
    ASSERT_EQ(items[i].b, i) << i;
  }
  BigArray<Item> moved = std::move(items);
  EXPECT_TRUE(items.empty());
  ASSERT_EQ(moved.size(), kItems);
  EXPECT_EQ(moved.back().b, kItems - 1);
}

TEST(BigArrayTest, ZeroedIsZeroOnTheHeapAndOnPagesOfItsOwn) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, std::size_t{1} << 20}) {
    const auto zeros = BigArray<uint32_t>::zeroed(size);
    ASSERT_EQ(zeros.size(), size);
    std::size_t nonZero = 0;
    for (const uint32_t v : zeros) nonZero += v != 0;
    EXPECT_EQ(nonZero, 0u) << size;
  }
}

TEST(NumberIndexTest, FindsEveryItemAfterDoublingAndNothingElse) {
  // Keys whose hashes agree in their high bits, which choose the slot, and differ only below:
  // every item lands in one run of slots, which doubling must keep whole.
  const auto crowded = [](uint64_t key) { return (uint64_t{0xABCD1234} << 32) | key; };
  const auto spread = [](uint64_t key) { return mixBits(key); };
  for (const auto& hashOf : {+crowded, +spread}) {
    const uint32_t count = hashOf(1) == crowded(1) ? 2'000 : 200'000;
    std::vector<uint64_t> keys;
    NumberIndex index;
    for (uint32_t i = 0; i < count; ++i) {
      keys.push_back(uint64_t{i} * 3);
      ASSERT_EQ(index.add(hashOf(keys.back())), i);
    }
    ASSERT_EQ(index.size(), count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t key = keys[i];
      ASSERT_EQ(index.find(hashOf(key), [&](uint32_t n) { return keys[n] == key; }), i);
      const uint64_t absent = key + 1;
      ASSERT_EQ(index.find(hashOf(absent), [&](uint32_t n) { return keys[n] == absent; }), kNone);
    }
  }
}

}  // namespace
}  // namespace brenvik::report
