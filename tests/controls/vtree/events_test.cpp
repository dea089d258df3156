// Dispatchers that walk up the parents or check the handler's answer.
#include <gtest/gtest.h>

#include "common/test_env.h"
#include "tree_test_support.h"

namespace events_test {

namespace {

using vtree_test::Build;
using vtree_test::TestTree;

TEST(TreeEvents, PopupMenusAreAskedUpToTheTopLevel) {
  TestTree tree;
  TPopupMenu menu(nullptr);
  auto n = Build(tree, {"A", "A/B", "A/B/C", "A/B/C/D"});
  std::vector<std::string> asked;
  std::string answerAt, stopAt;
  tree.OnGetPopupMenu = [&](TViewTreeObject*, PViewNode node, TColumnIndex column, const POINT&,
                            bool& askParent, TPopupMenu*& popup) {
    // Each call is recorded as node name and column, so the order of the walk can be checked.
    asked.push_back(tree.Name(node) + ":" + std::to_string(column));
    EXPECT_TRUE(askParent);
    if (tree.Name(node) == answerAt) popup = &menu;
    if (tree.Name(node) == stopAt) askParent = false;
  };
  const POINT at{5, 5};
  // When no call answers, every level from D up to A is asked and no menu comes back.
  EXPECT_EQ(tree.DoGetPopupMenu(n.at("D"), 2, at), nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"D:2", "C:2", "B:2", "A:2"}));
  asked.clear();
  answerAt = "B";
  // An answer at B ends the walk there: D, C and B are asked.
  EXPECT_EQ(tree.DoGetPopupMenu(n.at("D"), 2, at), &menu);
  EXPECT_EQ(asked.size(), 3u);
  asked.clear();
  stopAt = "D";
  // D clears askParent, so only D is asked and B's answer is never reached.
  EXPECT_EQ(tree.DoGetPopupMenu(n.at("D"), 2, at), nullptr);
  EXPECT_EQ(asked.size(), 1u);
  asked.clear();
  EXPECT_EQ(tree.DoGetPopupMenu(nullptr, 2, at), nullptr);
  // A null node still reaches the handler once, with the column given as -1 instead of 2.
  EXPECT_EQ(asked, std::vector<std::string>{"nil:-1"});
}

TEST(TreeEvents, HelpContextComesFromTheNearestNodeThatHasOne) {
  TestTree tree;
  auto n = Build(tree, {"A", "A/B", "A/B/C"});
  // Without a handler the context is 0.
  EXPECT_EQ(tree.DoGetHelpContext(n.at("C")), 0);
  tree.OnGetHelpContext = [&](TViewTreeObject*, PViewNode node, TColumnIndex column, int& context) {
    EXPECT_EQ(column, 0);
    if (tree.Name(node) == "A") context = 77;
  };
  // C and B leave the context at 0, so the walk goes on until A supplies 77.
  EXPECT_EQ(tree.DoGetHelpContext(n.at("C")), 77);
  EXPECT_EQ(tree.DoGetHelpContext(nullptr), 0);
}

TEST(TreeEvents, ABoundEditorHandlerMustSupplyAnEditor) {
  TestTree tree;
  PViewNode node = tree.Add(nullptr, "A");
  // With no handler bound, no editor is created and the call returns false.
  EXPECT_FALSE(tree.DoCreateEditor(node, 0));
  // This handler leaves the link empty, which makes DoCreateEditor throw with help context 2000.
  tree.OnCreateEditor = [](TViewTreeObject*, PViewNode, TColumnIndex, IVTEditLinkPtr&) {};
  try {
    tree.DoCreateEditor(node, 0);
    ADD_FAILURE() << "no error";
  } catch (const EViewTreeError& e) {
    EXPECT_STREQ(e.what(), "Edit link must not be nil.");
    EXPECT_EQ(e.HelpContext(), 2000);
  }
}

}  // namespace

}  // namespace events_test
