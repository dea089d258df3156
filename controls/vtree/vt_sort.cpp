#include "controls/vtree/vt_sort.h"

#include <algorithm>
#include <vector>

#include "platform/base/scope_exit.h"

void TViewTreeSorting::Merge(const PViewNode* from, PViewNode* to, std::size_t begin, std::size_t middle,
                             std::size_t end, TColumnIndex column, TSortDirection direction) {
  const bool ascending = direction == sdAscending;
  std::size_t left = begin, right = middle, out = begin;
  while (left < middle && right < end) {
    const int result = DoCompare(from[left], from[right], column);
    // Equal nodes keep their order in both directions. The side taken is chosen
    // without a branch: it is as random as the keys, and a mispredicted branch costs
    // more than the rest of the step.
    const bool takeRight = ascending ? result > 0 : result < 0;
    to[out++] = takeRight ? from[right] : from[left];
    right += takeRight;
    left += !takeRight;
  }
  while (left < middle) to[out++] = from[left++];
  while (right < end) to[out++] = from[right++];
}

namespace {

// Runs this short are sorted by insertion in place: cheaper than halving them down to
// single nodes, for about as many comparisons.
constexpr std::size_t kInsertionRun = 8;

}  // namespace

void TViewTreeSorting::InsertionSort(PViewNode* nodes, std::size_t begin, std::size_t end,
                                     TColumnIndex column, TSortDirection direction) {
  const bool ascending = direction == sdAscending;
  for (std::size_t i = begin + 1; i < end; ++i) {
    PViewNode node = nodes[i];
    std::size_t at = i;
    // A node passes only those it must come before, so equal nodes keep their order.
    for (; at > begin; --at) {
      const int result = DoCompare(nodes[at - 1], node, column);
      if (ascending ? result <= 0 : result >= 0) break;
      nodes[at] = nodes[at - 1];
    }
    nodes[at] = node;
  }
}

void TViewTreeSorting::MergeSort(PViewNode* from, PViewNode* to, std::size_t begin, std::size_t end,
                                 TColumnIndex column, TSortDirection direction) {
  if (end - begin <= kInsertionRun) {
    InsertionSort(to, begin, end, column, direction);
    return;
  }
  const std::size_t middle = begin + (end - begin) / 2;
  MergeSort(to, from, begin, middle, column, direction);
  MergeSort(to, from, middle, end, column, direction);
  Merge(from, to, begin, middle, end, column, direction);
}

void TViewTreeSorting::RelinkSorted(PViewNode node, const std::vector<PViewNode>& sorted) {
  const std::size_t count = sorted.size();
  for (std::size_t i = 0; i < count; ++i) {
    PViewNode child = sorted[i];
    child->Index = static_cast<std::uint32_t>(i);
    child->PrevSibling = i > 0 ? sorted[i - 1] : nullptr;
    child->NextSibling = i + 1 < count ? sorted[i + 1] : nullptr;
  }
  node->FirstChild = sorted.front();
  node->LastChild = sorted.back();
}

void TViewTreeSorting::Sort(PViewNode node, TColumnIndex column, TSortDirection direction, bool doInit) {
  sortNodes_.clear();
  StopCacheValidation();
  if (InState(tsEditPending)) {
    StopTimer(EditTimer);
    DoStateChange(0, tsEditPending);
  }
  if (InState(tsEditing) && !DoEndEdit()) return;
  if (node == nullptr) node = root_;
  if (!node->Has(vsHasChildren)) return;
  if (doInit) EnsureChildren(node);
  // One walk over the siblings initializes them and gathers them for sorting.
  sortNodes_.reserve(node->ChildCount);
  for (PViewNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
    if (doInit) EnsureInitialized(child);
    sortNodes_.push_back(child);
  }
  if (sortNodes_.size() > 1) {
    sortScratch_.assign(sortNodes_.begin(), sortNodes_.end());
    MergeSort(sortScratch_.data(), sortNodes_.data(), 0, sortNodes_.size(), column, direction);
    RelinkSorted(node, sortNodes_);
    InvalidateCache();
  }
  if (!sortingTree_) {
    sortNodes_ = {};
    sortScratch_ = {};
  }
  if (updateCount_ == 0) {
    ValidateCache();
    InvalidateTree();
  }
}

void TViewTreeSorting::SortTree(TColumnIndex column, TSortDirection direction, bool doInit) {
  ++updateCount_;
  sortingTree_ = true;
  {
    const platform::ScopeExit endSorting([this] {
      sortingTree_ = false;
      sortNodes_ = {};
      sortScratch_ = {};
      --updateCount_;
    });
    if (column > InvalidColumn) {
      // Depth first without recursion: trees may be deep. A node without children
      // has nothing to sort.
      std::vector<PViewNode> pending{root_};
      while (!pending.empty()) {
        PViewNode node = pending.back();
        pending.pop_back();
        Sort(node, column, direction, doInit);
        auto descend = [&](PViewNode child) {
          if (child->Has(vsInitialized) && child->Has(vsHasChildren)) pending.push_back(child);
        };
        // The sort leaves the children it gathered (and initialized) in their new
        // order: reading that array is much faster than following the links it has
        // just shuffled. A sort that stopped early gathered none.
        if (!sortNodes_.empty()) {
          std::for_each(sortNodes_.rbegin(), sortNodes_.rend(), descend);
          continue;
        }
        for (PViewNode child = node->LastChild; child != nullptr; child = child->PrevSibling) {
          if (doInit) EnsureInitialized(child);
          descend(child);
        }
      }
    }
    InvalidateCache();
  }
  if (updateCount_ == 0) {
    ValidateCache();
    InvalidateTree();
  }
}
