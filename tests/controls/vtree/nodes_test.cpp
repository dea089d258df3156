#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>

#include "controls/vtree/vt_node_pool.h"
#include "controls/vtree/vt_nodes.h"

namespace nodes_test {

namespace {

TEST(TreeHelpers, QuickSortSortsFullWidthValues) {
  // Values that differ only above bit 32 must still sort: addresses are 64 bits.
  std::vector<std::uintptr_t> values{
      std::uintptr_t{3} << 40,      5, std::uintptr_t{1} << 40, 5, 0, ~std::uintptr_t{0},
      (std::uintptr_t{1} << 40) + 5};
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) values.push_back(random() | (std::uintptr_t{random()} << 32));
  auto expected = values;
  std::sort(expected.begin(), expected.end());
  QuickSortCardinals(values, 0, static_cast<std::ptrdiff_t>(values.size()) - 1);
  EXPECT_EQ(values, expected);
}

TEST(TreeHelpers, OrderRectAndGrowth) {
  RECT r = OrderRect(RECT{10, 20, 1, 2});
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 20);
  struct Case {
    std::size_t from, to;
  };
  for (Case c : {Case{0, 100}, Case{99, 100}, Case{100, 110}, Case{1000, 1100}}) {
    EXPECT_EQ(GrownNodeCapacity(c.from), c.to) << c.from;
  }
}

TEST(TreeHelpers, ShowErrorCarriesTheHelpContext) {
  try {
    ShowError(u"Edit link must not be nil.", 2000);
    FAIL();
  } catch (const EViewTreeError& e) {
    EXPECT_STREQ(e.what(), "Edit link must not be nil.");
    EXPECT_EQ(e.HelpContext(), 2000);
  }
}

// Nodes of several sizes (one too large to share a block) are made, one by one and in
// runs, and freed in a scattered order, some places taken again: every node comes
// 8-aligned, apart from every other live node, and zero-filled past the bytes its
// caller said it fills, whatever was written into a freed one or into blocks handed
// out again.
TEST(TreeNodePool, NodesOfEverySizeComeZeroedAndApart) {
  TNodePool pool;
  std::mt19937 random(3);
  const std::size_t sizes[] = {72, 96, 100, 4096, 20000};
  std::map<std::uintptr_t, std::size_t> live;  // start -> size
  auto take = [&](unsigned char* node, std::size_t size, std::size_t zeroFrom) {
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(node) % 8, 0u);
    ASSERT_TRUE(std::all_of(node + zeroFrom, node + size, [](unsigned char byte) { return byte == 0; }))
        << size << " from " << zeroFrom;
    const auto start = reinterpret_cast<std::uintptr_t>(node);
    auto after = live.lower_bound(start);
    if (after != live.end()) {
      ASSERT_LE(start + size, after->first);
    }
    if (after != live.begin()) {
      ASSERT_LE(std::prev(after)->first + std::prev(after)->second, start);
    }
    std::memset(node, 0xA5, size);
    live.emplace(start, size);
  };
  auto make = [&](std::size_t size) {
    const std::size_t zeroFrom = std::size_t{random() % 3} * size / 2;
    if (random() % 2 == 0) {
      take(static_cast<unsigned char*>(pool.Allocate(size, zeroFrom)), size, zeroFrom);
      return;
    }
    std::size_t count = 1 + random() % 40, stride = 0;
    auto* first = static_cast<unsigned char*>(pool.AllocateRun(size, zeroFrom, count, stride));
    ASSERT_GE(count, 1u);
    ASSERT_GE(stride, size);
    for (std::size_t i = 0; i < count; ++i) take(first + i * stride, size, zeroFrom);
  };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1000; ++i) make(sizes[random() % std::size(sizes)]);
    for (auto it = live.begin(); it != live.end();) {
      if (random() % 3 != 0) {
        pool.Free(reinterpret_cast<void*>(it->first));
        it = live.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& [start, size] : live) pool.Free(reinterpret_cast<void*>(start));
  live.clear();
  // With every node gone the blocks are handed out again.
  for (int i = 0; i < 300; ++i) make(96);
  for (const auto& [start, size] : live) pool.Free(reinterpret_cast<void*>(start));
}

}  // namespace

}  // namespace nodes_test
