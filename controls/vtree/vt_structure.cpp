/*
 * Keeps the node tree's links, sibling indices and running totals exact while nodes are linked,
 * unlinked, created, freed and moved. InsertNodeAt and MoveNode attach nodes through LinkNode, and
 * removals and moves detach them through UnlinkNode; SetChildCount appends new children itself.
 * Each path updates ChildCount, TotalCount up to the root, TotalHeight up through visible nodes
 * under expanded parents, visibleCount_ and the all-children-hidden flag. Clearing a node's
 * children marks the node vsClearing and each child vsDeleting, so per-child bookkeeping is
 * skipped and the parent's totals are reset once. Several entry points open an update bracket
 * (updateCount_), and sorting, repainting and selection packing wait until it closes.
 */
#include "controls/vtree/vt_structure.h"

#include <cstring>

#include "platform/base/scope_exit.h"

// The sum is taken in 64 bits and cast back, so a negative delta lowers the count: TotalCount 7
// with delta -6 gives 1. The walk follows Parent links, so node must be the root or have the root
// as an ancestor.
void TViewTreeStructure::AdjustTotalCount(PViewNode node, std::int64_t delta) {
  for (PViewNode p = node;; p = p->Parent) {
    p->TotalCount = static_cast<std::uint32_t>(p->TotalCount + delta);
    if (p == root_) break;
  }
}

// The node itself always changes. A node that is visible but sits under a collapsed parent changes
// only its own TotalHeight, because its rows are not part of the ancestor's total.
void TViewTreeStructure::AdjustTotalHeight(PViewNode node, std::int64_t delta) {
  StopCacheValidation();
  for (PViewNode p = node;; p = p->Parent) {
    p->TotalHeight = static_cast<std::uint32_t>(p->TotalHeight + delta);
    if (!p->Has(vsVisible) || p == root_ || !p->Parent->Has(vsExpanded)) break;
  }
}

std::uint32_t TViewTreeStructure::VisibleChildCount(PViewNode node) const {
  // A collapsed node shows no children, so it counts 0. An invisible child adds nothing, not even
  // its subtree.
  if (node == nullptr || !node->Has(vsExpanded)) return 0;
  std::uint32_t count = 0;
  for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
    if (child->Has(vsVisible)) count += 1 + VisibleChildCount(child);
  }
  return count;
}

int TViewTreeStructure::LevelDistance(PViewNode node1, PViewNode node2) const {
  // Positive when node2 lies deeper than node1: levels 1 and 3 give 2.
  return static_cast<int>(GetNodeLevel(node2)) - static_cast<int>(GetNodeLevel(node1));
}

bool TViewTreeStructure::HasAsParent(PViewNode node, PViewNode potentialParent) const {
  // A node is not its own ancestor, and the root has none.
  if (node == nullptr || potentialParent == nullptr || node == potentialParent || node == root_) return false;
  for (PViewNode p = node->Parent; p != root_; p = p->Parent) {
    if (p == potentialParent) return true;
  }
  // The walk reached the root without a match, and the root is an ancestor of every other node.
  return potentialParent == root_;
}

void TViewTreeStructure::UpdateAllChildrenHiddenFlag(PViewNode node) {
  if (node == nullptr || node == root_) return;
  bool hidden;
  // Created children decide the flag: it is set only when none of them is visible, and the loop
  // stops at the first visible one.
  if (node->ChildCount > 0) {
    hidden = true;
    for (PViewNode child = node->FirstChild; child != nullptr && hidden; child = child->NextSibling) {
      hidden = !child->Has(vsVisible);
    }
  } else {
    // A node without created children but still marked vsHasChildren is not treated as hidden. A
    // node with no children at all is.
    hidden = !node->Has(vsHasChildren);
  }
  if (hidden) {
    node->Include(vsAllChildrenHidden);
  } else {
    node->Exclude(vsAllChildrenHidden);
  }
}

void TViewTreeStructure::UpdateAllChildrenHiddenFlags() {
  // Tree order without initialising anything.
  for (PViewNode node = root_->FirstChild; node != nullptr;) {
    UpdateAllChildrenHiddenFlag(node);
    if (node->FirstChild != nullptr) {
      node = node->FirstChild;
      continue;
    }
    while (node != root_ && node->NextSibling == nullptr) node = node->Parent;
    node = node == root_ ? nullptr : node->NextSibling;
  }
}

// Splices a detached node into destination's sibling list (before or after) or child list (first
// or last), then adds the node's whole subtree to the parent's counts. The node's own TotalCount,
// TotalHeight and flags are taken as already right for its subtree, which UnlinkNode leaves intact
// for a move.
void TViewTreeStructure::LinkNode(PViewNode node, PViewNode destination, TVTNodeAttachMode mode) {
  StopCacheValidation();
  PViewNode parent = nullptr;
  switch (mode) {
    case amInsertBefore:
      parent = destination->Parent;
      node->Parent = parent;
      node->PrevSibling = destination->PrevSibling;
      node->NextSibling = destination;
      // The node takes destination's index, and destination and every later sibling move up one.
      node->Index = destination->Index;
      if (destination->PrevSibling != nullptr) {
        destination->PrevSibling->NextSibling = node;
      } else {
        parent->FirstChild = node;
      }
      destination->PrevSibling = node;
      for (PViewNode p = destination; p != nullptr; p = p->NextSibling) ++p->Index;
      break;
    case amInsertAfter:
      parent = destination->Parent;
      node->Parent = parent;
      node->PrevSibling = destination;
      node->NextSibling = destination->NextSibling;
      // This starts equal to destination's index, and the loop below raises the node and every
      // later sibling by one. Destination 3 therefore gives the node 4, and the old 4 becomes 5.
      node->Index = destination->Index;
      if (destination->NextSibling != nullptr) {
        destination->NextSibling->PrevSibling = node;
      } else {
        parent->LastChild = node;
      }
      destination->NextSibling = node;
      for (PViewNode p = node; p != nullptr; p = p->NextSibling) ++p->Index;
      break;
    case amAddChildFirst:
      parent = destination;
      node->Parent = parent;
      node->PrevSibling = nullptr;
      node->NextSibling = parent->FirstChild;
      node->Index = 0;
      if (parent->FirstChild != nullptr) {
        parent->FirstChild->PrevSibling = node;
      } else {
        parent->LastChild = node;
      }
      parent->FirstChild = node;
      for (PViewNode p = node->NextSibling; p != nullptr; p = p->NextSibling) ++p->Index;
      break;
    case amAddChildLast:
      parent = destination;
      node->Parent = parent;
      node->NextSibling = nullptr;
      node->PrevSibling = parent->LastChild;
      node->Index = parent->LastChild != nullptr ? parent->LastChild->Index + 1 : 0;
      if (parent->LastChild != nullptr) {
        parent->LastChild->NextSibling = node;
      } else {
        parent->FirstChild = node;
      }
      parent->LastChild = node;
      break;
    case amNoWhere:
      // Leaves before any count changes, since the node has no parent to be counted in.
      return;
  }
  ++parent->ChildCount;
  parent->Include(vsHasChildren);
  // The whole subtree counts: linking a node with two children adds 3 to the parent and to every
  // ancestor.
  AdjustTotalCount(parent, node->TotalCount);
  // Height is added only when the new rows show under an expanded parent.
  if (parent->Has(vsExpanded) && node->Has(vsVisible)) AdjustTotalHeight(parent, node->TotalHeight);
  // The node's row plus its shown descendants join the visible count only when FullyVisible holds
  // for the node.
  if (FullyVisible(node)) visibleCount_ += 1 + VisibleChildCount(node);
  // Cut or copy marks and a pending check, delete or clear from the old place do not travel with
  // the node.
  node->Exclude(vsChecking | vsCutOrCopy | vsDeleting | vsClearing);
  if (parent != root_) {
    // A visible child proves the parent has a shown child. An invisible one decides the flag only
    // as the sole child; otherwise the siblings' state stands.
    if (node->Has(vsVisible)) {
      parent->Exclude(vsAllChildrenHidden);
    } else if (parent->ChildCount == 1) {
      parent->Include(vsAllChildrenHidden);
    }
  }
}

// Detaches node from its parent's child list and takes its subtree out of the totals. The node's
// own child links, totals and flags are left so LinkNode can reinsert it. keepFocus lets a moved
// focused node stay focused, and reindex renumbers later siblings.
void TViewTreeStructure::UnlinkNode(PViewNode node, bool keepFocus, bool reindex) {
  StopCacheValidation();
  if (node == focusedNode_ && !keepFocus) {
    focusedNode_ = nullptr;
    DoFocusChange(nullptr, focusedColumn_);
  }
  // The range anchor falls back to whatever node has focus after the step above, possibly none.
  if (node == rangeAnchor_) rangeAnchor_ = focusedNode_;
  PViewNode parent = node->Parent;
  // A node marked vsDeleting belongs to a parent being cleared. DeleteChildren resets that
  // parent's links and totals in one go, so this per-node work is skipped.
  if (!node->Has(vsDeleting)) {
    node->Exclude(vsChecking);
    // Both are captured before the counts and links change, so they describe the node's place
    // before removal.
    const bool wasExpanded = parent->Has(vsExpanded);
    const bool wasFullyVisible = FullyVisible(node);
    AdjustTotalCount(parent, -static_cast<std::int64_t>(node->TotalCount));
    if (wasExpanded && node->Has(vsVisible))
      AdjustTotalHeight(parent, -static_cast<std::int64_t>(node->TotalHeight));
    if (wasFullyVisible) visibleCount_ -= 1 + VisibleChildCount(node);
    // Once the last child is gone, the parent loses its has-children and hidden marks. A non-root
    // parent is also collapsed, while the root stays as it is.
    if (--parent->ChildCount == 0) {
      parent->Exclude(vsHasChildren | vsAllChildrenHidden);
      if (parent != root_) parent->Exclude(vsExpanded);
    }
    if (node->PrevSibling != nullptr) {
      node->PrevSibling->NextSibling = node->NextSibling;
    } else {
      parent->FirstChild = node->NextSibling;
    }
    if (node->NextSibling != nullptr) {
      node->NextSibling->PrevSibling = node->PrevSibling;
    } else {
      parent->LastChild = node->PrevSibling;
    }
    if (reindex) {
      // Later siblings are renumbered from the removed node's index: removing index 2 of 0..4
      // turns 3 and 4 into 2 and 3. Callers deleting several siblings pass false and renumber
      // once.
      std::uint32_t index = node->Index;
      for (PViewNode p = node->NextSibling; p != nullptr; p = p->NextSibling) p->Index = index++;
    }
  }
  // The parent's flag is judged on the children that stay.
  if (parent != root_ && !parent->Has(vsClearing)) {
    // Inside an update bracket only a state flag is set, which defers the rescan of the parent's
    // children.
    if (updateCount_ > 0) {
      DoStateChange(tsUpdateHiddenChildrenNeeded);
    } else {
      UpdateAllChildrenHiddenFlag(parent);
    }
  }
}

// Runs after each structural change. The cache is always marked stale, but it is rebuilt, with
// scroll bars and repaint, only once no bracket is open.
void TViewTreeStructure::StructureSettled() {
  InvalidateCache();
  if (updateCount_ != 0) return;
  ValidateCache();
  UpdateScrollBars(true);
  InvalidateTree();
}

void TViewTreeStructure::AutoSortChildren(PViewNode node) {
  if (updateCount_ == 0 && (TreeOptions().AutoOptions() & toAutoSort) != 0 &&
      Header().SortColumn() > InvalidColumn) {
    Sort(node, Header().SortColumn(), Header().SortDirection(), true);
  }
}

// Grows by appending fresh nodes after the last child, or shrinks by deleting from the end. A null
// node means the root, and zero clears through DeleteChildren while keeping vsHasChildren.
void TViewTreeStructure::SetChildCount(PViewNode node, std::uint32_t newCount) {
  if (node == nullptr) node = root_;
  if (IsReadOnly()) return;
  if (newCount == 0) {
    DeleteChildren(node, false);
    return;
  }
  // Taken in 64 bits so shrinking is negative: 5 children set to 2 gives -3, which means three
  // DeleteNode calls on the current last child.
  const std::int64_t delta = static_cast<std::int64_t>(newCount) - node->ChildCount;
  if (delta == 0) return;
  StopCacheValidation();
  if (delta > 0) {
    if (node->ChildCount == 0) node->Include(vsHasChildren);
    node->Exclude(vsAllChildrenHidden | vsHeightMeasured);
    std::uint32_t index = node->LastChild != nullptr ? node->LastChild->Index + 1 : 0;
    std::uint64_t heights = 0;
    for (std::int64_t i = 0; i < delta; ++i) {
      PViewNode child = MakeNewNode();
      child->Index = index++;
      child->Parent = node;
      child->PrevSibling = node->LastChild;
      if (node->LastChild != nullptr) {
        node->LastChild->NextSibling = child;
      } else {
        node->FirstChild = child;
      }
      node->LastChild = child;
      // Heights are summed here and applied in one AdjustTotalHeight call rather than once per
      // child.
      heights += child->TotalHeight;
    }
    if (node->Has(vsExpanded)) {
      AdjustTotalHeight(node, static_cast<std::int64_t>(heights));
      // Each new child adds one row when the node's children are on screen: always for the root,
      // and for another node only when FullyVisible holds.
      if (node == root_ || FullyVisible(node)) visibleCount_ += static_cast<std::uint32_t>(delta);
    }
    // Adds one per new child to the node and to every ancestor.
    AdjustTotalCount(node, delta);
    // ChildCount is set only after the loop, which links the nodes without touching it.
    node->ChildCount = newCount;
    AutoSortChildren(node);
    InvalidateCache();
  } else {
    // Removing from the end leaves no later siblings to renumber.
    for (std::int64_t i = delta; i < 0; ++i) DeleteNode(node->LastChild);
  }
  StructureSettled();
  StructureChange(ReportedNode(node), crChildAdded);
}

void TViewTreeStructure::StoreInitialUserData(PViewNode node, std::uintptr_t userData) {
  if (userData == 0) return;
  // Zero stores nothing and leaves vsInitialUserData off. Error 2008 is raised when the node data
  // area is smaller than a pointer.
  if (NodeDataSize() < static_cast<int>(sizeof userData)) {
    ShowError(u"Cannot set initial user data because there is not enough user data space allocated.", 2008);
  }
  std::memcpy(NodeUserData(node), &userData, sizeof userData);
  node->Include(vsInitialUserData);
}

PViewNode TViewTreeStructure::AppendChildNode(PViewNode parent, std::uintptr_t userData) {
  if (IsReadOnly()) return nullptr;
  CancelEditNode();
  if (parent == nullptr) parent = root_;
  EnsureInitialized(parent);
  // The bracket keeps SetChildCount from sorting or settling, so the new node is still LastChild
  // when it is read below. The ScopeExit closes the bracket even if SetChildCount throws.
  ++updateCount_;
  {
    const platform::ScopeExit leaveUpdate([this] { --updateCount_; });
    SetChildCount(parent, parent->ChildCount + 1);
  }
  parent->Exclude(vsAllChildrenHidden);
  PViewNode result = parent->LastChild;
  // User data is stored before the sort below, so a sort that reads it sees the value. The
  // returned pointer stays the new node even if sorting moves it.
  StoreInitialUserData(result, userData);
  InvalidateCache();
  if (updateCount_ == 0) {
    ValidateCache();
    UpdateScrollBars(true);
    if (InState(tsStructureChangePending)) StructureChange(ReportedNode(parent), crChildAdded);
    AutoSortChildren(parent);
    InvalidateTree();
  }
  return result;
}

PViewNode TViewTreeStructure::InsertNodeAt(PViewNode node, TVTNodeAttachMode mode, std::uintptr_t userData) {
  if (mode == amNoWhere || IsReadOnly()) return nullptr;
  CancelEditNode();
  if (node == nullptr) node = root_;
  if (node == root_) {
    // The root has no siblings, so before and after become first child and last child.
    if (mode == amInsertBefore) mode = amAddChildFirst;
    if (mode == amInsertAfter) mode = amAddChildLast;
  }
  // Only child modes initialise the destination, because only then does it become the parent.
  if (mode == amAddChildFirst || mode == amAddChildLast) EnsureInitialized(node);
  PViewNode result = MakeNewNode();
  LinkNode(result, node, mode);
  StoreInitialUserData(result, userData);
  if (updateCount_ == 0) {
    // The list to sort is the new node's parent: destination's parent for sibling modes,
    // destination itself otherwise.
    AutoSortChildren(mode == amInsertBefore || mode == amInsertAfter ? node->Parent : node);
  }
  StructureSettled();
  StructureChange(result, crNodeAdded);
  return result;
}

void TViewTreeStructure::DeleteChildren(PViewNode node, bool resetHasChildren) {
  if (node == nullptr || node->ChildCount == 0 || IsReadOnly()) return;
  ++updateCount_;
  {
    const platform::ScopeExit leaveUpdate([this] { --updateCount_; });
    StopCacheValidation();
    // Rows are counted only when the children are on screen: under the root, or under an expanded
    // node for which FullyVisible holds.
    const bool countRows = node == root_ || (FullyVisible(node) && node->Has(vsExpanded));
    // vsClearing makes each child's unlink skip the hidden-flag update, and makes DeleteNode skip
    // the report and settling.
    node->Include(vsClearing);
    // Only the root can take the FreeAllNodes shortcut. When it declines, the children are freed
    // one by one.
    if (node != root_ || !FreeAllNodes()) {
      // Walks from the last child backward. Cutting previous->NextSibling keeps the forward chain
      // from reaching a child that is about to be freed.
      for (PViewNode child = node->LastChild; child != nullptr;) {
        PViewNode previous = child->PrevSibling;
        child->Include(vsDeleting);
        if (previous != nullptr) previous->NextSibling = nullptr;
        // Only the direct child's row is counted out here. A child's shown descendants are counted
        // out by its own DeleteChildren, which DeleteClearedChild calls.
        if (countRows && child->Has(vsVisible)) --visibleCount_;
        DeleteClearedChild(child);
        child = previous;
      }
    }
    node->Exclude(vsClearing);
    if (resetHasChildren) node->Exclude(vsHasChildren);
    if (node != root_) node->Exclude(vsExpanded);
    node->ChildCount = 0;
    // The node keeps its own row: TotalCount 7 becomes 1 through a delta of -6 passed up to all
    // ancestors, and TotalHeight drops to NodeHeight. A node marked vsDeleting lies inside a
    // parent being cleared, which resets its own totals, so ancestors are not adjusted from here.
    if (node != root_ && !node->Has(vsDeleting)) {
      AdjustTotalHeight(node, static_cast<std::int64_t>(node->NodeHeight) - node->TotalHeight);
      AdjustTotalCount(node, 1 - static_cast<std::int64_t>(node->TotalCount));
    } else {
      // No phantom row: an empty root is as high as its own row.
      node->TotalHeight = node->NodeHeight;
      node->TotalCount = 1;
    }
    node->FirstChild = nullptr;
    node->LastChild = nullptr;
  }
  // Selection packing waits for the outermost bracket to close.
  if (updateCount_ == 0) PackSelection();
  StructureSettled();
  StructureChange(ReportedNode(node), crChildDeleted);
}

// Freeing every node one by one does nothing but this when nobody hears of a freed
// node (the class keeps the standard hooks, no OnFreeNode) and none is selected or
// focused; the tree then lets its node memory go at once.
bool TViewTreeStructure::FreeAllNodes() {
  // CanFreeAll is given the number of nodes below the root.
  if (!KeepsStandardNodeHooks() || OnFreeNode || !selection_.empty() || focusedNode_ != nullptr ||
      !nodePool_.CanFreeAll(root_->TotalCount - 1)) {
    return false;
  }
  if (InState(tsHint)) DoStateChange(0, tsHint);
  // Each node with children reports that they went, as their clearing would.
  if (root_->TotalCount - 1 > root_->ChildCount) ReportChange(true, nullptr, crChildDeleted);
  ForgetAllNodes();
  // No rows remain, so the visible count is reset directly.
  visibleCount_ = 0;
  nodePool_.FreeAll();
  return true;
}

// DeleteNode for a child of a node being cleared, inside the clearing's update
// bracket: the parent reports the change and has no links or counts left to mend.
void TViewTreeStructure::DeleteClearedChild(PViewNode child) {
  // The selection entry is dropped without the synch-mode round trip DeleteNode uses, since a
  // bracket is always open here.
  if (child->Has(vsSelected)) InternalRemoveFromSelection(child);
  if (InState(tsHint)) DoStateChange(0, tsHint);
  // Grandchildren go first, so the child has none left when it is unlinked and freed.
  if (child->ChildCount != 0) DeleteChildren(child, false);
  UnlinkNode(child, false, false);
  DoFreeNode(child);
}

void TViewTreeStructure::DeleteNode(PViewNode node, bool reindex) {
  if (node == nullptr || node == root_ || IsReadOnly()) return;
  PViewNode parent = node->Parent;
  // When the parent is being cleared, the change report, hidden-flag update and settling are left
  // to that clearing.
  const bool parentClearing = parent->Has(vsClearing);
  if (!parentClearing) StructureChange(ReportedNode(parent), crChildDeleted);
  if (node->Has(vsSelected)) {
    // Outside a bracket, the public removal runs in synch mode. That state is entered only if it
    // was off and is left the same way.
    if (updateCount_ == 0) {
      const bool synch = InState(tsSynchMode);
      if (!synch) DoStateChange(tsSynchMode);
      RemoveFromSelection(node);
      if (!synch) DoStateChange(0, tsSynchMode);
    } else {
      InternalRemoveFromSelection(node);
    }
  }
  if (InState(tsHint)) DoStateChange(0, tsHint);
  // Children go first, so the node's totals are down to its own row before UnlinkNode subtracts
  // them.
  DeleteChildren(node, false);
  UnlinkNode(node, false, reindex);
  DoFreeNode(node);
  if (!parentClearing) {
    // The parent's flag is refreshed directly even inside a bracket, where UnlinkNode only
    // deferred it.
    UpdateAllChildrenHiddenFlag(parent);
    StructureSettled();
  }
}

void TViewTreeStructure::DeleteSelectedNodes() {
  if (IsReadOnly() || selection_.empty()) return;
  BeginUpdate();
  {
    const platform::ScopeExit endUpdate([this] { EndUpdate(); });
    // Once resolved, no selected node lies inside another selected node's subtree, so none is
    // freed twice through a parent's deletion.
    TNodeArray nodes = GetSortedSelection(true);
    // Deletes back to front and renumbers only when the previous node in order has another parent.
    // With siblings 1 and 3 of five selected, 3 is removed without renumbering, then removing 1
    // renumbers the rest to 0, 1, 2.
    for (std::size_t i = nodes.size(); i-- > 1;)
      DeleteNode(nodes[i], nodes[i]->Parent != nodes[i - 1]->Parent);
    // The first node has no predecessor in the list, so it always renumbers.
    if (!nodes.empty()) DeleteNode(nodes.front(), true);
  }
}

void TViewTreeStructure::Clear() {
  // A read-only tree still clears while it is being destroyed.
  if (IsReadOnly() && !IsDestroying()) return;
  BeginUpdate();
  StopCacheValidation();
  CancelEditNode();
  // Nothing is ever handed to a clipboard here, so a pending cut or copy only ends.
  DoStateChange(0, tsCutPending | tsCopyPending);
  ClearSelection();
  // Every node reference is dropped before the nodes are freed. With focus cleared, DeleteChildren
  // of the root can also meet the FreeAllNodes condition.
  focusedNode_ = nullptr;
  rangeAnchor_ = nullptr;
  currentHotNode_ = nullptr;
  dropTargetNode_ = nullptr;
  checkNode_ = nullptr;
  lastSearchNode_ = nullptr;
  dragSelection_.clear();
  // Passing true also clears the root's has-children mark.
  DeleteChildren(root_, true);
  visibleCount_ = 0;
  offsetX_ = 0;
  offsetY_ = 0;
  EndUpdate();
}

void TViewTreeStructure::MoveNode(PViewNode source, PViewNode target, TVTNodeAttachMode mode,
                                  bool childrenOnly) {
  const bool siblingModes = mode == amInsertBefore || mode == amInsertAfter;
  // Source equal to target does nothing, except when moving a node's children before or after the
  // node itself.
  if (target == source && !(siblingModes && childrenOnly)) return;
  if (mode == amNoWhere || source == nullptr || source == root_ || IsReadOnly()) return;
  TViewTreeObject* targetTree = this;
  // A null target means the first child of the root.
  if (target == nullptr) {
    target = root_;
    mode = amAddChildFirst;
  } else {
    targetTree = TreeFromNode(target);
  }
  if (targetTree != this) {
    throw EViewTreeError("Nodes move only within their own tree.", 0);
  }
  if (target == root_) {
    if (mode == amInsertBefore) mode = amAddChildFirst;
    if (mode == amInsertAfter) mode = amAddChildLast;
  }
  if (target != root_) {
    // The target is initialised, or its children are made, before anything is linked to it or
    // beside it.
    if (!target->Has(vsInitialized)) {
      InitNode(target);
    } else {
      EnsureChildren(target);
    }
  }
  const bool allowed = DoNodeMoving(source, ReportedNode(target));
  if (allowed) {
    // Error 2001 is raised when target lies inside source's subtree.
    if (target != source && HasAsParent(target, source)) {
      ShowError(u"Target node cannot be a child node of the node to be moved.", 2001);
    }
    if (!childrenOnly) {
      // keepFocus keeps a focused source focused across the move, and the node's subtree travels
      // with it.
      UnlinkNode(source, true, true);
      LinkNode(source, target, mode);
      DoNodeMoved(source);
    } else {
      // Modes that put every moved child at one fixed spot take children from the end to keep
      // their order. Adding C, B, then A each as first child ends with A, B, C.
      const bool backwards = mode == amAddChildFirst || mode == amInsertAfter;
      while (source->ChildCount > 0) {
        PViewNode child = backwards ? source->LastChild : source->FirstChild;
        // No renumbering is needed here, since every child leaves source.
        UnlinkNode(child, true, false);
        LinkNode(child, target, mode);
        DoNodeMoved(child);
      }
    }
  }
  // A vetoed move still marks the cache stale but is neither settled nor reported.
  InvalidateCache();
  if (!allowed) return;
  StructureSettled();
  // A children-only move reports no single node.
  StructureChange(childrenOnly ? nullptr : source, crNodeMoved);
}

void TViewTreeStructure::ResetNode(PViewNode node) {
  CancelEditNode();
  if (node == nullptr || node == root_) {
    Clear();
    return;
  }
  // DoReset runs before the children go. The flags cleared below leave the node no longer
  // initialised, expanded or marked as having children.
  DoReset(node);
  DeleteChildren(node, false);
  node->Exclude(vsInitialized | vsChecking | vsCutOrCopy | vsDeleting | vsExpanded | vsHasChildren |
                vsHeightMeasured);
  InvalidateNode(node);
}

void TViewTreeStructure::ReinitNode(PViewNode node, bool recursive) {
  // InitNode runs again without dropping the node's children. The root is skipped.
  if (node == nullptr || node == root_) return;
  node->Exclude(vsChecking | vsCutOrCopy | vsDeleting | vsHeightMeasured);
  InitNode(node);
  if (recursive) ReinitChildren(node, true);
}

void TViewTreeStructure::ReinitChildren(PViewNode node, bool recursive) {
  // A null node means the root, whose children are walked even though ReinitNode skips the root
  // itself.
  if (node == nullptr) node = root_;
  EnsureChildren(node);
  for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
    ReinitNode(child, recursive);
  }
}
