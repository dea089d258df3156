// Structure operations: insert, append, delete, move, clear, and what freeing a node
// does to the references the tree keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "test_edit_link.h"
#include "tree_test_support.h"

namespace structure_test {

namespace {

using vtree_test::Build;
using vtree_test::MakeTestEditLink;
using vtree_test::TestTree;

TEST(TreeStructure, InsertNodeAtPlacesTheNodeByMode) {
  struct Case {
    const char* target;  // "" for nil
    TVTNodeAttachMode mode;
    const char* topLevel;
    const char* childrenOfB;
  };
  // A nil target with before or first-child puts N at the start of the top level, and with after
  // or last-child at its end. A named target places N relative to that node.
  const Case cases[] = {
      {"", amInsertBefore, "N A B", "B1 B2"},   {"", amAddChildFirst, "N A B", "B1 B2"},
      {"", amInsertAfter, "A B N", "B1 B2"},    {"", amAddChildLast, "A B N", "B1 B2"},
      {"B", amInsertBefore, "A N B", "B1 B2"},  {"A", amInsertAfter, "A N B", "B1 B2"},
      {"B", amAddChildFirst, "A B", "N B1 B2"}, {"B", amAddChildLast, "A B", "B1 B2 N"},
      {"B1", amInsertAfter, "A B", "B1 N B2"},
  };
  for (const Case& c : cases) {
    TestTree tree;
    auto n = Build(tree, {"A", "B", "B/B1", "B/B2"});
    // A non-empty target name is looked up, and an empty one stands for nil.
    PViewNode added = tree.InsertNodeAt(*c.target ? n.at(c.target) : nullptr, c.mode);
    ASSERT_NE(added, nullptr);
    // The new node has no name until one is copied into its data, which Children then lists.
    std::strcpy(tree.GetNodeData<TestTree::Data>(added)->name, "N");
    EXPECT_EQ(tree.Children(nullptr), c.topLevel) << c.target << " " << c.mode;
    EXPECT_EQ(tree.Children(n.at("B")), c.childrenOfB) << c.target << " " << c.mode;
    // Six nodes: the root, A, B, B1, B2 and N.
    EXPECT_EQ(tree.TotalCount(), 6u);
  }
  TestTree tree;
  // amNoWhere adds nothing, leaving the root alone.
  EXPECT_EQ(tree.InsertNodeAt(nullptr, amNoWhere), nullptr);
  EXPECT_EQ(tree.TotalCount(), 1u);
}

TEST(TreeStructure, DeletingReindexesOnlyWhenAsked) {
  for (bool reindex : {true, false}) {
    TestTree tree;
    auto n = Build(tree, {"A", "B", "C"});
    tree.DeleteNode(n.at("B"), reindex);
    // Without reindexing, C keeps its old index 2, which the listing flags with "!index". The
    // child count drops to 2 either way.
    EXPECT_EQ(tree.Children(nullptr), reindex ? "A C" : "A C!index");
    EXPECT_EQ(n.at("C")->Index, reindex ? 1u : 2u);
    EXPECT_EQ(tree.RootNode()->ChildCount, 2u);
  }
}

TEST(TreeStructure, DeletingASubtreeLeavesNoDeletedNodeSelected) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions(toMultiSelect);
  auto n = Build(tree, {"A", "A/A1", "A/A1/A11", "B"});
  // A1 and A11 are deleted with A. Both inside an update bracket and, below, without one, only
  // nodes still in the tree stay selected.
  tree.SetSelected(n.at("A11"), true);
  tree.SetSelected(n.at("A1"), true);
  tree.SetSelected(n.at("B"), true);
  tree.BeginUpdate();
  tree.DeleteNode(n.at("A"));
  tree.EndUpdate();
  ASSERT_EQ(tree.SelectedCount(), 1u);
  EXPECT_EQ(tree.SelectionArray().front(), n.at("B"));
  // Outside a bracket too.
  PViewNode c = tree.Add(n.at("B"), "C");
  tree.SetSelected(c, true);
  tree.DeleteNode(n.at("B"));
  EXPECT_EQ(tree.SelectedCount(), 0u);
  EXPECT_EQ(tree.GetFirstSelected(), nullptr);
}

TEST(TreeStructure, MoveNodeKeepsTheSubtreeAndRefusesItsOwnDescendants) {
  TestTree tree;
  auto n = Build(tree, {"A", "A/A1", "A/A2", "B", "B/B1", "C"});
  tree.SetFocusedNode(n.at("A"));
  // Moving A under B carries its children, the focus and its data. TotalCount 7 is the root plus
  // six nodes.
  tree.MoveNode(n.at("A"), n.at("B"), amAddChildLast, false);
  EXPECT_EQ(tree.Children(nullptr), "B C");
  EXPECT_EQ(tree.Children(n.at("B")), "B1 A");
  EXPECT_EQ(tree.Children(n.at("A")), "A1 A2");
  EXPECT_EQ(tree.FocusedNode(), n.at("A"));
  EXPECT_EQ(tree.Name(n.at("A")), "A");
  EXPECT_EQ(tree.RootNode()->TotalCount, 7u);

  // B is now an ancestor of A1, so the move is refused with this message and the tree stays as it
  // was.
  EXPECT_EQ(pellix_test::MessageOf<EViewTreeError>(
                [&] { tree.MoveNode(n.at("B"), n.at("A1"), amInsertAfter, false); }),
            "Target node cannot be a child node of the node to be moved.");
  EXPECT_EQ(tree.Children(nullptr), "B C");
  EXPECT_EQ(tree.Children(n.at("A")), "A1 A2");

  // A node's children behind it as its siblings, in their order.
  tree.MoveNode(n.at("A"), n.at("A"), amInsertAfter, true);
  EXPECT_EQ(tree.Children(n.at("B")), "B1 A A1 A2");
  EXPECT_EQ(n.at("A")->ChildCount, 0u);
  EXPECT_FALSE(n.at("A")->Has(vsHasChildren));
  // With the last argument true, B's children, not B itself, become C's first children in their
  // order.
  tree.MoveNode(n.at("B"), n.at("C"), amAddChildFirst, true);
  EXPECT_EQ(tree.Children(n.at("C")), "B1 A A1 A2");

  // A refusal moves nothing.
  tree.OnNodeMoving = [](TViewTreeObject*, PViewNode, PViewNode, bool& allowed) { allowed = false; };
  tree.MoveNode(n.at("C"), n.at("B"), amAddChildLast, false);
  EXPECT_EQ(tree.Children(nullptr), "B C");
}

TEST(TreeStructure, HiddenNodesAddNoHeight) {
  TestTree tree;
  auto n = Build(tree, {"A", "A/A1", "B"});
  // Expanded A shows A1, so A's total height is 18 + 18 = 36.
  tree.SetExpanded(n.at("A"), true);
  tree.SetVisible(n.at("B"), false);
  const std::uint32_t before = n.at("A")->TotalHeight;
  EXPECT_EQ(before, 36u);
  // Hidden B adds nothing to A's height. The root's own 18 plus A's 36 gives 54, and only A and A1
  // are visible until B is shown and adds its 18.
  tree.MoveNode(n.at("B"), n.at("A1"), amInsertAfter, false);
  EXPECT_EQ(n.at("A")->TotalHeight, before);
  EXPECT_EQ(tree.RootNode()->TotalHeight, 18u + before);
  EXPECT_EQ(tree.VisibleCount(), 2u);
  tree.SetVisible(n.at("B"), true);
  EXPECT_EQ(n.at("A")->TotalHeight, before + 18);
  EXPECT_EQ(tree.VisibleCount(), 3u);
}

TEST(TreeStructure, InitialUserDataNeedsRoomForAPointer) {
  TestTree tree;
  // Three bytes cannot hold a pointer-sized initial value, so both the append and the insert with
  // a value throw.
  tree.SetNodeDataSize(3);
  EXPECT_EQ(pellix_test::MessageOf<EViewTreeError>([&] { tree.AppendChildNode(nullptr, 0x1234); }),
            "Cannot set initial user data because there is not enough user data space allocated.");
  try {
    tree.InsertNodeAt(nullptr, amAddChildLast, 1);
  } catch (const EViewTreeError& e) {
    EXPECT_EQ(e.HelpContext(), 2008);
  }
  // 24 bytes fit the value, which is stored at the start of the user data and marked with
  // vsInitialUserData.
  tree.SetNodeDataSize(24);
  const std::uintptr_t value = std::uintptr_t{0x1122334455667788};
  PViewNode node = tree.AppendChildNode(nullptr, value);
  EXPECT_EQ(*tree.GetNodeData<std::uintptr_t>(node), value);
  EXPECT_TRUE(node->Has(vsInitialUserData));
}

TEST(TreeStructure, ClearEmptiesEverythingButARefusingReadOnlyTree) {
  TestTree tree;
  auto n = Build(tree, {"A", "A/A1", "B"});
  tree.SetExpanded(n.at("A"), true);
  tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() | toReadOnly);
  // While toReadOnly is set, Clear does nothing. Once it is unset, Clear empties the tree and
  // resets both scroll offsets.
  tree.Clear();
  EXPECT_EQ(tree.RootNode()->ChildCount, 2u);
  tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() & ~toReadOnly);
  tree.Clear();
  EXPECT_EQ(tree.RootNode()->ChildCount, 0u);
  EXPECT_EQ(tree.VisibleCount(), 0u);
  EXPECT_EQ(tree.OffsetX(), 0);
  EXPECT_EQ(tree.OffsetY(), 0);
  // The root carries only its own row, no phantom one.
  EXPECT_EQ(tree.RootNode()->TotalHeight, tree.RootNode()->NodeHeight);
  EXPECT_EQ(tree.RootNode()->TotalCount, 1u);
  // With no rows, position 0 finds no node.
  EXPECT_EQ(tree.GetNodeAtPosition(0), nullptr);
}

TEST(TreeStructure, EveryStructureChangeInvalidatesThePositionCache) {
  TestTree tree;
  auto n = Build(tree, {"A", "B", "C"});
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"insert", [&] { tree.InsertNodeAt(n.at("A"), amInsertAfter); }},
      {"append", [&] { tree.AppendChildNode(n.at("B")); }},
      {"move", [&] { tree.MoveNode(n.at("C"), n.at("A"), amInsertBefore, false); }},
      {"delete", [&] { tree.DeleteNode(n.at("C")); }},
      {"expand", [&] { tree.SetExpanded(n.at("B"), true); }},
      {"child count", [&] { tree.SetChildCount(n.at("A"), 3); }},
  };
  for (const Step& step : steps) {
    tree.BeginUpdate();
    // Each step starts from a valid cache so that only the change can invalidate it, and EndUpdate
    // rebuilds it.
    tree.ValidateCache();
    ASSERT_TRUE(tree.CacheIsValid());
    step.change();
    EXPECT_FALSE(tree.CacheIsValid()) << step.what;
    tree.EndUpdate();
    EXPECT_TRUE(tree.CacheIsValid()) << step.what;
  }
  // The cache the bracket rebuilt matches the rows.
  EXPECT_EQ(tree.GetNodeAtPosition(0), tree.GetFirstVisible());
}

// Clearing frees every node, all at once when nobody hears of a freed node and node
// by node otherwise: either way whoever asks is told of each node, the references go,
// the change is reported as the clearing of each parent, and the tree takes new nodes.
TEST(TreeStructure, ClearingFreesEveryNodeAndTellsWhoeverAsks) {
  struct Case {
    const char* name;
    bool hookedClass;
    bool freeHandler;
    int nodeDataSize;  // nodes larger than a shared block gets have memory of their own
  };
  const Case cases[] = {
      {"standard tree", false, false, 16},
      {"standard tree with a handler", false, true, 16},
      {"class extending the free hook", true, false, 16},
      {"nodes with memory of their own", false, false, 5000},
  };
  for (const Case& c : cases) {
    auto tree = c.hookedClass ? std::make_unique<vtree_test::HookedTree>() : std::make_unique<TestTree>();
    tree->SetNodeDataSize(c.nodeDataSize);
    auto n = Build(*tree, {"A", "A/A1", "A/A2", "B"});
    tree->ValidateNode(nullptr, true);
    std::vector<std::string> told;
    if (c.freeHandler)
      tree->OnFreeNode = [&](TViewTreeObject*, PViewNode node) { told.push_back(tree->Name(node)); };
    std::vector<TChangeReason> reasons;
    tree->OnStructureChange = [&](TViewTreeObject*, PViewNode, TChangeReason reason) {
      reasons.push_back(reason);
    };
    // A change reference and an editor that refuses to cancel point at nodes about to be freed,
    // and Clear must drop both.
    tree->LastChangedRef() = n.at("A1");
    auto stubborn = MakeTestEditLink();
    stubborn->agreesToCancel = false;
    tree->SetEditLink(stubborn, n.at("A2"), 0);
    tree->Clear();
    if (c.freeHandler) {
      // Sorting keeps the check independent of the order in which nodes are freed.
      std::sort(told.begin(), told.end());
      EXPECT_EQ(told, (std::vector<std::string>{"A", "A1", "A2", "B"})) << c.name;
    }
    if (c.hookedClass) {
      EXPECT_EQ(static_cast<vtree_test::HookedTree&>(*tree).freed, 4) << c.name;
    }
    EXPECT_EQ(tree->LastChangedRef(), nullptr) << c.name;
    EXPECT_EQ(tree->EditNode(), nullptr) << c.name;
    EXPECT_FALSE(tree->InState(tsEditing)) << c.name;
    // The whole clear is reported once, as accumulated.
    EXPECT_EQ(reasons, std::vector<TChangeReason>{crAccumulated}) << c.name;
    EXPECT_EQ(tree->TotalCount(), 1u) << c.name;
    EXPECT_EQ(tree->VisibleCount(), 0u) << c.name;
    Build(*tree, {"C", "C/C1"});
    EXPECT_EQ(tree->Children(nullptr), "C") << c.name;
    // The tree takes new nodes afterwards: the root, C and C1 make 3.
    EXPECT_EQ(tree->TotalCount(), 3u) << c.name;
    tree->OnFreeNode = nullptr;
    tree->OnStructureChange = nullptr;
    // A tree without nested nodes reports the clearing of the root alone.
    reasons.clear();
    tree->OnStructureChange = [&](TViewTreeObject*, PViewNode, TChangeReason reason) {
      reasons.push_back(reason);
    };
    // Removing C1 first leaves no nested node. The two crChildDeleted reports are one for C's
    // child and one for the root's children.
    tree->DeleteChildren(tree->GetFirst());
    tree->Clear();
    EXPECT_EQ(reasons, (std::vector<TChangeReason>{crChildDeleted, crChildDeleted})) << c.name;
    tree->OnStructureChange = nullptr;
  }
}

TEST(TreeStructure, FreeingANodeClearsEveryReferenceToIt) {
  struct Reference {
    const char* name;
    // A plain function pointer, converted from a captureless lambda, that returns the tree's
    // reference slot so it can be both set and checked.
    PViewNode& (*slot)(TestTree&);
  };
  const Reference references[] = {
      {"focused", [](TestTree& t) -> PViewNode& { return t.FocusedRef(); }},
      {"anchor", [](TestTree& t) -> PViewNode& { return t.AnchorRef(); }},
      {"hot", [](TestTree& t) -> PViewNode& { return t.HotRef(); }},
      {"drop target", [](TestTree& t) -> PViewNode& { return t.DropTargetRef(); }},
      {"check node", [](TestTree& t) -> PViewNode& { return t.CheckNodeRef(); }},
      {"search hit", [](TestTree& t) -> PViewNode& { return t.SearchHitRef(); }},
      {"last changed", [](TestTree& t) -> PViewNode& { return t.LastChangedRef(); }},
      {"structure change", [](TestTree& t) -> PViewNode& { return t.StructureChangeRef(); }},
  };
  for (const Reference& reference : references) {
    TestTree tree;
    auto n = Build(tree, {"A", "A/A1", "B"});
    tree.BeginUpdate();
    // Each reference points at A1, a child of the deleted A, so freeing a descendant must clear it
    // too. The drag selection loses A1 and keeps B.
    reference.slot(tree) = n.at("A1");
    tree.DragSelectionRef() = {n.at("A1"), n.at("B")};
    tree.DeleteNode(n.at("A"));
    EXPECT_EQ(reference.slot(tree), nullptr) << reference.name;
    EXPECT_EQ(tree.DragSelectionRef(), TNodeArray{n.at("B")}) << reference.name;
    tree.EndUpdate();
  }
}

TEST(TreeStructure, DeletingTheEditedNodeCancelsTheEdit) {
  TestTree tree;
  auto n = Build(tree, {"A", "A/A1", "B"});
  auto link = MakeTestEditLink();
  int cancelled = 0;
  tree.OnEditCancelled = [&](TViewTreeObject*, TColumnIndex) { ++cancelled; };
  tree.SetEditLink(link, n.at("A1"), 0);
  ASSERT_TRUE(tree.InState(tsEditing));
  // Deleting an unrelated node keeps the edit. Deleting A, A1's parent, cancels it once through
  // both the link and OnEditCancelled.
  tree.DeleteNode(n.at("B"));
  EXPECT_TRUE(tree.InState(tsEditing));
  EXPECT_EQ(link->cancels, 0);
  tree.DeleteNode(n.at("A"));
  EXPECT_FALSE(tree.InState(tsEditing));
  EXPECT_EQ(tree.EditNode(), nullptr);
  EXPECT_EQ(link->cancels, 1);
  EXPECT_EQ(cancelled, 1);
  // An editor that refuses to stop still loses its node.
  auto stubborn = MakeTestEditLink();
  stubborn->agreesToCancel = false;
  PViewNode c = tree.Add(nullptr, "C");
  tree.SetEditLink(stubborn, c, 0);
  tree.DeleteNode(c);
  EXPECT_FALSE(tree.InState(tsEditing));
  EXPECT_EQ(tree.EditNode(), nullptr);
  // Only the test's own reference is left.
  EXPECT_EQ(stubborn->AddRef(), 2u);
  stubborn->Release();
}

TEST(TreeStructure, ReadOnlyTreesRefuseStructureChanges) {
  TestTree tree;
  auto n = Build(tree, {"A", "B"});
  tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() | toReadOnly);
  // A read-only tree returns nil from both adding calls and ignores deletion, moving and the child
  // count, leaving "A B".
  EXPECT_EQ(tree.AppendChildNode(nullptr), nullptr);
  EXPECT_EQ(tree.InsertNodeAt(n.at("A"), amInsertAfter), nullptr);
  tree.DeleteNode(n.at("A"));
  tree.MoveNode(n.at("B"), n.at("A"), amInsertBefore, false);
  tree.SetChildCount(nullptr, 5);
  EXPECT_EQ(tree.Children(nullptr), "A B");
}

TEST(TreeStructure, StructureChangesAreReportedWithTheirReason) {
  TestTree tree;
  std::vector<std::pair<std::string, TChangeReason>> seen;
  tree.OnStructureChange = [&](TViewTreeObject*, PViewNode node, TChangeReason reason) {
    seen.emplace_back(tree.Name(node), reason);
  };
  auto n = Build(tree, {"A", "B"});
  seen.clear();
  // Outside a bracket each change is reported at once with its own reason: the node added under A,
  // the moved B, and A whose children were deleted.
  tree.InsertNodeAt(n.at("A"), amAddChildLast);
  tree.MoveNode(n.at("B"), n.at("A"), amInsertBefore, false);
  tree.DeleteChildren(n.at("A"));
  using Seen = std::vector<std::pair<std::string, TChangeReason>>;
  EXPECT_EQ(seen, (Seen{{"", crNodeAdded}, {"B", crNodeMoved}, {"A", crChildDeleted}}));
  // Inside a bracket different reasons arrive once, accumulated, at its end.
  seen.clear();
  tree.BeginUpdate();
  tree.AppendChildNode(nullptr);
  tree.DeleteNode(n.at("B"));
  // Nothing arrives before EndUpdate.
  EXPECT_TRUE(seen.empty());
  tree.EndUpdate();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.front().second, crAccumulated);
}

}  // namespace

}  // namespace structure_test
