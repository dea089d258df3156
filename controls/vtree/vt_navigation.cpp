/*
 * Walks a tree of nodes linked by parent, sibling and child pointers, both in pre-order and over
 * shown rows. The same walks back the selection lists, select-all, expand and collapse, the update
 * bracket, subtree validation and position-cache lookups. Every walk takes an init flag. With it
 * set, Prepared and Opened call EnsureInitialized and EnsureChildren on the nodes reached; without
 * it, only links already made are followed. The visible walks skip nodes without vsVisible and
 * only enter expanded nodes whose own row is shown (FullyVisible). ToggleNode keeps TotalHeight
 * and visibleCount_ in step, and the outermost EndUpdate runs the deferred repaint and cache work.
 */
#include "controls/vtree/vt_navigation.h"

#include <algorithm>

#include "platform/base/scope_exit.h"

// --- walks ---

PViewNode TViewTreeNavigation::First(bool init) { return Prepared(root_->FirstChild, init); }

// A null node stands for the root. Opened runs before the flag test, so with init the children
// exist before FirstChild is read.
PViewNode TViewTreeNavigation::FirstChild(PViewNode node, bool init) {
  if (node == nullptr) node = root_;
  Opened(node, init);
  return node->Has(vsHasChildren) ? Prepared(node->FirstChild, init) : nullptr;
}

PViewNode TViewTreeNavigation::FirstVisible(bool init) {
  // The root is not opened here, so only children already linked to it are considered.
  if (!root_->Has(vsHasChildren) || root_->FirstChild == nullptr) return nullptr;
  PViewNode first = Prepared(root_->FirstChild, init);
  // A hidden first child is skipped by scanning its following siblings; hidden nodes' subtrees are
  // never entered.
  return first->Has(vsVisible) ? first : VisibleSibling(first, true, init);
}

PViewNode TViewTreeNavigation::FirstVisibleChild(PViewNode node, bool init) {
  PViewNode first = FirstChild(node, init);
  return first == nullptr || first->Has(vsVisible) ? first : VisibleSibling(first, true, init);
}

PViewNode TViewTreeNavigation::LastChild(PViewNode node, bool init) {
  if (node == nullptr) node = root_;
  Opened(node, init);
  return node->Has(vsHasChildren) ? Prepared(node->LastChild, init) : nullptr;
}

// Descends through last children until a node has none. For root -> A -> (B, C -> D),
// Last(nullptr) gives D. A node without children gives null, not the node itself.
PViewNode TViewTreeNavigation::Last(PViewNode node, bool init) {
  PViewNode result = nullptr;
  for (PViewNode child = LastChild(node, init); child != nullptr; child = LastChild(child, init))
    result = child;
  return result;
}

// Below the root, a node shows children only if its own row is shown and it is expanded; otherwise
// the result is null.
PViewNode TViewTreeNavigation::LastVisibleChild(PViewNode node, bool init) {
  PViewNode last = nullptr;
  if (node == nullptr || node == root_) {
    last = root_->LastChild;
  } else if (FullyVisible(node) && node->Has(vsExpanded)) {
    Opened(node, init);
    last = node->LastChild;
  }
  if (last == nullptr) return nullptr;
  Prepared(last, init);
  return last->Has(vsVisible) ? last : VisibleSibling(last, false, init);
}

// Stops at the first collapsed node on the way down, since LastVisibleChild returns null for it.
PViewNode TViewTreeNavigation::LastVisible(PViewNode node, bool init) {
  PViewNode result = nullptr;
  for (PViewNode child = LastVisibleChild(node, init); child != nullptr;
       child = LastVisibleChild(child, init)) {
    result = child;
  }
  return result;
}

// Climbs until some ancestor has a next sibling. If B is the last child of A, AfterSubtree(B) is
// A's next sibling. Reaching the root gives null.
PViewNode TViewTreeNavigation::AfterSubtree(PViewNode node) const {
  for (; node != nullptr && node != root_; node = node->Parent) {
    if (node->NextSibling != nullptr) return node->NextSibling;
  }
  return nullptr;
}

// Pre-order step: first child, else the node after the subtree. With init false, children not yet
// created are skipped.
PViewNode TViewTreeNavigation::Next(PViewNode node, bool init) {
  if (node == nullptr) return nullptr;
  Opened(node, init);
  PViewNode next = node->FirstChild != nullptr ? node->FirstChild : AfterSubtree(node);
  return Prepared(next, init);
}

// The row before a node is the deepest last descendant of its previous sibling, or that sibling
// itself, else the parent. The root is never returned.
PViewNode TViewTreeNavigation::Previous(PViewNode node, bool init) {
  if (node == nullptr || node == root_) return nullptr;
  if (PViewNode sibling = node->PrevSibling) {
    PViewNode last = Last(sibling, init);
    return last != nullptr ? last : Prepared(sibling, init);
  }
  return node->Parent == root_ ? nullptr : Prepared(node->Parent, init);
}

PViewNode TViewTreeNavigation::VisibleSibling(PViewNode node, bool forward, bool init) {
  if (node == nullptr) return nullptr;
  for (PViewNode s = forward ? node->NextSibling : node->PrevSibling; s != nullptr;
       s = forward ? s->NextSibling : s->PrevSibling) {
    // The flag is read only after the sibling has been prepared, so with init it reflects an
    // initialised node.
    if (Prepared(s, init)->Has(vsVisible)) return s;
  }
  return nullptr;
}

PViewNode TViewTreeNavigation::NextVisibleAfterSubtree(PViewNode node, bool init) {
  // At each level, looks for a later visible sibling before moving up; stops at the root.
  for (; node != nullptr && node != root_; node = node->Parent) {
    if (PViewNode sibling = VisibleSibling(node, true, init)) return sibling;
  }
  return nullptr;
}

// The search starts at the parent, so the node itself is never returned; a null node or the root
// gives the root.
PViewNode TViewTreeNavigation::GetVisibleParent(PViewNode node) const {
  if (node == nullptr || node == root_) return root_;
  for (PViewNode p = node->Parent; p != root_; p = p->Parent) {
    if (FullyVisible(p)) return p;
  }
  return root_;
}

namespace {

// The child of `ancestor` on the way down to `node`.
PViewNode ChildOnPath(PViewNode node, PViewNode ancestor) {
  while (node->Parent != ancestor) node = node->Parent;
  return node;
}

}  // namespace

PViewNode TViewTreeNavigation::NextVisible(PViewNode node, bool init) {
  if (node == nullptr || node == root_) return nullptr;
  // A node hidden by an ancestor has no row; the walk resumes behind the part that hides it.
  if (!FullyVisible(node)) {
    // Continue behind the hidden part: behind a collapsed shown ancestor, or behind
    // the hidden child of an expanded one.
    PViewNode shown = GetVisibleParent(node);
    if (shown != root_ && !shown->Has(vsExpanded)) return NextVisibleAfterSubtree(shown, init);
    return NextVisibleAfterSubtree(ChildOnPath(node, shown), init);
  }
  if (node->Has(vsExpanded)) {
    Opened(node, init);
    if (PViewNode first = Prepared(node->FirstChild, init)) {
      // A hidden first child is passed over together with its subtree, then its siblings and
      // ancestors' siblings are tried.
      return first->Has(vsVisible) ? first : NextVisibleAfterSubtree(first, init);
    }
  }
  return NextVisibleAfterSubtree(node, init);
}

PViewNode TViewTreeNavigation::PreviousVisible(PViewNode node, bool init) {
  if (node == nullptr || node == root_) return nullptr;
  PViewNode start = node;
  if (!FullyVisible(node)) {
    PViewNode shown = GetVisibleParent(node);
    // Under a collapsed shown ancestor, that ancestor is the row just above the hidden node.
    if (shown != root_ && !shown->Has(vsExpanded)) return Prepared(shown, init);
    start = ChildOnPath(node, shown);
  }
  // The previous visible sibling's deepest shown descendant comes before start, else the sibling
  // itself, else the parent (null at top level).
  if (PViewNode sibling = VisibleSibling(start, false, init)) {
    PViewNode last = LastVisible(sibling, init);
    return last != nullptr ? last : sibling;
  }
  return start->Parent == root_ ? nullptr : Prepared(start->Parent, init);
}

// Starting at the root yields the first initialised node. The walk never initialises, so
// uninitialised nodes are only skipped.
PViewNode TViewTreeNavigation::NextInitialized(PViewNode node) {
  do {
    node = Next(node, false);
  } while (node != nullptr && !node->Has(vsInitialized));
  return node;
}

PViewNode TViewTreeNavigation::NextFlagged(PViewNode node, TViewNodeStates flag) {
  // Shortcut: no selected node can exist when selection_ is empty. Only the node found is
  // initialised, not those passed over.
  if (flag == vsSelected && selection_.empty()) return nullptr;
  do {
    node = Next(node, false);
  } while (node != nullptr && !node->Has(flag));
  return Prepared(node, true);
}

PViewNode TViewTreeNavigation::GetFirstCutCopy() {
  // Nodes still carrying vsCutOrCopy are not reported unless a cut or copy is pending.
  return InState(tsCutPending | tsCopyPending) ? NextFlagged(root_, vsCutOrCopy) : nullptr;
}

PViewNode TViewTreeNavigation::GetNextCutCopy(PViewNode node) {
  return InState(tsCutPending | tsCopyPending) ? NextFlagged(node, vsCutOrCopy) : nullptr;
}

// --- selection lists ---

TNodeArray TViewTreeNavigation::Flagged(TViewNodeStates flag, bool resolve) {
  // Results come out in pre-order, which is what makes the lists sorted.
  TNodeArray result;
  if (flag == vsSelected) result.reserve(selection_.size());
  // The walk creates no children, so only nodes already made are listed.
  for (PViewNode node = root_->FirstChild; node != nullptr;) {
    if (node->Has(flag)) {
      if (result.size() == result.capacity()) result.reserve(GrownNodeCapacity(result.capacity()));
      result.push_back(node);
      // With resolve, a flagged node's descendants are skipped. Selected A with selected child B
      // gives [A] instead of [A, B].
      if (resolve) {
        node = AfterSubtree(node);
        continue;
      }
    }
    node = Next(node, false);
  }
  result.shrink_to_fit();
  return result;
}

TNodeArray TViewTreeNavigation::GetSortedSelection(bool resolve) { return Flagged(vsSelected, resolve); }

TNodeArray TViewTreeNavigation::GetSortedCutCopySet(bool resolve) { return Flagged(vsCutOrCopy, resolve); }

void TViewTreeNavigation::ClearSelection() {
  if (selection_.empty() || IsDestroying()) return;
  // Inside an update bracket the repaint is left to EndUpdate, which invalidates the whole tree.
  if (updateCount_ == 0 && visibleCount_ > 0) InvalidateTree();
  InternalClearSelection();
  Change(nullptr);
}

void TViewTreeNavigation::SelectAll(bool visibleOnly) {
  // Without multi-select, select-all does nothing.
  if ((TreeOptions().SelectionOptions() & toMultiSelect) == 0) return;
  ClearTempCache();
  // Both walks initialise, so the whole tree (or every shown row) is loaded.
  PViewNode node = visibleOnly ? GetFirstVisible() : GetFirst();
  for (; node != nullptr; node = visibleOnly ? GetNextVisible(node) : GetNext(node)) {
    if (!node->Has(vsSelected)) AddToTempCache(node);
  }
  // Collects only nodes not yet selected, then adds them in one call.
  if (!tempNodeCache_.empty()) AddNodesToSelection(tempNodeCache_, false);
  ClearTempCache();
  InvalidateTree();
}

// --- expand and collapse ---

void TViewTreeNavigation::ToggleNode(PViewNode node) {
  // The vsToggling guard stops re-entry from the expand or collapse events; the scope exit clears
  // it even if an event throws.
  if (node == nullptr || node == root_ || node->Has(vsToggling | vsDeleting)) return;
  StopCacheValidation();
  node->Include(vsToggling);
  bool changed = false;
  {
    const platform::ScopeExit leaveToggling([&] { node->Exclude(vsToggling); });
    if (!node->Has(vsExpanded)) {
      // DoExpanding can veto. A node left without children after EnsureChildren stays collapsed
      // and is only repainted.
      if (DoExpanding(node)) {
        EnsureInitialized(node);
        EnsureChildren(node);
        if (node->ChildCount > 0) {
          // The node grows by the sum of its visible children's subtree heights. For example,
          // children of 18 and 36 add 54, summed in 64 bits.
          std::uint64_t height = 0;
          for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
            if (child->Has(vsVisible)) height += child->TotalHeight;
          }
          node->Include(vsExpanded);
          AdjustTotalHeight(node, static_cast<std::int64_t>(height));
          // The visible count changes only when the node's own row is shown; the same holds on
          // collapse.
          if (FullyVisible(node)) visibleCount_ += VisibleChildCount(node);
          changed = true;
          DoExpanded(node);
        }
      }
    } else if (DoCollapsing(node)) {
      if (FullyVisible(node)) visibleCount_ -= VisibleChildCount(node);
      // Shrinks TotalHeight back to the node's own row: NodeHeight 18 with TotalHeight 72 gives a
      // change of -54.
      AdjustTotalHeight(node, static_cast<std::int64_t>(node->NodeHeight) - node->TotalHeight);
      node->Exclude(vsExpanded);
      changed = true;
      DoCollapsed(node);
      // After the children are deleted, vsHasChildren is set again so the node still counts as
      // having children.
      if ((TreeOptions().AutoOptions() & toAutoFreeOnCollapse) != 0 && node->ChildCount > 0) {
        DeleteChildren(node, false);
        node->Include(vsHasChildren);
      }
    }
  }
  if (changed) {
    StructureSettled();
  } else {
    InvalidateNode(node);
  }
}

// The scope exit ends the update and then leaves the state, in reverse order of entry, even when
// work throws.
void TViewTreeNavigation::InStateBracket(TViewTreeStates state, const std::function<void()>& work) {
  DoStateChange(state);
  BeginUpdate();
  {
    const platform::ScopeExit leaveState([&] {
      EndUpdate();
      DoStateChange(0, state);
    });
    work();
  }
}

void TViewTreeNavigation::FullExpand(PViewNode node) {
  if (root_->TotalCount == 1) return;
  InStateBracket(tsExpanding, [&] {
    PViewNode start = node != nullptr ? node : root_->FirstChild;
    // The stop node bounds the walk to the node's subtree; with no node, it runs to the end of the
    // tree. Because each node is expanded before Next runs, newly made children are visited and
    // expanded too.
    PViewNode stop = node != nullptr ? AfterSubtree(node) : nullptr;
    EnsureInitialized(start);
    for (PViewNode n = start; n != nullptr && n != stop; n = Next(n, true)) {
      if (!n->Has(vsExpanded)) ToggleNode(n);
    }
  });
}

void TViewTreeNavigation::FullCollapse(PViewNode node) {
  if (root_->TotalCount == 1) return;
  InStateBracket(tsCollapsing, [&] {
    auto collapse = [this](PViewNode n) {
      if (n != root_ && n->Has(vsExpanded) && n->Has(vsHasChildren)) ToggleNode(n);
    };
    PViewNode top = node != nullptr ? node : root_;
    // Walks backward from the last shown row under top, so descendants collapse before their
    // parents. Top is collapsed last, and the root is never toggled.
    PViewNode start = LastVisible(top, false);
    for (PViewNode n = start != nullptr ? start : top; n != nullptr && n != top; n = Previous(n, false))
      collapse(n);
    collapse(top);
  });
}

// --- update bracket ---

void TViewTreeNavigation::BeginUpdate() {
  if (!IsDestroying()) {
    if (updateCount_ == 0) {
      DoUpdating(usBegin);
      SetUpdateState(true);
    } else {
      DoUpdating(usUpdate);
    }
  }
  // Counted even while destroying, so the matching EndUpdate stays balanced.
  ++updateCount_;
  DoStateChange(tsUpdating);
}

void TViewTreeNavigation::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (updateCount_ == 0) return;
  --updateCount_;
  if (IsDestroying()) return;
  // Only the outermost EndUpdate runs the deferred work. The order is hidden-child flags,
  // selection packing, cache rebuild, scroll bars, pending events, auto sort, then a full repaint.
  if (updateCount_ == 0 && InState(tsUpdating)) {
    if (InState(tsUpdateHiddenChildrenNeeded)) {
      UpdateAllChildrenHiddenFlags();
      DoStateChange(0, tsUpdateHiddenChildrenNeeded);
    }
    DoStateChange(0, tsUpdating);
    PackSelection();
    InvalidateCache();
    ValidateCache();
    UpdateScrollBars(true);
    if (InState(tsStructureChangePending))
      DoStructureChange(lastStructureChangeNode_, lastStructureChangeReason_);
    if (InState(tsChangePending)) DoChange(lastChangedNode_);
    if ((TreeOptions().AutoOptions() & toAutoSort) != 0)
      SortTree(Header().SortColumn(), Header().SortDirection(), true);
    SetUpdateState(false);
    InvalidateTree();
  }
  DoUpdating(updateCount_ == 0 ? usEnd : usUpdate);
}

void TViewTreeNavigation::ValidateNode(PViewNode node, bool recursive) {
  // With recursive set, the whole subtree is initialised and its children created. Recursion depth
  // equals the subtree's depth.
  if (node == nullptr) node = root_;
  EnsureInitialized(node);
  if (!recursive) return;
  EnsureChildren(node);
  for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling)
    ValidateNode(child, true);
}

void TViewTreeNavigation::ValidateChildren(PViewNode node, bool recursive) {
  if (node == nullptr) node = root_;
  // With recursive false, only the direct children are initialised.
  EnsureChildren(node);
  for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
    ValidateNode(child, recursive);
  }
}

// --- position cache ---

std::size_t TViewTreeNavigation::CacheEntryCount(std::uint32_t visibleCount) {
  // Worked values: 1 gives 0, 2 and 2000 give 1, 2001 gives 2, and 4500 gives 3.
  return visibleCount < 2 ? 0 : (visibleCount + 1999) / 2000;
}

namespace {

// The last cache entry that Before accepts (the entries are in row order, so those it
// accepts come first); null and a top of 0 when there is none.
template <typename Entries, typename Before>
PViewNode LastCachedBefore(const Entries& cache, Before before, std::uint32_t& top) {
  // partition_point needs every accepted entry before every rejected one, which row order provides
  // here.
  auto after = std::partition_point(cache.begin(), cache.end(), before);
  if (after == cache.begin()) {
    top = 0;
    return nullptr;
  }
  --after;
  top = after->AbsoluteTop;
  return after->Node;
}

}  // namespace

PViewNode TViewTreeNavigation::FindInPositionCache(PViewNode node, std::uint32_t& top) {
  top = 0;
  // A pending cache is built first; without tsUseCache the answer is null with top 0.
  BuildDeferredCache();
  if (!InState(tsUseCache)) return nullptr;
  return LastCachedBefore(
      positionCache_, [&](const TCacheEntry& entry) { return CompareNodePositions(entry.Node, node) <= 0; },
      top);
}

bool TViewTreeNavigation::RowAtPosition(std::uint32_t position, PViewNode& node, std::uint32_t& top) {
  node = nullptr;
  top = 0;
  BuildDeferredCache();
  if (!InState(tsUseCache) || rowNodes_.empty()) return false;
  // Rows of no height share their top with the next row: the last of them holds it.
  const auto after = std::upper_bound(rowTops_.begin(), rowTops_.end(), position);
  // A position before the first top, or at or past the last, answers true with a null node.
  if (after == rowTops_.begin() || after == rowTops_.end()) return true;
  const auto row = static_cast<std::size_t>(after - rowTops_.begin() - 1);
  top = rowTops_[row];
  node = rowNodes_[row];
  return true;
}

void TViewTreeNavigation::InvalidateNode(PViewNode node) {
  // Repaints the whole control rather than the node's row, and only once a window handle exists.
  if (node != nullptr && HandleAllocated()) Invalidate();
}
