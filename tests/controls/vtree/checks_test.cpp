// Check states: propagation through tri-state boxes, radio buttons, images.
#include <gtest/gtest.h>

#include <set>

#include "tree_test_support.h"

namespace checks_test {

namespace {

using vtree_test::Build;
using vtree_test::TestTree;

// Wraps a tree and its named nodes; it records OnChecked and OnChecking by node name in call
// order, and OnChecking refuses any name in refuse.
struct CheckTree {
  TestTree tree;
  std::map<std::string, PViewNode> n;
  std::vector<std::string> checked;  // OnChecked, in order
  std::vector<std::string> asked;    // OnChecking, in order
  std::set<std::string> refuse;

  // The handlers capture this, so the object must stay where it was built; a copy's handlers would
  // still write to the original.
  explicit CheckTree(const std::vector<std::string>& paths) {
    n = Build(tree, paths);
    tree.OnChecked = [this](TViewTreeObject*, PViewNode node) { checked.push_back(tree.Name(node)); };
    tree.OnChecking = [this](TViewTreeObject*, PViewNode node, TCheckState&, bool& allowed) {
      asked.push_back(tree.Name(node));
      // Refusal is read when the handler runs, so changing refuse after construction takes effect.
      allowed = refuse.count(tree.Name(node)) == 0;
    };
  }
  void Types(const std::vector<std::string>& names, TCheckType type) {
    for (const auto& name : names) tree.SetCheckType(n.at(name), type);
  }
  TCheckState State(const std::string& name) { return tree.GetCheckState(n.at(name)); }
};

// Checking the parent checks each child first and reports the parent last; one unchecked child
// makes it mixed, all unchecked make it unchecked, and the propagation state is cleared
// afterwards.
TEST(TreeChecks, TriStateParentsFollowTheirChildren) {
  CheckTree t({"P", "P/a", "P/b", "P/c"});
  t.Types({"P"}, ctTriStateCheckBox);
  t.Types({"a", "b", "c"}, ctCheckBox);
  t.tree.SetCheckState(t.n.at("P"), csCheckedNormal);
  for (const char* name : {"P", "a", "b", "c"}) EXPECT_EQ(t.State(name), csCheckedNormal) << name;
  EXPECT_EQ(t.checked, (std::vector<std::string>{"a", "b", "c", "P"}));
  t.tree.SetCheckState(t.n.at("b"), csUncheckedNormal);
  EXPECT_EQ(t.State("P"), csMixedNormal);
  t.tree.SetCheckState(t.n.at("a"), csUncheckedNormal);
  t.tree.SetCheckState(t.n.at("c"), csUncheckedNormal);
  EXPECT_EQ(t.State("P"), csUncheckedNormal);
  EXPECT_FALSE(t.tree.InState(tsCheckPropagation));
}

// A child whose OnChecking refuses keeps its state and is not reported; the parent then has mixed
// children and becomes mixed.
TEST(TreeChecks, ARefusedChildLeavesTheParentMixed) {
  CheckTree t({"P", "P/a", "P/b", "P/c"});
  t.Types({"P"}, ctTriStateCheckBox);
  t.Types({"a", "b", "c"}, ctCheckBox);
  t.refuse = {"b"};
  t.tree.SetCheckState(t.n.at("P"), csCheckedNormal);
  EXPECT_EQ(t.State("b"), csUncheckedNormal);
  EXPECT_EQ(t.State("P"), csMixedNormal);
  EXPECT_EQ(t.checked, (std::vector<std::string>{"a", "c", "P"}));
}

// OnChecking runs upward from the changed node (a, P, G) and OnChecked reports downward (G, P, a).
TEST(TreeChecks, EachAncestorIsUpdatedOncePerChange) {
  CheckTree t({"G", "G/P", "G/Q", "G/P/a", "G/P/b"});
  t.Types({"G", "P"}, ctTriStateCheckBox);
  t.Types({"Q", "a", "b"}, ctCheckBox);
  t.tree.SetCheckState(t.n.at("a"), csCheckedNormal);
  EXPECT_EQ(t.State("P"), csMixedNormal);
  EXPECT_EQ(t.State("G"), csMixedNormal);
  EXPECT_EQ(t.asked, (std::vector<std::string>{"a", "P", "G"}));
  EXPECT_EQ(t.checked, (std::vector<std::string>{"G", "P", "a"}));
  // A change that leaves the parent as it is stops there.
  t.asked.clear();
  t.checked.clear();
  // Checking Q leaves G mixed, so no ancestor is asked.
  t.tree.SetCheckState(t.n.at("Q"), csCheckedNormal);
  EXPECT_EQ(t.asked, std::vector<std::string>{"Q"});
  EXPECT_EQ(t.checked, std::vector<std::string>{"Q"});
}

// The child's change stands and is reported even though the parent refuses to follow.
TEST(TreeChecks, AChangedNodeIsReportedWhenItsParentRefuses) {
  CheckTree t({"P", "P/a", "P/b"});
  t.Types({"P"}, ctTriStateCheckBox);
  t.Types({"a", "b"}, ctCheckBox);
  t.refuse = {"P"};
  t.tree.SetCheckState(t.n.at("a"), csCheckedNormal);
  EXPECT_EQ(t.State("a"), csCheckedNormal);
  EXPECT_EQ(t.State("P"), csUncheckedNormal);
  EXPECT_EQ(t.checked, std::vector<std::string>{"a"});
}

// Checking c unchecks a without an OnChecked call for a, so only the two checks appear.
TEST(TreeChecks, RadioButtonsExcludeTheirSiblingsSilently) {
  CheckTree t({"a", "b", "c"});
  t.Types({"a", "b", "c"}, ctRadioButton);
  t.tree.SetCheckState(t.n.at("a"), csCheckedNormal);
  t.tree.SetCheckState(t.n.at("c"), csCheckedNormal);
  EXPECT_EQ(t.State("a"), csUncheckedNormal);
  EXPECT_EQ(t.State("c"), csCheckedNormal);
  EXPECT_EQ(t.checked, (std::vector<std::string>{"a", "c"}));
}

// A check box goes from checked to unchecked and from mixed to checked; a tri-state box that is
// pressed but unchecked goes to checked; a radio button always goes to checked; a button goes from
// checked to unchecked.
TEST(TreeChecks, NextStatesReadOnlyAndDisabled) {
  CheckTree t({"a", "b"});
  struct Case {
    TCheckType type;
    TCheckState from, to;
  };
  for (Case c : {Case{ctCheckBox, csCheckedNormal, csUncheckedNormal},
                 Case{ctCheckBox, csMixedNormal, csCheckedNormal},
                 Case{ctTriStateCheckBox, csUncheckedPressed, csCheckedNormal},
                 Case{ctRadioButton, csUncheckedNormal, csCheckedNormal},
                 Case{ctRadioButton, csCheckedNormal, csCheckedNormal},
                 Case{ctButton, csCheckedNormal, csUncheckedNormal}}) {
    EXPECT_EQ(t.tree.NextCheckState(c.type, c.from), c.to) << c.type << " " << c.from;
  }
  t.Types({"a", "b"}, ctCheckBox);
  t.n.at("b")->Include(vsDisabled);
  t.tree.SetCheckState(t.n.at("b"), csCheckedNormal);
  // A disabled node refuses the change.
  EXPECT_EQ(t.State("b"), csUncheckedNormal);
  t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() | toReadOnly);
  t.tree.SetCheckState(t.n.at("a"), csCheckedNormal);
  EXPECT_EQ(t.State("a"), csUncheckedNormal);
  // Neither the disabled node nor the read-only tree got as far as asking OnChecking.
  EXPECT_TRUE(t.asked.empty());
}

// Radio buttons use 1 to 8, check boxes 9 to 16, mixed states 17 to 20 whatever the type, buttons
// 21 to 24, and ctNone gives -1; in each group of four: normal, hot, pressed, disabled, with
// disabled over pressed and pressed over hot.
TEST(TreeChecks, ImageIndexByTypeStateAndLook) {
  TestTree tree;
  PViewNode node = tree.Add(nullptr, "a");
  struct Case {
    TCheckType type;
    TCheckState state;
    bool disabled, hot;
    int image;
  };
  const Case cases[] = {
      {ctNone, csCheckedNormal, false, false, -1},
      {ctCheckBox, csUncheckedNormal, false, false, 9},
      {ctCheckBox, csUncheckedNormal, false, true, 10},
      {ctCheckBox, csUncheckedPressed, false, true, 11},
      {ctCheckBox, csUncheckedNormal, true, true, 12},
      {ctTriStateCheckBox, csCheckedNormal, false, false, 13},
      {ctCheckBox, csCheckedNormal, false, true, 14},
      {ctCheckBox, csCheckedPressed, false, false, 15},
      {ctCheckBox, csCheckedPressed, true, false, 16},
      {ctCheckBox, csMixedNormal, false, false, 17},
      {ctCheckBox, csMixedNormal, false, true, 18},
      {ctCheckBox, csMixedPressed, false, false, 19},
      {ctRadioButton, csMixedPressed, true, false, 20},
      {ctRadioButton, csUncheckedNormal, false, false, 1},
      {ctRadioButton, csUncheckedNormal, false, true, 2},
      {ctRadioButton, csUncheckedPressed, false, false, 3},
      {ctRadioButton, csUncheckedNormal, true, false, 4},
      {ctRadioButton, csCheckedNormal, false, false, 5},
      {ctRadioButton, csCheckedNormal, false, true, 6},
      {ctRadioButton, csCheckedPressed, false, false, 7},
      {ctRadioButton, csCheckedNormal, true, true, 8},
      {ctButton, csCheckedNormal, false, false, 21},
      {ctButton, csUncheckedNormal, false, true, 22},
      {ctButton, csCheckedPressed, false, false, 23},
      {ctButton, csUncheckedNormal, true, false, 24},
      {ctButton, csMixedNormal, false, false, 17},
  };
  for (const Case& c : cases) {
    node->CheckType = c.type;
    node->CheckState = c.state;
    if (c.disabled) {
      node->Include(vsDisabled);
    } else {
      node->Exclude(vsDisabled);
    }
    // Hotness is set through the hot reference alone; the mouse plays no part.
    tree.HotRef() = c.hot ? node : nullptr;
    EXPECT_EQ(tree.GetCheckImage(node), c.image) << c.type << " " << c.state << " " << c.disabled << c.hot;
  }
}

}  // namespace

}  // namespace checks_test
