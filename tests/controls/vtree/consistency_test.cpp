// A long random sequence of inserts, moves, deletes, expands, collapses, hides and
// height changes, each followed by a full comparison of the tree with a plain
// reference model: links, indexes, counts, total heights, the visible count, the
// visible walks and the position cache. The nodes carry a record that counts its
// owners, so leaks and double frees show.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "controls/vtree/view_trees.h"

namespace consistency_test {

namespace {

// User data that must be made once and destroyed once.
struct Owned {
  static std::set<int>& Live() {
    static std::set<int> live;
    return live;
  }
  // The constructor and destructor report a duplicate id when the insert finds the id already
  // present or the erase removes nothing, so one record made twice or freed twice fails the test.
  explicit Owned(int id) : id(id), text(std::make_unique<std::string>("node " + std::to_string(id))) {
    EXPECT_TRUE(Live().insert(id).second) << "made twice: " << id;
  }
  ~Owned() { EXPECT_EQ(Live().erase(id), 1u) << "freed twice: " << id; }
  int id;
  std::unique_ptr<std::string> text;
};

// The model's twin of a tree node. Adopt never sets a height, so the height totals only match if a
// new tree node starts at 18 as well.
struct Ref {
  int id = 0;
  Ref* parent = nullptr;
  std::vector<Ref*> children;
  bool expanded = false;
  bool visible = true;
  std::uint32_t height = 18;
};

class Model {
 public:
  // Stands for the tree's root. It is never in `nodes`, and the Consistency constructor marks it
  // expanded so that top-level rows count.
  Ref root;
  // Owns every model node except the root. AnyNode draws from this vector at random.
  std::vector<std::unique_ptr<Ref>> nodes;

  Ref* Make(int id) {
    nodes.push_back(std::make_unique<Ref>());
    nodes.back()->id = id;
    return nodes.back().get();
  }
  // Linear search among the siblings. The node must have a parent, so the root never comes here.
  static std::size_t IndexOf(Ref* node) {
    auto& siblings = node->parent->children;
    return static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
  }
  // A parent left with no children is collapsed, and the tree is expected to do the same. The root
  // is exempt because it must stay expanded. The node's own parent pointer is left stale until
  // Attach sets it.
  void Detach(Ref* node) {
    Ref* parent = node->parent;
    parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(IndexOf(node)));
    if (parent->children.empty() && parent != &root) parent->expanded = false;
  }
  // The root has no siblings, so sibling modes aimed at it become first or last child. For
  // example, amInsertAfter on the second child of P gives at = 1 + 1 = 2, so the node becomes P's
  // third child.
  void Attach(Ref* target, TVTNodeAttachMode mode, Ref* node) {
    if (target == &root && mode == amInsertBefore) mode = amAddChildFirst;
    if (target == &root && mode == amInsertAfter) mode = amAddChildLast;
    Ref* parent = mode == amInsertBefore || mode == amInsertAfter ? target->parent : target;
    std::size_t at = mode == amInsertBefore    ? IndexOf(target)
                     : mode == amInsertAfter   ? IndexOf(target) + 1
                     : mode == amAddChildFirst ? 0
                                               : parent->children.size();
    parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), node);
    node->parent = parent;
  }
  // Children go first, and over a copy of the list, because each recursive Erase detaches a child
  // from the vector being walked. Removing the unique_ptr last frees the Ref.
  void Erase(Ref* node) {
    for (Ref* child : std::vector<Ref*>(node->children)) Erase(child);
    Detach(node);
    std::erase_if(nodes, [node](const auto& n) { return n.get() == node; });
  }
  // Checks for a strict ancestor: a node is not inside itself.
  bool Inside(Ref* node, Ref* ancestor) const {
    for (Ref* p = node->parent; p != nullptr; p = p->parent) {
      if (p == ancestor) return true;
    }
    return false;
  }
  // Counts the node itself, so the root's count is the number of model nodes plus one.
  static std::uint32_t Count(const Ref* node) {
    std::uint32_t count = 1;
    for (const Ref* c : node->children) count += Count(c);
    return count;
  }
  // Children add to the height only while the node is expanded, and hidden children add nothing,
  // subtree included. For example, 18 expanded with a visible child of total 20 and a hidden one
  // of 15 gives 38.
  static std::uint32_t Height(const Ref* node) {
    std::uint32_t height = node->height;
    if (node->expanded) {
      for (const Ref* c : node->children) height += c->visible ? Height(c) : 0;
    }
    return height;
  }
  // The ids of the rows, top to bottom.
  void Rows(const Ref* node, std::vector<int>& rows) const {
    for (const Ref* c : node->children) {
      if (!c->visible) continue;
      rows.push_back(c->id);
      if (c->expanded) Rows(c, rows);
    }
  }
};

class Consistency {
 public:
  // Each node's data area is sized for one Owned. OnInitNode builds the record in place with the
  // next id, and OnFreeNode runs its destructor explicitly because the memory stays the tree's.
  explicit Consistency(unsigned seed) : random_(seed) {
    tree_ = std::make_unique<TBaseViewTree>(nullptr);
    tree_->SetNodeDataSize(sizeof(Owned));
    tree_->OnInitNode = [this](TViewTreeObject* sender, PViewNode, PViewNode node, TViewNodeInitStates&) {
      new (sender->NodeUserData(node)) Owned(++lastId_);
    };
    tree_->OnFreeNode = [](TViewTreeObject* sender, PViewNode node) {
      sender->GetNodeData<Owned>(node)->~Owned();
    };
    model_.root.expanded = true;
  }

  // Stops at the first failure so one divergence is not reported thousands of times over.
  void Run(int steps) {
    for (int step = 0; step < steps; ++step) {
      const std::string what = Step();
      Check(what + " at step " + std::to_string(step));
      if (::testing::Test::HasFailure()) return;
      largest_ = std::max(largest_, model_.nodes.size());
    }
    // The sequence must reach trees of some size to mean anything.
    EXPECT_GT(largest_, 150u);
  }

  // Dropping the tree frees every node through OnFreeNode, which must leave Owned::Live() empty.
  void Destroy() { tree_.reset(); }

 private:
  // Returns a value in [0, n). n must not be zero.
  std::uint32_t Pick(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
  // A random node of the tree and its model twin; with `rootAllowed` sometimes the root.
  std::pair<PViewNode, Ref*> AnyNode(bool rootAllowed) {
    // An empty model returns the root even when it is not allowed. Step avoids this because below
    // 20 nodes it only inserts or appends, and those accept the root.
    if (model_.nodes.empty() || (rootAllowed && Pick(8) == 0)) return {nullptr, &model_.root};
    Ref* ref = model_.nodes[Pick(static_cast<std::uint32_t>(model_.nodes.size()))].get();
    return {NodeOf(ref->id), ref};
  }
  // Finds the tree node whose record carries the id, by a linear walk over every node.
  PViewNode NodeOf(int id) {
    for (PViewNode n = tree_->GetFirstNoInit(); n != nullptr; n = tree_->GetNextNoInit(n)) {
      if (tree_->GetNodeData<Owned>(n)->id == id) return n;
    }
    ADD_FAILURE() << "no node " << id;
    return nullptr;
  }
  // The record is validated before its id is read, since OnInitNode is what places it.
  Ref* Adopt(PViewNode node) {
    tree_->ValidateNode(node, false);
    return model_.Make(tree_->GetNodeData<Owned>(node)->id);
  }

  std::string Step() {
    const std::uint32_t size = static_cast<std::uint32_t>(model_.nodes.size());
    // Inserts outweigh deletes (which take whole subtrees) until the tree is large.
    static const std::uint32_t kinds[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 6, 8, 9, 8, 10, 11, 11};
    // Below 20 nodes only kinds 0 to 2 (insert or append) occur. Above 400 only kinds 3 to 11
    // occur, so the tree can only shrink or change shape.
    const std::uint32_t kind = size < 20 ? Pick(3) : size > 400 ? 3 + Pick(9) : kinds[Pick(20)];
    // One step in ten runs inside an update bracket. Check later demands that UpdateCount is back
    // to zero.
    const bool bracket = Pick(10) == 0;
    if (bracket) tree_->BeginUpdate();
    std::string what;
    switch (kind) {
      case 0:
      case 1: {
        auto [target, ref] = AnyNode(true);
        // Values 1 to 4 are cast to attach modes. Model::Attach treats any mode other than the
        // three it names as adding the node last.
        auto mode = static_cast<TVTNodeAttachMode>(1 + Pick(4));
        PViewNode added = tree_->InsertNodeAt(target, mode);
        model_.Attach(ref, mode, Adopt(added));
        what = "insert";
        break;
      }
      case 2: {
        auto [target, ref] = AnyNode(true);
        PViewNode added = tree_->AppendChildNode(target);
        model_.Attach(ref, amAddChildLast, Adopt(added));
        what = "append";
        break;
      }
      case 3:
      case 4: {
        auto [node, ref] = AnyNode(false);
        tree_->DeleteNode(node, true);
        model_.Erase(ref);
        what = "delete";
        break;
      }
      case 5: {
        auto [node, ref] = AnyNode(false);
        tree_->DeleteChildren(node);
        for (Ref* child : std::vector<Ref*>(ref->children)) model_.Erase(child);
        // The model expects the tree to leave the emptied node collapsed.
        ref->expanded = false;
        what = "delete children";
        break;
      }
      case 6:
      case 7: {
        what = Move();
        break;
      }
      case 8:
      case 9: {
        auto [node, ref] = AnyNode(false);
        tree_->ToggleNode(node);
        // Toggling a leaf is expected to leave it collapsed in the tree, so the model only flips
        // nodes that have children.
        if (!ref->children.empty()) ref->expanded = !ref->expanded;
        what = "toggle";
        break;
      }
      case 10: {
        auto [node, ref] = AnyNode(false);
        tree_->SetVisible(node, !ref->visible);
        ref->visible = !ref->visible;
        what = "visibility";
        break;
      }
      default: {
        auto [node, ref] = AnyNode(false);
        // New heights lie in 10 to 39.
        ref->height = 10 + Pick(30);
        tree_->SetNodeHeight(node, ref->height);
        what = "height";
        break;
      }
    }
    // A rare full expand opens every node that has children, hidden ones included.
    if (Pick(200) == 0) {
      tree_->FullExpand();
      for (auto& n : model_.nodes) n->expanded = !n->children.empty();
      what += ", full expand";
    }
    if (bracket) tree_->EndUpdate();
    return what;
  }

  std::string Move() {
    auto [source, sourceRef] = AnyNode(false);
    auto [target, targetRef] = AnyNode(true);
    auto mode = static_cast<TVTNodeAttachMode>(1 + Pick(4));
    const bool childrenOnly = Pick(4) == 0;
    // A null target is the root, so the mode is forced to first child there. That keeps the
    // children-only ordering below consistent with the tree.
    if (target == nullptr) mode = amAddChildFirst;
    const bool siblingMode = mode == amInsertBefore || mode == amInsertAfter;
    // Moving a node onto itself is skipped. The exception is moving its children beside it as
    // siblings, which is a real change.
    if (target == source && !(siblingMode && childrenOnly)) return "no move";
    // A target strictly below the source must make the tree throw, and the model is then left as
    // it was.
    if (targetRef != sourceRef && model_.Inside(targetRef, sourceRef)) {
      EXPECT_THROW(tree_->MoveNode(source, target, mode, childrenOnly), EViewTreeError);
      return "refused move";
    }
    tree_->MoveNode(source, target, mode, childrenOnly);
    if (!childrenOnly) {
      model_.Detach(sourceRef);
      model_.Attach(targetRef, mode, sourceRef);
      return "move";
    }
    // Children move one at a time. For first-child and insert-after modes they are taken from the
    // back, so a, b, c becomes c, then b before c, then a before b, which keeps a, b, c. The other
    // modes take them from the front.
    const bool backwards = mode == amAddChildFirst || mode == amInsertAfter;
    while (!sourceRef->children.empty()) {
      Ref* child = backwards ? sourceRef->children.back() : sourceRef->children.front();
      model_.Detach(child);
      model_.Attach(targetRef, mode, child);
    }
    return "move children";
  }

  // The root's expanded and visible flags are not compared, because the model forces the root
  // expanded. A failed ASSERT only returns from this call, and Run stops on HasFailure afterwards.
  void CheckNode(PViewNode node, const Ref* ref, const std::string& where) {
    ASSERT_EQ(node->ChildCount, ref->children.size()) << where << " node " << ref->id;
    ASSERT_EQ(node->TotalCount, Model::Count(ref)) << where << " node " << ref->id;
    ASSERT_EQ(node->TotalHeight, Model::Height(ref)) << where << " node " << ref->id;
    if (ref != &model_.root) {
      ASSERT_EQ(node->Has(vsExpanded), ref->expanded) << where << " node " << ref->id;
      ASSERT_EQ(node->Has(vsVisible), ref->visible) << where << " node " << ref->id;
    }
    PViewNode child = node->FirstChild;
    PViewNode previous = nullptr;
    // Walks NextSibling in step with the model's children. After the loop, a non-null child means
    // the tree has extra children, and LastChild must be the last one visited.
    for (std::size_t i = 0; i < ref->children.size(); ++i, previous = child, child = child->NextSibling) {
      ASSERT_NE(child, nullptr) << where;
      ASSERT_EQ(tree_->GetNodeData<Owned>(child)->id, ref->children[i]->id) << where << " child " << i;
      ASSERT_EQ(child->Index, i) << where;
      ASSERT_EQ(child->Parent, node) << where;
      ASSERT_EQ(child->PrevSibling, previous) << where;
      CheckNode(child, ref->children[i], where);
    }
    ASSERT_EQ(child, nullptr) << where;
    ASSERT_EQ(node->LastChild, previous) << where;
  }

  void Check(const std::string& where) {
    CheckNode(tree_->RootNode(), &model_.root, where);
    std::set<int> ids;
    for (auto& n : model_.nodes) ids.insert(n->id);
    // The live record ids must equal the model's ids exactly, which catches both leaks and records
    // freed early.
    ASSERT_EQ(Owned::Live(), ids) << where;
    std::vector<int> rows, walked, back;
    model_.Rows(&model_.root, rows);
    ASSERT_EQ(tree_->VisibleCount(), rows.size()) << where;
    for (PViewNode n = tree_->GetFirstVisibleNoInit(); n != nullptr; n = tree_->GetNextVisibleNoInit(n)) {
      walked.push_back(tree_->GetNodeData<Owned>(n)->id);
    }
    ASSERT_EQ(walked, rows) << where;
    for (PViewNode n = tree_->GetLastVisibleNoInit(); n != nullptr; n = tree_->GetPreviousVisibleNoInit(n)) {
      back.push_back(tree_->GetNodeData<Owned>(n)->id);
    }
    // The backward walk, reversed, must give the same rows as the forward one.
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(back, rows) << where;
    ASSERT_EQ(tree_->UpdateCount(), 0u);
    ASSERT_TRUE(tree_->CacheIsValid()) << where;
    const std::uint32_t visible = tree_->VisibleCount();
    // A position cache exists only above 2000 visible rows, with CacheEntryCount(visible) entries.
    // Otherwise it must be empty.
    ASSERT_EQ(tree_->PositionCache().size(), visible > 2000 ? TBaseViewTree::CacheEntryCount(visible) : 0u)
        << where;
  }

  // Seeded so that each seed replays the same sequence of steps.
  std::mt19937 random_;
  std::unique_ptr<TBaseViewTree> tree_;
  Model model_;
  // Ids start at 1 and are never reused, so a stale record cannot pass for a new one.
  int lastId_ = 0;
  std::size_t largest_ = 0;
};

TEST(TreeConsistency, RandomStructureChangesKeepEveryTotal) {
  // The live set is cleared after each seed so that a leak under one seed is reported once and not
  // again under the next.
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    {
      Consistency run(seed);
      run.Run(3000);
      run.Destroy();
    }
    // Every record was destroyed exactly once when the tree went.
    EXPECT_TRUE(Owned::Live().empty());
    Owned::Live().clear();
  }
}

}  // namespace

}  // namespace consistency_test
