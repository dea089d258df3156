#include "controls/vtree/vt_sort.h"

#include <algorithm>
#include <vector>

#include "platform/base/scope_exit.h"

namespace {

// A stable natural merge sort of the siblings, generic over `follows(a, b)`: whether `a`
// must come after `b` (equal nodes need not). Templates, so that the comparison, most of
// a sort's time, is made inline. Runs already in order (or strictly in the reverse
// order) are found and merged, so a sorted list costs one comparison per node.

// Runs shorter than this are lengthened by insertion: cheaper than merging short runs,
// for about as many comparisons.
constexpr std::size_t kShortestRun = 8;

// Sorts [begin, end) of `nodes` in place, [begin, sorted) being in order already.
template <typename Follows>
void InsertionSort(PViewNode* nodes, std::size_t begin, std::size_t sorted, std::size_t end,
                   Follows follows) {
  for (std::size_t i = sorted; i < end; ++i) {
    PViewNode node = nodes[i];
    std::size_t at = i;
    // A node passes only those it must come before, so equal nodes keep their order.
    for (; at > begin && follows(nodes[at - 1], node); --at) nodes[at] = nodes[at - 1];
    nodes[at] = node;
  }
}

// The end of the run from `begin`: the longest in order (turned when it was in the
// reverse order), lengthened by insertion to the shortest run worth merging.
template <typename Follows>
std::size_t TakeRun(PViewNode* nodes, std::size_t begin, std::size_t count, Follows follows) {
  std::size_t end = begin + 1;
  if (end < count) {
    // A run strictly the wrong way round has no two equal: turning it keeps the sort
    // stable.
    const bool reversed = follows(nodes[begin], nodes[end]);
    while (++end < count && follows(nodes[end - 1], nodes[end]) == reversed) {
    }
    if (reversed) std::reverse(nodes + begin, nodes + end);
  }
  const std::size_t shortest = std::min(count, begin + kShortestRun);
  if (end < shortest) {
    InsertionSort(nodes, begin, end, shortest, follows);
    end = shortest;
  }
  return end;
}

// Merges the sorted runs [begin, middle) and [middle, end) of `from` into `to`.
template <typename Follows>
void Merge(const PViewNode* from, PViewNode* to, std::size_t begin, std::size_t middle, std::size_t end,
           Follows follows) {
  std::size_t left = begin, right = middle, out = begin;
  while (left < middle && right < end) {
    // Equal nodes keep their order: the right one is taken only when the left must follow it.
    // A branch, not a select: the comparison is a call through the event, and guessing
    // its outcome lets the next one start before it ends, which beats the guesses missed
    // even for keys in random order.
    if (follows(from[left], from[right])) {
      to[out++] = from[right++];
    } else {
      to[out++] = from[left++];
    }
  }
  while (left < middle) to[out++] = from[left++];
  while (right < end) to[out++] = from[right++];
}

template <typename Follows>
void NaturalMergeSort(std::vector<PViewNode>& nodes, std::vector<PViewNode>& scratch, Follows follows) {
  const std::size_t count = nodes.size();
  std::vector<std::size_t> runEnds;
  for (std::size_t begin = 0; begin < count;) {
    begin = TakeRun(nodes.data(), begin, count, follows);
    runEnds.push_back(begin);
  }
  // Neighbouring runs are merged pairwise, level by level, between the two arrays.
  scratch.resize(count);
  PViewNode* from = nodes.data();
  PViewNode* to = scratch.data();
  while (runEnds.size() > 1) {
    std::size_t kept = 0, begin = 0;
    for (std::size_t run = 0; run < runEnds.size(); run += 2) {
      const std::size_t end = run + 1 < runEnds.size() ? runEnds[run + 1] : runEnds[run];
      Merge(from, to, begin, runEnds[run], end, follows);
      runEnds[kept++] = begin = end;
    }
    runEnds.resize(kept);
    std::swap(from, to);
  }
  if (from != nodes.data()) std::copy(from, from + count, nodes.data());
}

}  // namespace

void TViewTreeSorting::MergeSort(TColumnIndex column, TSortDirection direction) {
  // The direction is settled once, outside the comparisons.
  if (direction == sdAscending) {
    NaturalMergeSort(sortNodes_, sortScratch_, [this, column](PViewNode node, PViewNode other) {
      return DoCompare(node, other, column) > 0;
    });
  } else {
    NaturalMergeSort(sortNodes_, sortScratch_, [this, column](PViewNode node, PViewNode other) {
      return DoCompare(node, other, column) < 0;
    });
  }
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
