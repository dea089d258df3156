// Sorting sibling lists through OnCompareNodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_edit_link.h"
#include "tree_test_support.h"

namespace sort_test {

namespace {

using vtree_test::Build;
using vtree_test::MakeTestEditLink;
using vtree_test::TestTree;

// Compares by the first letter of the name; "b1" and "b2" compare equal.
void CompareFirstLetter(TestTree& tree) {
  // The result is the difference of the first characters, so "b1" and "b2" tie. The handler holds
  // the tree by reference and must not outlive it.
  tree.OnCompareNodes = [&tree](TViewTreeObject*, PViewNode a, PViewNode b, TColumnIndex, int& result) {
    result = tree.Name(a)[0] - tree.Name(b)[0];
  };
}

TEST(TreeSort, MergeSortIsStableInBothDirections) {
  struct Case {
    TSortDirection direction;
    const char* expected;
  };
  // Even in descending order the tied b1 stays before b2. Ties keep their list order rather than
  // being reversed with the rest.
  for (Case c : {Case{sdAscending, "a b1 b2 c d"}, Case{sdDescending, "d c b1 b2 a"}}) {
    TestTree tree;
    Build(tree, {"c", "b1", "d", "a", "b2"});
    CompareFirstLetter(tree);
    tree.Sort(nullptr, 0, c.direction);
    EXPECT_EQ(tree.Children(nullptr), c.expected);
    // After relinking, the new last child has no next sibling, the first has no previous one, and
    // LastChild points at the node that sorted last.
    EXPECT_EQ(tree.RootNode()->LastChild->NextSibling, nullptr);
    EXPECT_EQ(tree.RootNode()->FirstChild->PrevSibling, nullptr);
    EXPECT_EQ(tree.Name(tree.RootNode()->LastChild),
              std::string(c.expected).substr(std::strlen(c.expected) - 1));
  }
}

TEST(TreeSort, ManyNodesSortAndLinkBothWays) {
  TestTree tree;
  // 7919 shares no factor with 1000, so each name 0..999 appears exactly once in a scrambled
  // order; for example i=1 gives 919 and i=2 gives 838.
  for (int i = 0; i < 1000; ++i) tree.Add(nullptr, std::to_string((i * 7919) % 1000).c_str());
  tree.OnCompareNodes = [&tree](TViewTreeObject*, PViewNode a, PViewNode b, TColumnIndex, int& result) {
    result = std::stoi(tree.Name(a)) - std::stoi(tree.Name(b));
  };
  tree.Sort(nullptr, 0, sdAscending);
  int expected = 0;
  PViewNode previous = nullptr;
  for (PViewNode n = tree.RootNode()->FirstChild; n != nullptr; n = n->NextSibling, ++expected) {
    ASSERT_EQ(std::stoi(tree.Name(n)), expected);
    ASSERT_EQ(n->PrevSibling, previous);
    // Sorting also renumbers Index to each node's new place among its siblings.
    ASSERT_EQ(n->Index, static_cast<std::uint32_t>(expected));
    previous = n;
  }
  EXPECT_EQ(tree.RootNode()->LastChild, previous);
}

// Lists of many nodes with few distinct keys, in runs either way round, sort as a
// stable sort does; a list already in order, or in the reverse order, takes one
// comparison per neighbouring pair.
TEST(TreeSort, RunsAreFoundAndTheSortStaysStable) {
  struct Case {
    const char* what;
    std::function<int(int)> key;  // of the node at each place
    TSortDirection direction;
    // For an already-ordered or fully reversed list of 1000 nodes the limit is 999, one comparison
    // for each neighbouring pair.
    long mostComparisons;  // 0: no limit
  };
  constexpr int kNodes = 1000;
  const Case cases[] = {
      {"in order", [](int i) { return i; }, sdAscending, kNodes - 1},
      {"reversed", [](int i) { return kNodes - i; }, sdAscending, kNodes - 1},
      {"in order, sorted descending", [](int i) { return i; }, sdDescending, kNodes - 1},
      {"few keys", [](int i) { return (i * 7919) % 13; }, sdAscending, 0},
      {"runs either way with ties", [](int i) { return (i / 50) % 2 ? (i % 50) / 3 : 20 - (i % 50) / 3; },
       sdDescending, 0},
  };
  for (const Case& c : cases) {
    TestTree tree;
    std::vector<std::pair<int, std::string>> expected;
    for (int i = 0; i < kNodes; ++i) {
      // stoi stops at the dot and compares only the key. The ".index" part keeps the names
      // distinct, so the order among equal keys shows whether the sort is stable.
      const std::string name = std::to_string(c.key(i)) + "." + std::to_string(i);
      tree.Add(nullptr, name.c_str());
      expected.emplace_back(c.key(i), name);
    }
    long comparisons = 0;
    tree.OnCompareNodes = [&](TViewTreeObject*, PViewNode a, PViewNode b, TColumnIndex, int& result) {
      ++comparisons;
      result = std::stoi(tree.Name(a)) - std::stoi(tree.Name(b));
    };
    tree.Sort(nullptr, 0, c.direction);
    // The expected order comes from std::stable_sort on the same keys and direction, so equal keys
    // keep their insertion order.
    std::stable_sort(expected.begin(), expected.end(), [&c](const auto& a, const auto& b) {
      return c.direction == sdAscending ? a.first < b.first : a.first > b.first;
    });
    std::string names;
    for (const auto& [key, name] : expected) names += (names.empty() ? "" : " ") + name;
    EXPECT_EQ(tree.Children(nullptr), names) << c.what;
    if (c.mostComparisons != 0) {
      EXPECT_LE(comparisons, c.mostComparisons) << c.what;
    }
  }
}

// A tree without a window builds its position cache when a position is asked for:
// the rows found after a sort are the sorted ones, never the cache of the old order.
TEST(TreeSort, PositionsAfterASortFollowTheNewOrder) {
  TestTree tree;
  constexpr int kRows = 5000;
  // 7919 shares no factor with 5000, so the names are a scrambled 0..4999, each once.
  for (int i = 0; i < kRows; ++i) tree.Add(nullptr, std::to_string((i * 7919) % kRows).c_str());
  tree.OnCompareNodes = [&tree](TViewTreeObject*, PViewNode a, PViewNode b, TColumnIndex, int& result) {
    result = std::stoi(tree.Name(a)) - std::stoi(tree.Name(b));
  };
  const int height = tree.RootNode()->FirstChild->NodeHeight;
  // This lookup builds the position cache for the unsorted order. Each sort afterwards must make
  // the lookups follow the new order.
  ASSERT_NE(tree.GetNodeAtPosition(0), nullptr);  // the cache of the old order
  for (TSortDirection direction : {sdAscending, sdDescending}) {
    tree.SortTree(0, direction);
    for (int row : {0, 1999, 2000, 2001, 4321, kRows - 1}) {
      // Ascending, row r holds r. Descending, it holds 4999 − r; for example row 1999 holds 3000.
      // Every node is assumed to have the first node's height.
      const int expected = direction == sdAscending ? row : kRows - 1 - row;
      PViewNode node = tree.GetNodeAtPosition(static_cast<std::uint32_t>(row * height));
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(std::stoi(tree.Name(node)), expected) << row;
      EXPECT_EQ(tree.GetDisplayTop(node), static_cast<std::uint32_t>(row * height)) << row;
    }
  }
}

TEST(TreeSort, NothingMovesWithoutAHandlerOrWithAnInvalidColumn) {
  TestTree tree;
  auto n = Build(tree, {"c", "a", "b", "b/z", "b/y"});
  // No OnCompareNodes handler is set yet, so Sort leaves the order as built.
  tree.Sort(nullptr, 0, sdAscending);
  EXPECT_EQ(tree.Children(nullptr), "c a b");
  CompareFirstLetter(tree);
  tree.SortTree(InvalidColumn, sdAscending);
  EXPECT_EQ(tree.Children(nullptr), "c a b");
  // SortTree sorts every level, so b's children z y become y z as well as the root's list.
  tree.SortTree(0, sdAscending);
  EXPECT_EQ(tree.Children(nullptr), "a b c");
  EXPECT_EQ(tree.Children(n.at("b")), "y z");
}

TEST(TreeSort, SortTreeWithoutInitLeavesUninitialisedChildren) {
  TestTree tree;
  auto n = Build(tree, {"c", "a", "b", "b/z", "b/y"});
  // As if b's children had come without b ever being initialised.
  n.at("b")->Exclude(vsInitialized);
  CompareFirstLetter(tree);
  // With the last argument false, b's children keep their order "z y" and b is not initialised.
  tree.SortTree(0, sdAscending, false);
  EXPECT_EQ(tree.Children(nullptr), "a b c");
  EXPECT_EQ(tree.Children(n.at("b")), "z y");
  EXPECT_FALSE(n.at("b")->Has(vsInitialized));
}

TEST(TreeSort, ARunningEditEndsFirstOrStopsTheSort) {
  for (bool ends : {true, false}) {
    TestTree tree;
    auto n = Build(tree, {"b", "a"});
    CompareFirstLetter(tree);
    int edited = 0;
    tree.OnEdited = [&](TViewTreeObject*, PViewNode, TColumnIndex) { ++edited; };
    auto link = MakeTestEditLink();
    link->agreesToEnd = ends;
    // The sort first asks the running edit to end. If the link refuses, the edit stays and the
    // list keeps "b a". If it agrees, OnEdited fires once and the sort goes on.
    tree.SetEditLink(link, n.at("b"), 0);
    tree.Sort(nullptr, 0, sdAscending);
    EXPECT_EQ(tree.Children(nullptr), ends ? "a b" : "b a");
    EXPECT_EQ(tree.InState(tsEditing), !ends);
    EXPECT_EQ(edited, ends ? 1 : 0);
  }
}

TEST(TreeSort, AutoSortFollowsTheHeader) {
  TestTree tree;
  // The compare handler is set before the nodes are added, so the auto sort can already order each
  // add.
  CompareFirstLetter(tree);
  tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() | toAutoSort);
  Build(tree, {"c", "a"});
  EXPECT_EQ(tree.Children(nullptr), "a c");
  // Changing the header's sort direction re-sorts the list at once.
  tree.Header().SetSortDirection(sdDescending);
  EXPECT_EQ(tree.Children(nullptr), "c a");
  tree.BeginUpdate();
  tree.Add(nullptr, "d");
  tree.Add(nullptr, "b");
  // Inside BeginUpdate new nodes are only appended. EndUpdate sorts all four by the header's
  // descending direction.
  EXPECT_EQ(tree.Children(nullptr), "c a d b");
  tree.EndUpdate();
  EXPECT_EQ(tree.Children(nullptr), "d c b a");
}

}  // namespace

}  // namespace sort_test
