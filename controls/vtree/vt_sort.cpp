#include "controls/vtree/vt_sort.h"

#include <algorithm>
#include <vector>

#include "platform/base/scope_exit.h"

bool TViewTreeSorting::Follows(PViewNode node, PViewNode other, TColumnIndex column,
                               TSortDirection direction) {
  const int result = DoCompare(node, other, column);
  return direction == sdAscending ? result > 0 : result < 0;
}

void TViewTreeSorting::Merge(const PViewNode* from, PViewNode* to, std::size_t begin, std::size_t middle,
                             std::size_t end, TColumnIndex column, TSortDirection direction) {
  std::size_t left = begin, right = middle, out = begin;
  while (left < middle && right < end) {
    // Equal nodes keep their order: the right one is taken only when the left must follow it.
    // The side taken is chosen without a branch: it is as random as the keys, and a
    // mispredicted branch costs more than the rest of the step.
    const bool takeRight = Follows(from[left], from[right], column, direction);
    to[out++] = takeRight ? from[right] : from[left];
    right += takeRight;
    left += !takeRight;
  }
  while (left < middle) to[out++] = from[left++];
  while (right < end) to[out++] = from[right++];
}

namespace {

// Runs shorter than this are lengthened by insertion: cheaper than merging short runs,
// for about as many comparisons.
constexpr std::size_t kShortestRun = 8;

}  // namespace

void TViewTreeSorting::InsertionSort(PViewNode* nodes, std::size_t begin, std::size_t sorted, std::size_t end,
                                     TColumnIndex column, TSortDirection direction) {
  for (std::size_t i = sorted; i < end; ++i) {
    PViewNode node = nodes[i];
    std::size_t at = i;
    // A node passes only those it must come before, so equal nodes keep their order.
    for (; at > begin && Follows(nodes[at - 1], node, column, direction); --at) nodes[at] = nodes[at - 1];
    nodes[at] = node;
  }
}

std::size_t TViewTreeSorting::TakeRun(PViewNode* nodes, std::size_t begin, std::size_t count,
                                      TColumnIndex column, TSortDirection direction) {
  std::size_t end = begin + 1;
  if (end < count) {
    // A run strictly the wrong way round has no two equal: turning it keeps the sort
    // stable.
    const bool reversed = Follows(nodes[begin], nodes[end], column, direction);
    while (++end < count && Follows(nodes[end - 1], nodes[end], column, direction) == reversed) {
    }
    if (reversed) std::reverse(nodes + begin, nodes + end);
  }
  const std::size_t shortest = std::min(count, begin + kShortestRun);
  if (end < shortest) {
    InsertionSort(nodes, begin, end, shortest, column, direction);
    end = shortest;
  }
  return end;
}

void TViewTreeSorting::MergeSort(TColumnIndex column, TSortDirection direction) {
  const std::size_t count = sortNodes_.size();
  std::vector<std::size_t> runEnds;
  for (std::size_t begin = 0; begin < count;) {
    begin = TakeRun(sortNodes_.data(), begin, count, column, direction);
    runEnds.push_back(begin);
  }
  // Neighbouring runs are merged pairwise, level by level, between the two arrays.
  sortScratch_.resize(count);
  PViewNode* from = sortNodes_.data();
  PViewNode* to = sortScratch_.data();
  while (runEnds.size() > 1) {
    std::size_t kept = 0, begin = 0;
    for (std::size_t run = 0; run < runEnds.size(); run += 2) {
      const std::size_t end = run + 1 < runEnds.size() ? runEnds[run + 1] : runEnds[run];
      Merge(from, to, begin, runEnds[run], end, column, direction);
      runEnds[kept++] = begin = end;
    }
    runEnds.resize(kept);
    std::swap(from, to);
  }
  if (from != sortNodes_.data()) std::copy(from, from + count, sortNodes_.data());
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
    MergeSort(column, direction);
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
